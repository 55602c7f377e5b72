#pragma once

#include <filesystem>
#include <string>

// A path from the host's UTF-8 text. On Windows a path made from a narrow string is read in the
// ANSI code page, which garbles any name outside it; from UTF-8 code units it is the name given.
inline std::filesystem::path Utf8Path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
