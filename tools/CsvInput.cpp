#include "CsvInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "HostPlatform.h"

namespace {

// Closes the descriptor of a named file; standard input stays open.
class InputDescriptor {
public:
    explicit InputDescriptor(const std::string& path)
        : m_fd(path == "-" ? hostplatform::StandardInput() : hostplatform::OpenForReading(path)),
          m_owned(path != "-") {}
    ~InputDescriptor() {
        if (m_owned && m_fd >= 0) ::close(m_fd);
    }
    InputDescriptor(const InputDescriptor&) = delete;
    InputDescriptor& operator=(const InputDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
    bool m_owned;
};

// Why the kind of file can't be read as CSV; null when it can.
const char* Refusal(const struct stat& info, bool standardInput) {
    if (S_ISDIR(info.st_mode)) return "it is a directory";
    // Standard input may well be a terminal; a named device is no file of records.
    if (!standardInput && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))) {
        return "it is a device, not a file";
    }
    return nullptr;
}

std::string Reason(const std::string& name, int error) {
    return "cannot read " + name + ": " + std::strerror(error);
}

// Reads to the end of the descriptor, or `most` bytes; false with errno set on a read error.
bool ReadToEnd(int fd, std::string& bytes, size_t most) {
    char buffer[65536];
    while (bytes.size() < most) {
        const size_t want = std::min(sizeof buffer, most - bytes.size());
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

}  // namespace

bool ReadCsvInput(const std::string& path, std::string& bytes, std::string& error, size_t most) {
    const std::string name = path == "-" ? "standard input" : path;
    bytes.clear();
    try {
        InputDescriptor input(path);
        struct stat info {};
        if (input.get() < 0 || ::fstat(input.get(), &info) != 0) {
            error = Reason(name, errno);
            return false;
        }
        if (const char* refusal = Refusal(info, path == "-")) {
            error = "cannot read " + name + ": " + refusal;
            return false;
        }
        // A regular file's size is known: one allocation. Others (pipes) grow as they are read.
        if (S_ISREG(info.st_mode) && info.st_size > 0)
            bytes.reserve(std::min(static_cast<size_t>(info.st_size), most));
        if (!ReadToEnd(input.get(), bytes, most)) {
            error = Reason(name, errno);
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        bytes = std::string();
        error = "cannot read " + name + ": too large to hold in memory";
        return false;
    }
}
