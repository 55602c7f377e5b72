#pragma once

// The files the component reads and writes, behind one interface for Linux and Windows. Paths
// are UTF-8 text (or std::filesystem::path values made by PathFromUtf8 / PathFromWide); on
// Windows they become UTF-16 for the wide system calls, so no path depends on the ANSI code page.
// Each call does what the system call it stands for does, no more: the Linux side is the plain
// POSIX call, the Windows side the nearest Win32 equivalent.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fsys {

// A path from UTF-8 or UTF-16 text. std::filesystem::path built from a std::string reads the
// ANSI code page on Windows; these read UTF-8 (or UTF-16) everywhere.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::filesystem::path PathFromWide(std::u16string_view text);

// An open file, closed by its destructor.
class File {
public:
    enum class Mode {
        Read,              // an existing file, for reading
        ReadNonBlocking,   // as Read, but opening a FIFO or device cannot block
        CreateNew,         // a new file for writing; fails when the name exists (AlreadyExists)
        CreateOrTruncate,  // a new or emptied file for writing
        // Appends to a log file in a shared folder: a link under the name is not followed, a
        // file created here is readable by its owner only, and opening cannot block.
        AppendLog,
    };

    File() = default;
    File(const char* utf8Path, Mode mode);
    File(const std::filesystem::path& path, Mode mode);
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool IsOpen() const;
    // After a failed CreateNew: true when the name was taken.
    bool AlreadyExists() const { return m_alreadyExists; }

    // The size in bytes; nullopt when it can't be read.
    std::optional<uint64_t> Size() const;
    bool IsRegularFile() const;
    bool IsDirectory() const;

    // Reads up to `size` bytes into `buffer` and sets `done` to the count read (less at the end
    // of the file); false on a read error.
    bool Read(char* buffer, size_t size, size_t& done);
    // Writes every byte; false on a write error.
    bool WriteAll(const void* bytes, size_t size);
    // Closes the file; false when closing failed (the data may not have reached the file).
    bool Close();

private:
    void Open(const std::filesystem::path& path, const char* utf8Path, Mode mode);

#ifdef _WIN32
    void* m_handle = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
#else
    int m_fd = -1;
#endif
    bool m_alreadyExists = false;
};

// Deletes a file; false when it could not be deleted.
bool Remove(const char* utf8Path);
bool Remove(const std::filesystem::path& path);
// Renames `from` to `to`, replacing a file that has that name; false on failure.
bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
// Whether anything (file or folder) has the name.
bool Exists(const char* utf8Path);
bool IsDirectory(const char* utf8Path);
// Creates a new empty file with a name the system picks in `folder`, ending in ".tmp", and sets
// `created` to its UTF-8 path; false when none could be created.
bool CreateUniqueFile(const std::string& folder, std::string& created);

// The folder for temporary files (TMPDIR, else /tmp; on Windows the user's temporary folder), in
// UTF-8 and ending with a separator.
std::string TempFolder();
// The id of the calling process.
long ProcessId();

// A buffer of at least `bytes` bytes, aligned to 2 MiB and offered to the system for huge pages,
// or null where that is not available (the caller then takes heap memory). Its first touch costs
// far fewer page faults than small pages do, which is most of what reading a large file costs.
std::shared_ptr<char[]> AllocateHugePageBuffer(size_t bytes);

}  // namespace fsys
