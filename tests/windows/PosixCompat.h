#pragma once

// The few POSIX calls that the test programs use beyond standard C++, for their Windows build
// (forced into every test source there): environment variables, a temporary folder, file status.
// Windows paths are wide (std::filesystem::path::c_str() is wchar_t), so the calls also take those.
// A few stand-ins only let the Linux-only tests compile (tests/LinuxOnly.cmake); they never run.

#if defined(_WIN32)

#include <direct.h>
#include <process.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

// TMPDIR names the temporary folder on Linux; on Windows the system reads TMP. A test that moves
// the temporary folder sets both.
inline int setenv(const char* name, const char* value, int overwrite) {
    if (overwrite == 0 && std::getenv(name) != nullptr) return 0;
    if (std::strcmp(name, "TMPDIR") == 0 && _putenv_s("TMP", value) != 0) return -1;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int setenv(const char* name, const wchar_t* value, int overwrite) {
    return setenv(name, std::filesystem::path(value).string().c_str(), overwrite);
}

// An empty value removes the variable on Windows.
inline int unsetenv(const char* name) {
    if (std::strcmp(name, "TMPDIR") == 0) _putenv_s("TMP", "");
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

inline int stat(const wchar_t* path, struct stat* status) {
    return ::stat(std::filesystem::path(path).string().c_str(), status);
}

// Windows has no symbolic links in the test folders: lstat is stat.
inline int lstat(const wchar_t* path, struct stat* status) { return stat(path, status); }

// Stand-ins for the Linux-only tests.
inline int geteuid() { return -1; }
inline int chown(const wchar_t*, int, int) { return -1; }

// Replaces the trailing XXXXXX with random letters and creates the folder; null when it cannot.
inline char* mkdtemp(char* pattern) {
    const size_t length = std::strlen(pattern);
    if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) return nullptr;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (size_t i = length - 6; i < length; ++i) pattern[i] = kLetters[source() % 36];
        if (_mkdir(pattern) == 0) return pattern;
    }
    return nullptr;
}

#endif
