#include "pipeline/FileBatch.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>

#include "platform/FileSystem.h"

namespace {

// Tries for a name that no file has; a clash needs another process of the same id and salt.
constexpr int kNameAttempts = 16;

// A new hidden name in the folder of `near`: the process id, a sequence of the process and a
// random salt make it unlikely to exist, and whoever creates it does so exclusively.
std::filesystem::path TemporaryName(const std::filesystem::path& near) {
    static std::atomic<uint64_t> sequence{0};
    static const uint64_t salt = std::random_device{}();
    char name[80];
    std::snprintf(name, sizeof name, ".vindrasollek-%ld-%llu-%llx.tmp", fsys::ProcessId(),
                  static_cast<unsigned long long>(sequence.fetch_add(1)),
                  static_cast<unsigned long long>(salt));
    return near.parent_path() / name;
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
        const fsys::LinkResult result = fsys::HardLink(final, name);
        if (result == fsys::LinkResult::Linked) {
            aside = name;
            linked = true;
            return true;
        }
        if (result == fsys::LinkResult::NoSource) return true;
        if (result != fsys::LinkResult::NameTaken) break;
    }
    // No hard link here (a file system without them, a directory, or a link count at its
    // limit): the file is moved to a name reserved for it, which a rename replaces.
    if (fsys::IsDirectoryEntry(final)) return true;
    const std::filesystem::path reserved = FileBatch::WriteTemporaryFile(final, {});
    if (reserved.empty()) return false;
    if (fsys::RenameReplacing(final, reserved)) {
        aside = reserved;
        return true;
    }
    std::error_code ignored;
    const bool absent = !std::filesystem::exists(std::filesystem::symlink_status(final, ignored));
    fsys::Remove(reserved);
    return absent;
}

}  // namespace

FileBatch::~FileBatch() {
    Restore(nullptr);
    for (const Entry& entry : m_entries) fsys::Remove(entry.temp);
}

std::filesystem::path FileBatch::WriteTemporaryFile(const std::filesystem::path& finalPath,
                                                    std::string_view bytes) {
    std::filesystem::path tempPath;
    fsys::File file;
    for (int attempt = 0; attempt < kNameAttempts && !file.IsOpen(); ++attempt) {
        tempPath = TemporaryName(finalPath);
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

bool FileBatch::WriteNewFile(const std::filesystem::path& finalPath, std::string_view bytes,
                             bool& taken) {
    taken = false;
    fsys::File file(finalPath, fsys::File::Mode::CreateNew);
    if (!file.IsOpen()) {
        taken = file.AlreadyExists();
        return false;
    }
    file.Close();
    // The empty file is this writer's own: the rename replaces nobody else's file.
    if (WriteFileReplacing(finalPath, bytes)) return true;
    fsys::Remove(finalPath);
    return false;
}

bool FileBatch::Add(std::u16string_view finalPath, std::string_view bytes) {
    Entry entry{fsys::PathFromWide(finalPath), {}, std::u16string(finalPath), {}};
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
    const fsys::RenameResult result = fsys::RenameNoReplace(entry.temp, entry.final);
    if (result == fsys::RenameResult::Done) return true;
    if (result == fsys::RenameResult::Failed) return false;
    std::filesystem::path aside;
    bool linked = false;
    if (!KeepAside(entry.final, aside, linked)) return false;
    if (fsys::RenameReplacing(entry.temp, entry.final)) {
        entry.keptAside = aside;
        return true;
    }
    if (!aside.empty()) {
        if (linked) {
            fsys::Remove(aside);
        } else {
            fsys::RenameReplacing(aside, entry.final);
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
        fsys::Remove(entry.temp);
    }
    m_entries.clear();
    return ok;
}

void FileBatch::Keep() {
    for (const Entry& entry : m_committed) {
        if (!entry.keptAside.empty()) fsys::Remove(entry.keptAside);
    }
    m_committed.clear();
}

void FileBatch::PutBack(std::vector<std::u16string>& written) { Restore(&written); }

void FileBatch::Restore(std::vector<std::u16string>* written) {
    for (const Entry& entry : m_committed) {
        if (entry.keptAside.empty()) continue;
        // Should the rename fail, the earlier file stays at its temporary name and the new one
        // at the final name: neither is deleted.
        fsys::RenameReplacing(entry.keptAside, entry.final);
        if (written != nullptr) std::erase(*written, entry.pathText);
    }
    m_committed.clear();
}
