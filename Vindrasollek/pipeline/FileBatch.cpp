#include "pipeline/FileBatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/CodePage.h"

FileBatch::~FileBatch() {
    for (const Entry& entry : m_entries) ::unlink(entry.temp.c_str());
}

std::filesystem::path FileBatch::WriteTemporaryFile(const std::filesystem::path& finalPath,
                                                    std::string_view bytes) {
    static std::atomic<uint64_t> sequence{0};
    static const uint64_t salt = std::random_device{}();
    std::filesystem::path tempPath;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char name[80];
        std::snprintf(name, sizeof name, ".vindrasollek-%ld-%llu-%llx.tmp",
                      static_cast<long>(::getpid()),
                      static_cast<unsigned long long>(sequence.fetch_add(1)),
                      static_cast<unsigned long long>(salt));
        tempPath = finalPath.parent_path() / name;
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
    Entry entry{std::filesystem::path(codepage::WideToUtf8(finalPath)), {},
                std::u16string(finalPath)};
    entry.temp = WriteTemporaryFile(entry.final, bytes);
    if (entry.temp.empty()) return false;
    m_entries.push_back(std::move(entry));
    return true;
}

void FileBatch::Adopt(std::u16string_view finalPath, const std::filesystem::path& final,
                      const std::filesystem::path& temp) {
    m_entries.push_back(Entry{final, temp, std::u16string(finalPath)});
}

bool FileBatch::Commit(std::vector<std::u16string>& written) {
    size_t renamed = 0;
    for (; renamed < m_entries.size(); ++renamed) {
        const Entry& entry = m_entries[renamed];
        if (::rename(entry.temp.c_str(), entry.final.c_str()) != 0) break;
        written.push_back(entry.pathText);
    }
    const bool ok = renamed == m_entries.size();
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<ptrdiff_t>(renamed));
    return ok;
}
