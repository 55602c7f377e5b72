#include "EncodingHint.h"

namespace {

bool StartsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

bool IsTrailByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// True when the bytes hold non-ASCII text and all of it is well-formed UTF-8; a sequence cut by
// the end of the bytes is allowed, since they may be the start of a file. Shift-JIS text is
// almost never well-formed UTF-8: its double-byte characters mostly start with a byte that can
// only continue a UTF-8 sequence (0x81-0x9F), and so do its half-width katakana (0xA1-0xBF).
bool IsUtf8WithNonAscii(std::string_view bytes) {
    bool nonAscii = false;
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        else
            return false;
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= bytes.size()) return true;  // cut by the end of the bytes
            if (!IsTrailByte(static_cast<unsigned char>(bytes[i + k]))) return false;
        }
        nonAscii = true;
        i += length;
    }
    return nonAscii;
}

// The file name as one shell word.
std::string ShellWord(const std::string& name) {
    std::string word = "'";
    for (char c : name) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

}  // namespace

std::string EncodingHint(std::string_view bytes, const std::string& fileName) {
    const std::string in = fileName == "-" ? "FILE.csv" : ShellWord(fileName);
    const std::string fix = "; the component reads Shift-JIS only. Convert it first, e.g.: ";
    const std::string out = " > converted.csv";
    if (StartsWith(bytes, "\xEF\xBB\xBF")) {
        return "the CSV file looks like UTF-8 with a byte-order mark" + fix +
               "sed '1s/^\\xEF\\xBB\\xBF//' " + in + " | iconv -f UTF-8 -t CP932" + out;
    }
    if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF")) {
        return "the CSV file looks like UTF-16" + fix + "iconv -f UTF-16 -t CP932 " + in + out;
    }
    if (IsUtf8WithNonAscii(bytes)) {
        return "the CSV file looks like UTF-8" + fix + "iconv -f UTF-8 -t CP932 " + in + out;
    }
    return {};
}
