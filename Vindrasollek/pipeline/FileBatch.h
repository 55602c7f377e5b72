#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The XML files of one conversion, written so that a final name never holds a half-written file:
// every file goes to a temporary name in its folder first and is renamed to its final name
// (replacing a file of that name in one step) only once every file is written. A write that
// fails, or a conversion that stops, leaves the files that had the final names untouched.
// Temporary files that are not committed are removed when the batch is destroyed.
//
// The files are not flushed to disk before they are renamed, as no ordinary write of a file is:
// a flush of the file system costs a tenth of a large conversion, and one per file a journal
// commit per document.
class FileBatch {
public:
    FileBatch() = default;
    ~FileBatch();
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;

    // Writes the bytes to a new temporary file in the folder of finalPath. The temporary path on
    // success; empty (nothing left behind) on failure.
    static std::filesystem::path WriteTemporaryFile(const std::filesystem::path& finalPath,
                                                    std::string_view bytes);
    // Writes one file on its own as a batch writes it: temporary file, then rename. On failure
    // the temporary file is removed and a file that had the final name is untouched.
    static bool WriteFileReplacing(const std::filesystem::path& finalPath, std::string_view bytes);
    // Writes one file under a name that no file has yet. The name is taken by creating it
    // exclusively (an empty file) and then filled as above, so that two writers never both take
    // it. False with `taken` set when a file of that name exists (nothing changed); false without
    // when the file cannot be written (nothing left behind).
    static bool WriteNewFile(const std::filesystem::path& finalPath, std::string_view bytes,
                             bool& taken);

    // Writes the bytes under a temporary name; false when the file cannot be created or written.
    bool Add(std::u16string_view finalPath, std::string_view bytes);
    // Takes over a temporary file already written (by WriteTemporaryFile) for finalPath.
    void Adopt(std::u16string_view finalPath, const std::filesystem::path& final,
               const std::filesystem::path& temp);

    // Renames the written files to their final names, in the order added; appends each final
    // path to `written`. False at the first file that fails (the files before it keep their
    // final names; the rest are removed).
    bool Commit(std::vector<std::u16string>& written);

private:
    struct Entry {
        std::filesystem::path final;
        std::filesystem::path temp;
        std::u16string pathText;
    };
    std::vector<Entry> m_entries;
};
