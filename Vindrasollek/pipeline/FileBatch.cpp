#include "pipeline/FileBatch.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

FileBatch::~FileBatch() {
    for (const Entry& entry : m_entries) fsys::Remove(entry.temp);
}

std::filesystem::path FileBatch::WriteTemporaryFile(const std::filesystem::path& finalPath,
                                                    std::string_view bytes) {
    static std::atomic<uint64_t> sequence{0};
    static const uint64_t salt = std::random_device{}();
    std::filesystem::path tempPath;
    fsys::File file;
    for (int attempt = 0; attempt < 16 && !file.IsOpen(); ++attempt) {
        char name[80];
        std::snprintf(name, sizeof name, ".vindrasollek-%ld-%llu-%llx.tmp", fsys::ProcessId(),
                      static_cast<unsigned long long>(sequence.fetch_add(1)),
                      static_cast<unsigned long long>(salt));
        tempPath = finalPath.parent_path() / name;
        file = fsys::File(tempPath, fsys::File::Mode::CreateNew);
        if (!file.IsOpen() && !file.AlreadyExists()) return {};
    }
    if (!file.IsOpen()) return {};

    bool ok = file.WriteAll(bytes.data(), bytes.size());
    if (!file.Close()) ok = false;
    if (!ok) {
        fsys::Remove(tempPath);
        return {};
    }
    return tempPath;
}

bool FileBatch::WriteFileReplacing(const std::filesystem::path& finalPath, std::string_view bytes) {
    const std::filesystem::path tempPath = WriteTemporaryFile(finalPath, bytes);
    if (tempPath.empty()) return false;
    if (fsys::RenameReplacing(tempPath, finalPath)) return true;
    fsys::Remove(tempPath);
    return false;
}

bool FileBatch::Add(std::u16string_view finalPath, std::string_view bytes) {
    Entry entry{fsys::PathFromWide(finalPath), {}, std::u16string(finalPath)};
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
        if (!fsys::RenameReplacing(entry.temp, entry.final)) break;
        written.push_back(entry.pathText);
    }
    const bool ok = renamed == m_entries.size();
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<ptrdiff_t>(renamed));
    return ok;
}
