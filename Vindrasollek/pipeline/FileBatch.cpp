#include "pipeline/FileBatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/CodePage.h"

namespace {

// Tries for a name that no file has; a clash needs another process of the same id and salt.
constexpr int kNameAttempts = 16;

// A new hidden name in the folder of `near`: the process id, a sequence of the process and a
// random salt make it unlikely to exist, and whoever creates it does so exclusively.
std::filesystem::path TemporaryName(const std::filesystem::path& near) {
    static std::atomic<uint64_t> sequence{0};
    static const uint64_t salt = std::random_device{}();
    char name[80];
    std::snprintf(name, sizeof name, ".vindrasollek-%ld-%llu-%llx.tmp",
                  static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(sequence.fetch_add(1)),
                  static_cast<unsigned long long>(salt));
    return near.parent_path() / name;
}

bool IsDirectory(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Keeps the file at `final` aside before a new file replaces it: `aside` receives its temporary
// name, or stays empty when no file has the final name (or a directory has it, which the new
// file's rename cannot replace anyway). `linked` tells whether the final name still holds the
// file as well. False when the file can be neither linked nor moved.
bool KeepAside(const std::filesystem::path& final, std::filesystem::path& aside, bool& linked) {
    aside.clear();
    linked = false;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::filesystem::path name = TemporaryName(final);
        if (::link(final.c_str(), name.c_str()) == 0) {
            aside = name;
            linked = true;
            return true;
        }
        if (errno == ENOENT) return true;
        if (errno != EEXIST) break;
    }
    // No hard link here (a file system without them, a directory, or a link count at its
    // limit): the file is moved to a name reserved for it, which a rename replaces.
    if (IsDirectory(final)) return true;
    const std::filesystem::path reserved = FileBatch::WriteTemporaryFile(final, {});
    if (reserved.empty()) return false;
    if (::rename(final.c_str(), reserved.c_str()) == 0) {
        aside = reserved;
        return true;
    }
    const bool absent = errno == ENOENT;
    ::unlink(reserved.c_str());
    return absent;
}

}  // namespace

FileBatch::~FileBatch() {
    Restore(nullptr);
    for (const Entry& entry : m_entries) ::unlink(entry.temp.c_str());
}

std::filesystem::path FileBatch::WriteTemporaryFile(const std::filesystem::path& finalPath,
                                                    std::string_view bytes) {
    std::filesystem::path tempPath;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        tempPath = TemporaryName(finalPath);
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return {};
    }
    if (fd < 0) return {};

    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno != EINTR) ok = false;
            continue;
        }
        done += static_cast<size_t>(written);
    }
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return {};
    }
    return tempPath;
}

bool FileBatch::WriteFileReplacing(const std::filesystem::path& finalPath, std::string_view bytes) {
    const std::filesystem::path tempPath = WriteTemporaryFile(finalPath, bytes);
    if (tempPath.empty()) return false;
    if (::rename(tempPath.c_str(), finalPath.c_str()) == 0) return true;
    ::unlink(tempPath.c_str());
    return false;
}

bool FileBatch::WriteNewFile(const std::filesystem::path& finalPath, std::string_view bytes,
                             bool& taken) {
    taken = false;
    const int fd = ::open(finalPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        taken = errno == EEXIST;
        return false;
    }
    ::close(fd);
    // The empty file is this writer's own: the rename replaces nobody else's file.
    if (WriteFileReplacing(finalPath, bytes)) return true;
    ::unlink(finalPath.c_str());
    return false;
}

bool FileBatch::Add(std::u16string_view finalPath, std::string_view bytes) {
    Entry entry{
        std::filesystem::path(codepage::WideToUtf8(finalPath)), {}, std::u16string(finalPath), {}};
    entry.temp = WriteTemporaryFile(entry.final, bytes);
    if (entry.temp.empty()) return false;
    m_entries.push_back(std::move(entry));
    return true;
}

void FileBatch::Adopt(std::u16string_view finalPath, const std::filesystem::path& final,
                      const std::filesystem::path& temp) {
    m_entries.push_back(Entry{final, temp, std::u16string(finalPath), {}});
}

bool FileBatch::Rename(Entry& entry) {
    // A name that no file has takes the file in one step. Only a taken name (or a file system
    // that cannot rename without replacing) needs its file kept aside: in a fresh folder the
    // attempt to link a file that is not there costs three quarters of the renames' time.
    if (::renameat2(AT_FDCWD, entry.temp.c_str(), AT_FDCWD, entry.final.c_str(),
                    RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) return false;
    std::filesystem::path aside;
    bool linked = false;
    if (!KeepAside(entry.final, aside, linked)) return false;
    if (::rename(entry.temp.c_str(), entry.final.c_str()) == 0) {
        entry.keptAside = aside;
        return true;
    }
    if (!aside.empty()) {
        if (linked) {
            ::unlink(aside.c_str());
        } else {
            ::rename(aside.c_str(), entry.final.c_str());
        }
    }
    return false;
}

bool FileBatch::Commit(std::vector<std::u16string>& written) {
    bool ok = true;
    for (Entry& entry : m_entries) {
        if (ok && Rename(entry)) {
            written.push_back(entry.pathText);
            m_committed.push_back(std::move(entry));
            continue;
        }
        // From the first failure on, the files are removed.
        ok = false;
        ::unlink(entry.temp.c_str());
    }
    m_entries.clear();
    return ok;
}

void FileBatch::Keep() {
    for (const Entry& entry : m_committed) {
        if (!entry.keptAside.empty()) ::unlink(entry.keptAside.c_str());
    }
    m_committed.clear();
}

void FileBatch::PutBack(std::vector<std::u16string>& written) { Restore(&written); }

void FileBatch::Restore(std::vector<std::u16string>* written) {
    for (const Entry& entry : m_committed) {
        if (entry.keptAside.empty()) continue;
        // Should the rename fail, the earlier file stays at its temporary name and the new one
        // at the final name: neither is deleted.
        ::rename(entry.keptAside.c_str(), entry.final.c_str());
        if (written != nullptr) std::erase(*written, entry.pathText);
    }
    m_committed.clear();
}
