/*
 * Implements the same fsys interface on Win32, converting UTF-8 and char16_t text to wide strings
 * before each call. File holds a HANDLE in an untyped member, with INVALID_HANDLE_VALUE marking a
 * closed or moved-from object. Open translates each Mode into access, disposition and flags for
 * CreateFileW. Read and WriteAll split large counts into pieces a DWORD can carry. Temporary
 * names, the temporary folder and the process id come from the system, and huge-page buffers are
 * not offered.
 */
#include <windows.h>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace fsys {

namespace {

// Copies each UTF-16 unit into a wchar_t unchanged, since wchar_t is 16 bits wide on Windows.
std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::wstring WideFromUtf8(const char* utf8) { return Wide(codepage::Utf8ToWide(utf8)); }

std::string Utf8FromWide(const wchar_t* text) {
    const std::wstring_view view(text);
    return codepage::WideToUtf8(std::u16string(view.begin(), view.end()));
}

HANDLE AsHandle(void* handle) { return static_cast<HANDLE>(handle); }

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(Wide(codepage::Utf8ToWide(utf8)));
}

std::filesystem::path PathFromWide(std::u16string_view text) {
    return std::filesystem::path(Wide(text));
}

// --- File -------------------------------------------------------------------------------------

File::File(const char* utf8Path, Mode mode) { Open({}, utf8Path, mode); }

// A null UTF-8 pointer tells Open to use the path's own wide form.
File::File(const std::filesystem::path& path, Mode mode) { Open(path, nullptr, mode); }

void File::Open(const std::filesystem::path& path, const char* utf8Path, Mode mode) {
    const std::wstring name = utf8Path != nullptr ? WideFromUtf8(utf8Path) : path.wstring();
    // These defaults serve the write modes. The two read modes open the same way here, with read
    // access on an existing name.
    DWORD access = GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    switch (mode) {
        case Mode::Read:
        case Mode::ReadNonBlocking:
            access = GENERIC_READ;
            break;
        case Mode::CreateNew:
            disposition = CREATE_NEW;
            break;
        case Mode::CreateOrTruncate:
            disposition = CREATE_ALWAYS;
            break;
        case Mode::AppendLog:
            // FILE_APPEND_DATA places every write at the end of the file, and OPEN_ALWAYS creates
            // the file when it is missing.
            access = FILE_APPEND_DATA;
            disposition = OPEN_ALWAYS;
            // A reparse point (a link) under the name is opened itself, not followed.
            attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
            break;
    }
    // Folders open only with backup semantics; asking for it lets IsDirectory see one.
    if (access == GENERIC_READ) attributes |= FILE_FLAG_BACKUP_SEMANTICS;
    // The sharing flags let other handles read, write, rename or delete the file while this one is
    // open.
    HANDLE handle =
        ::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, disposition, attributes, nullptr);
    m_handle = handle;
    // CREATE_NEW is the mode that fails with ERROR_FILE_EXISTS, so the flag tells a caller the
    // name was already taken.
    m_alreadyExists = handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS;
}

File::~File() { Close(); }

File::File(File&& other) noexcept
    : m_handle(other.m_handle), m_alreadyExists(other.m_alreadyExists) {
    other.m_handle = INVALID_HANDLE_VALUE;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = other.m_handle;
        m_alreadyExists = other.m_alreadyExists;
        other.m_handle = INVALID_HANDLE_VALUE;
    }
    return *this;
}

bool File::IsOpen() const { return AsHandle(m_handle) != INVALID_HANDLE_VALUE; }

std::optional<uint64_t> File::Size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(AsHandle(m_handle), &size) || size.QuadPart < 0) return std::nullopt;
    return static_cast<uint64_t>(size.QuadPart);
}

bool File::IsRegularFile() const {
    BY_HANDLE_FILE_INFORMATION info{};
    // FILE_TYPE_DISK rules out pipes and character devices. The attribute test also rules out
    // directories and reparse points, which AppendLog opens without following.
    return ::GetFileType(AsHandle(m_handle)) == FILE_TYPE_DISK &&
           ::GetFileInformationByHandle(AsHandle(m_handle), &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool File::IsDirectory() const {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(AsHandle(m_handle), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool File::Read(char* buffer, size_t size, size_t& done) {
    done = 0;
    while (done < size) {
        // A DWORD cannot carry every size_t count, so reads go in pieces of at most 1 GiB. A 3 GiB
        // request takes three calls.
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(AsHandle(m_handle), buffer + done, piece, &got, nullptr)) return false;
        if (got == 0) break;  // the end of the file
        done += got;
    }
    return true;
}

bool File::WriteAll(const void* bytes, size_t size) {
    const char* p = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < size) {
        // The same 1 GiB cap applies here, and a short write is resumed from p + done.
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(AsHandle(m_handle), p + done, piece, &written, nullptr)) return false;
        done += written;
    }
    return true;
}

bool File::Close() {
    if (!IsOpen()) return true;
    const bool ok = ::CloseHandle(AsHandle(m_handle)) != 0;
    m_handle = INVALID_HANDLE_VALUE;
    return ok;
}

// --- Names ------------------------------------------------------------------------------------

bool Remove(const char* utf8Path) { return ::DeleteFileW(WideFromUtf8(utf8Path).c_str()) != 0; }

bool Remove(const std::filesystem::path& path) { return ::DeleteFileW(path.c_str()) != 0; }

bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // MOVEFILE_REPLACE_EXISTING lets the rename overwrite a target that already exists.
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool Exists(const char* utf8Path) {
    return ::GetFileAttributesW(WideFromUtf8(utf8Path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const char* utf8Path) {
    const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(utf8Path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateUniqueFile(const std::string& folder, std::string& created) {
    wchar_t name[MAX_PATH + 1] = {};
    // The system picks a free name, creates the file and closes it.
    if (::GetTempFileNameW(WideFromUtf8(folder.c_str()).c_str(), L"", 0, name) == 0) return false;
    created = Utf8FromWide(name);
    return true;
}

std::string TempFolder() {
    wchar_t folder[MAX_PATH + 2] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    // GetTempPathW returns zero on failure, or the size it would need when the buffer is too
    // small. Both fall back to the current folder.
    if (length == 0 || length > MAX_PATH + 1) return ".\\";
    std::string text = Utf8FromWide(folder);
    if (text.back() != '\\' && text.back() != '/') text += '\\';
    return text;
}

long ProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

// Callers receive null here, as on POSIX builds without MADV_HUGEPAGE.
std::shared_ptr<char[]> AllocateHugePageBuffer(size_t) {
    // Large pages need a privilege that ordinary users lack: heap memory serves.
    return nullptr;
}

}  // namespace fsys
