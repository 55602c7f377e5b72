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
// A file that a commit replaces (the output of an earlier run, as a rule) is kept aside under a
// temporary name until the conversion's outcome is known: Keep removes it once the conversion
// stands; PutBack renames it back over the new file when the conversion is cancelled or fails,
// so the folder holds the earlier file again, the same file with its owner, permissions and
// times. It is kept aside as a second hard link, so the final name never goes missing; where the
// file system has no hard links, it is moved aside instead, and its name is free for the moment
// between the two renames. A batch destroyed before either call puts the files back: only a
// decision to keep the new files may drop the earlier ones.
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

    // Renames the written files to their final names, in the order added, keeping aside the
    // files they replace; appends each final path to `written`. False at the first file that
    // fails (the files before it keep their final names; the rest are removed).
    bool Commit(std::vector<std::u16string>& written);
    // The new files stand: the files kept aside are removed.
    void Keep();
    // Puts every file kept aside back under its name and drops that name from `written`: what
    // stays there are the committed files that took a name no file had.
    void PutBack(std::vector<std::u16string>& written);

private:
    struct Entry {
        std::filesystem::path final;
        std::filesystem::path temp;
        std::u16string pathText;
        std::filesystem::path keptAside;  // the file the entry replaced, when there was one
    };
    // Renames one entry's file to its final name; false when that fails (the entry's file is then
    // still at its temporary name and the final name holds what it held).
    static bool Rename(Entry& entry);
    // PutBack, with `written` null when no list is to be kept up to date.
    void Restore(std::vector<std::u16string>* written);

    std::vector<Entry> m_entries;    // written, not renamed yet
    std::vector<Entry> m_committed;  // renamed; those with a file kept aside await a decision
};
