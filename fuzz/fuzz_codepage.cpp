// Fuzzes the code-page conversions with round-trip properties:
// - code page 932: any bytes decode to text that encodes to bytes which decode and encode to
//   themselves again (the text a decode yields is always representable, and canonical input
//   survives the round trip unchanged); decoding never makes more characters than bytes;
// - UTF-8: valid UTF-8 survives UTF-8 -> UTF-16 -> UTF-8 unchanged, and any bytes decode to text
//   that survives the round trip;
// - UTF-16 (the input read as 16-bit units): UTF-16 -> UTF-8 -> UTF-16 gives the same units with
//   each unpaired surrogate replaced by U+FFFD;
// - the appending forms append exactly what the plain forms return.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/CodePage.h"

namespace {

// An independent check of UTF-8 validity: shortest forms only, no surrogates, at most U+10FFFF.
bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t length = 0;
        uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + length > s.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000)) return false;
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        if (cp > 0x10FFFF) return false;
        i += length;
    }
    return true;
}

// The text with every unpaired surrogate replaced by U+FFFD.
std::u16string WithoutLoneSurrogates(std::u16string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            out.push_back(c);
            out.push_back(text[++i]);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out.push_back(u'\xFFFD');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Code page 932.
    const std::u16string wide = codepage::AnsiToWide(bytes);
    FUZZ_CHECK(wide.size() <= bytes.size());
    const std::string canonical = codepage::WideToAnsi(wide);
    const std::u16string wideAgain = codepage::AnsiToWide(canonical);
    FUZZ_CHECK(wideAgain == wide);
    FUZZ_CHECK(codepage::WideToAnsi(wideAgain) == canonical);
    // Characters outside the code page become "?" and nothing else changes length: every unit
    // of the decoded text maps to one or two bytes.
    FUZZ_CHECK(canonical.size() >= wide.size() && canonical.size() <= 2 * wide.size());

    // UTF-8.
    const std::u16string fromUtf8 = codepage::Utf8ToWide(bytes);
    const std::string utf8Again = codepage::WideToUtf8(fromUtf8);
    if (IsValidUtf8(bytes)) {
        FUZZ_CHECK(utf8Again == bytes);
    } else {
        FUZZ_CHECK(fromUtf8.find(u'\xFFFD') != std::u16string::npos);
    }
    FUZZ_CHECK(IsValidUtf8(utf8Again));
    FUZZ_CHECK(codepage::Utf8ToWide(utf8Again) == fromUtf8);

    // UTF-16 read from the input's bytes.
    std::u16string units(size / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
    const std::string unitsUtf8 = codepage::WideToUtf8(units);
    FUZZ_CHECK(IsValidUtf8(unitsUtf8));
    FUZZ_CHECK(codepage::Utf8ToWide(unitsUtf8) == WithoutLoneSurrogates(units));
    const std::string unitsAnsi = codepage::WideToAnsi(units);
    FUZZ_CHECK(codepage::WideToAnsi(codepage::AnsiToWide(unitsAnsi)) == unitsAnsi);

    // The appending forms.
    const std::string prefix = "p";
    const std::u16string widePrefix = u"p";
    std::u16string appendedWide = widePrefix;
    codepage::AppendAnsiToWide(bytes, appendedWide);
    FUZZ_CHECK(appendedWide == widePrefix + wide);
    std::string appendedAnsi = prefix;
    codepage::AppendWideToAnsi(units, appendedAnsi);
    FUZZ_CHECK(appendedAnsi == prefix + unitsAnsi);
    std::string appendedUtf8 = prefix;
    codepage::AppendWideToUtf8(units, appendedUtf8);
    FUZZ_CHECK(appendedUtf8 == prefix + unitsUtf8);
    std::u16string appendedFromUtf8 = widePrefix;
    codepage::AppendUtf8ToWide(bytes, appendedFromUtf8);
    FUZZ_CHECK(appendedFromUtf8 == widePrefix + fromUtf8);
    return 0;
}
