/*
 * Finds the definitions folder the host falls back to and measures how many terminal cells UTF-8
 * text takes.
 */
#include "DocumentView.h"

#include <filesystem>
#include <system_error>

std::string DefaultDefinitionsFolder() {
    std::error_code error;
    // On Linux this link names the running executable; if it can't be read, or the installed
    // folder is absent, the source tree's folder is used.
    const auto host = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (!error) {
        const auto installed = host / VS_INSTALL_DATA_FROM_HOST / "vindrasollek" / "definitions";
        if (std::filesystem::is_directory(installed, error)) return installed.string();
    }
    return VS_SOURCE_DEFINITIONS;
}

size_t DisplayWidth(const std::string& utf8) {
    size_t width = 0;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        // For "あ" (E3 81 82), the lead gives length 3 and 0x03, and the trail bytes make 0x3042,
        // inside 0x2E80–0xA4CF, so it is two cells wide.
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
        width += wide ? 2 : 1;
    }
    return width;
}
