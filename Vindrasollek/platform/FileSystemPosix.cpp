/*
 * Wraps POSIX calls behind the fsys interface: path conversion, a File type that owns a
 * descriptor, name-level operations (remove, rename, exist checks, unique temporary files) and a
 * huge-page-aligned buffer allocator. File is move-only: the constructor opens, the destructor and
 * Close release, and -1 marks a closed or moved-from object, so every later call works on a live
 * descriptor or fails through the system call. Read and WriteAll loop until the full count is
 * reached, retrying interrupted calls.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace fsys {

std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::string(utf8); }

std::filesystem::path PathFromWide(std::u16string_view text) { return codepage::WideToUtf8(text); }

// --- File -------------------------------------------------------------------------------------

namespace {

// The final return covers a Mode value outside the listed cases. AppendLog adds O_NOFOLLOW so a
// symbolic link under the name is not followed, and O_NONBLOCK so a FIFO without a reader does not
// block the open.
int OpenFlags(File::Mode mode) {
    switch (mode) {
        case File::Mode::Read:
            return O_RDONLY | O_CLOEXEC;
        case File::Mode::ReadNonBlocking:
            return O_RDONLY | O_CLOEXEC | O_NONBLOCK;
        case File::Mode::CreateNew:
            return O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
        case File::Mode::CreateOrTruncate:
            return O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
        case File::Mode::AppendLog:
            return O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    }
    return O_RDONLY | O_CLOEXEC;
}

}  // namespace

File::File(const char* utf8Path, Mode mode) { Open({}, utf8Path, mode); }

File::File(const std::filesystem::path& path, Mode mode) { Open(path, path.c_str(), mode); }

// AppendLog files are created readable and writable only by this user (0600). Other new files get
// 0666, minus the process umask.
void File::Open(const std::filesystem::path&, const char* utf8Path, Mode mode) {
    const mode_t permissions = mode == Mode::AppendLog ? 0600 : 0666;
    m_fd = ::open(utf8Path, OpenFlags(mode), permissions);
    // Only CreateNew uses O_EXCL, so it is the one mode where EEXIST tells a caller the name was
    // already taken.
    m_alreadyExists = m_fd < 0 && errno == EEXIST;
}

File::~File() { Close(); }

File::File(File&& other) noexcept : m_fd(other.m_fd), m_alreadyExists(other.m_alreadyExists) {
    // Leaving -1 behind makes the source's destructor Close a no-op, so the descriptor is closed
    // exactly once.
    other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // The held descriptor is closed before the other one is taken over, or it would leak.
        Close();
        m_fd = other.m_fd;
        m_alreadyExists = other.m_alreadyExists;
        other.m_fd = -1;
    }
    return *this;
}

bool File::IsOpen() const { return m_fd >= 0; }

std::optional<uint64_t> File::Size() const {
    struct stat info {};
    // A failed fstat, including on a closed descriptor, yields nullopt rather than a size.
    if (::fstat(m_fd, &info) != 0 || info.st_size < 0) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

bool File::IsRegularFile() const {
    struct stat info {};
    return ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool File::IsDirectory() const {
    struct stat info {};
    return ::fstat(m_fd, &info) == 0 && S_ISDIR(info.st_mode);
}

// Stops early only at end of file, so done < size means the file ended. On failure, done still
// counts the bytes read before the error.
bool File::Read(char* buffer, size_t size, size_t& done) {
    done = 0;
    while (done < size) {
        const ssize_t got = ::read(m_fd, buffer + done, size - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;  // the end of the file
        done += static_cast<size_t>(got);
    }
    return true;
}

bool File::WriteAll(const void* bytes, size_t size) {
    const char* p = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than asked, so the loop resumes at p + done until every byte
        // is out.
        const ssize_t written = ::write(m_fd, p + done, size - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

bool File::Close() {
    if (m_fd < 0) return true;
    const bool ok = ::close(m_fd) == 0;
    // The descriptor is marked closed even when close fails, so it is never closed twice.
    m_fd = -1;
    return ok;
}

// --- Names ------------------------------------------------------------------------------------

bool Remove(const char* utf8Path) { return ::unlink(utf8Path) == 0; }

bool Remove(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

// rename replaces an existing target in one step, so readers see either the old file or the new
// one.
bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool Exists(const char* utf8Path) {
    struct stat info;
    return ::stat(utf8Path, &info) == 0;
}

bool IsDirectory(const char* utf8Path) {
    struct stat info;
    return ::stat(utf8Path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateUniqueFile(const std::string& folder, std::string& created) {
    std::string pattern = folder + "/XXXXXX.tmp";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The suffix length 4 covers ".tmp", so mkstemps replaces only the six X's. The file is
    // created and left in place, and only its name is returned.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) return false;
    ::close(fd);
    created.assign(name.data());
    return true;
}

std::string TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one.
    std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

long ProcessId() { return static_cast<long>(::getpid()); }

// --- Memory -----------------------------------------------------------------------------------

std::shared_ptr<char[]> AllocateHugePageBuffer(size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr size_t kHugePage = size_t{2} * 1024 * 1024;
    // Rounding up can add almost one huge page and the mapping adds one more, so the sum must fit
    // in size_t.
    if (bytes > SIZE_MAX - 2 * kHugePage) return nullptr;
    // One extra huge page is mapped so that an aligned start lies inside. For example, with 3 MiB
    // requested, mapped is 4 MiB and 6 MiB is mapped. If the area begins 1 MiB past a 2 MiB
    // boundary, head is 1 MiB, and the 1 MiB tail beyond start + 4 MiB is returned too.
    const size_t mapped = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* const area = ::mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    // Keep the aligned part; the head and tail of the extra page go back.
    const auto address = reinterpret_cast<uintptr_t>(area);
    const uintptr_t start = (address + kHugePage - 1) / kHugePage * kHugePage;
    const size_t head = start - address;
    if (head != 0) ::munmap(area, head);
    if (kHugePage - head != 0) {
        ::munmap(reinterpret_cast<char*>(start) + mapped, kHugePage - head);
    }
    char* const buffer = reinterpret_cast<char*>(start);
    ::madvise(buffer, mapped, MADV_HUGEPAGE);  // a hint: without it, small pages
    // The deleter unmaps exactly the aligned range kept, since the head and tail are already gone.
    return std::shared_ptr<char[]>(buffer, [mapped](char* text) { ::munmap(text, mapped); });
#else
    (void)bytes;
    return nullptr;
#endif
}

}  // namespace fsys
