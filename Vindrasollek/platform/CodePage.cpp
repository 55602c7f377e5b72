#include "platform/CodePage.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/Cp932Table.h"

namespace codepage {

namespace {

using detail::Cp932LeadIndex;
using detail::kCp932DoubleByte;
using detail::kCp932TrailCount;

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kUndefinedDoubleByte = 0x30FB;  // KATAKANA MIDDLE DOT, as Windows writes it
constexpr char kDefaultChar = '?';

// Single bytes outside ASCII and the half-width katakana that Windows still maps.
constexpr char16_t kByte80 = 0x0080;
constexpr char16_t kByteA0 = 0xF8F0;
constexpr char16_t kByteFD = 0xF8F1;  // 0xFD-0xFF are U+F8F1-U+F8F3

bool IsTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// UTF-16 to code page 932, built once from the decoding table. Entries are 0 for characters
// without a code, the byte for single-byte codes, lead * 256 + trail for double-byte codes.
struct EncodeTable {
    uint16_t code[0x10000];

    EncodeTable() : code() {
        for (unsigned byte = 0x01; byte < 0x80; ++byte) code[byte] = static_cast<uint16_t>(byte);
        for (unsigned byte = 0xA1; byte <= 0xDF; ++byte) code[0xFF61 + byte - 0xA1] = byte;
        code[kByte80] = 0x80;
        code[kByteA0] = 0xA0;
        for (unsigned byte = 0xFD; byte <= 0xFF; ++byte) code[kByteFD + byte - 0xFD] = byte;
        // Where characters have several codes, the first range listed wins: JIS X 0208 over
        // NEC row 13 over the IBM extensions over their NEC-selected copies, as Windows picks.
        AddLeads(0x81, 0x86);
        AddLeads(0x88, 0x9F);
        AddLeads(0xE0, 0xEC);
        AddLeads(0x87, 0x87);
        AddLeads(0xFA, 0xFC);
        AddLeads(0xED, 0xEE);
        AddLeads(0xEF, 0xF9);
    }

    void AddLeads(unsigned first, unsigned last) {
        for (unsigned lead = first; lead <= last; ++lead) {
            const char16_t* row =
                kCp932DoubleByte +
                Cp932LeadIndex(static_cast<unsigned char>(lead)) * kCp932TrailCount;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                const char16_t unit = row[trail - 0x40];
                if (unit != 0 && code[unit] == 0) {
                    code[unit] = static_cast<uint16_t>(lead << 8 | trail);
                }
            }
        }
    }
};

const EncodeTable& Encoder() {
    static const EncodeTable table;
    return table;
}

// The one-pass conversions size their output for the worst case; a whole-text result that
// would keep much more room than it uses gives the surplus back.
template <typename String>
void TrimSurplus(String& text) {
    constexpr size_t kSurplusBytes = 4096;
    if ((text.capacity() - text.size()) * sizeof(typename String::value_type) > kSurplusBytes) {
        text.shrink_to_fit();
    }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes the character at p (p < end) and moves p past it: every character, well-formed or
// not, is one UTF-16 unit.
inline char16_t DecodeCharacter(const unsigned char*& p, const unsigned char* end) {
    const unsigned char byte = *p;
    if (byte < 0x80) {
        ++p;
        return byte;
    }
    if (byte >= 0xA1 && byte <= 0xDF) {
        ++p;
        return static_cast<char16_t>(0xFF61 + byte - 0xA1);
    }
    const int lead = Cp932LeadIndex(byte);
    if (lead < 0) {
        ++p;
        return byte == 0x80   ? kByte80
               : byte == 0xA0 ? kByteA0
                              : static_cast<char16_t>(kByteFD + byte - 0xFD);
    }
    if (p + 1 == end || !IsTrailByte(p[1])) {
        // The lead byte stands alone; the next byte is read as a character of its own.
        ++p;
        return kDefaultChar;
    }
    const char16_t unit = kCp932DoubleByte[lead * kCp932TrailCount + p[1] - 0x40];
    p += 2;
    return unit != 0 ? unit : kUndefinedDoubleByte;
}

}  // namespace

void AppendAnsiToWide(std::string_view cp932, std::u16string& out) {
    // Every byte gives at most one UTF-16 unit.
    const size_t start = out.size();
    out.resize(start + cp932.size());
    char16_t* dst = out.data() + start;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(cp932.data());
    const unsigned char* const end = p + cp932.size();
    while (p < end) {
        if (*p < 0x80) {
            *dst++ = *p++;
            continue;
        }
        *dst++ = DecodeCharacter(p, end);
    }
    out.resize(static_cast<size_t>(dst - out.data()));
}

size_t WideLength(std::string_view cp932) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(cp932.data());
    const unsigned char* const end = p + cp932.size();
    // An ASCII run is one unit per byte; it is skipped eight bytes at a time.
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if ((word & 0x8080808080808080ull) != 0) break;
        p += 8;
    }
    while (p < end && *p < 0x80) ++p;
    size_t units = static_cast<size_t>(p - reinterpret_cast<const unsigned char*>(cp932.data()));
    while (p < end) {
        // Only a lead byte followed by a trail byte takes two bytes for its one unit.
        p += (IsLeadByte(*p) && p + 1 < end && IsTrailByte(p[1])) ? 2 : 1;
        ++units;
    }
    return units;
}

char16_t DecodeNext(const unsigned char*& p, const unsigned char* end) {
    return DecodeCharacter(p, end);
}

void AppendWideToAnsi(std::u16string_view text, std::string& out) {
    const EncodeTable& encoder = Encoder();
    // Every unit gives at most two bytes.
    const size_t start = out.size();
    out.resize(start + 2 * text.size());
    char* dst = out.data() + start;
    const size_t count = text.size();
    for (size_t i = 0; i < count; ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            *dst++ = static_cast<char>(unit);
            continue;
        }
        const uint16_t code = encoder.code[unit];
        if (code == 0) {
            // One default character per character: a surrogate pair is one.
            *dst++ = kDefaultChar;
            if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(text[i + 1])) ++i;
        } else if (code < 0x100) {
            *dst++ = static_cast<char>(code);
        } else {
            *dst++ = static_cast<char>(code >> 8);
            *dst++ = static_cast<char>(code & 0xFF);
        }
    }
    out.resize(static_cast<size_t>(dst - out.data()));
}

namespace {

// Produced documents are mostly ASCII: their UTF-8 is read eight bytes at a time where it is.
constexpr uint64_t kNonAsciiBytes = 0x8080808080808080ull;

// Writes eight ASCII bytes as eight units.
void WriteEightAscii(uint64_t block, char16_t* dst) {
    if constexpr (std::endian::native == std::endian::little) {
        for (int half = 0; half < 2; ++half) {
            // Four bytes spread to the low bytes of four units.
            uint64_t units = block >> (32 * half) & 0xFFFFFFFFull;
            units = (units | units << 16) & 0x0000FFFF0000FFFFull;
            units = (units | units << 8) & 0x00FF00FF00FF00FFull;
            std::memcpy(dst + 4 * half, &units, sizeof units);
        }
    } else {
        for (int k = 0; k < 8; ++k) dst[k] = static_cast<char16_t>(block >> (56 - 8 * k) & 0xFF);
    }
}

}  // namespace

void AppendUtf8ToWide(std::string_view utf8, std::u16string& out) {
    // Every byte gives at most one unit (four bytes give a surrogate pair).
    const size_t start = out.size();
    out.resize(start + utf8.size());
    char16_t* dst = out.data() + start;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* const end = p + utf8.size();
    while (p < end) {
        if (end - p >= 8) {
            uint64_t block;
            std::memcpy(&block, p, sizeof block);
            if ((block & kNonAsciiBytes) == 0) {
                WriteEightAscii(block, dst);
                dst += 8;
                p += 8;
                continue;
            }
        }
        const unsigned char byte = *p;
        if (byte < 0x80) {
            *dst++ = byte;
            ++p;
            continue;
        }
        // Kanji and kana, the rest of a document, are three bytes: a well-formed character of
        // three bytes outside the surrogates is taken at once; anything else is read below.
        if ((byte & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 &&
            (p[2] & 0xC0) == 0x80) {
            const char16_t unit =
                static_cast<char16_t>((byte & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
            if (unit >= 0x800 && (unit < 0xD800 || unit > 0xDFFF)) {
                *dst++ = unit;
                p += 3;
                continue;
            }
        }
        // Continuation count and the range of the first continuation byte, which excludes
        // overlong forms, surrogates and code points above U+10FFFF.
        int need;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        char32_t cp;
        if (byte >= 0xC2 && byte <= 0xDF) {
            need = 1;
            cp = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            need = 2;
            cp = byte & 0x0F;
            if (byte == 0xE0) lower = 0xA0;
            if (byte == 0xED) upper = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            need = 3;
            cp = byte & 0x07;
            if (byte == 0xF0) lower = 0x90;
            if (byte == 0xF4) upper = 0x8F;
        } else {
            *dst++ = kReplacement;
            ++p;
            continue;
        }
        const unsigned char* q = p + 1;
        bool complete = true;
        for (int k = 0; k < need; ++k) {
            if (q == end || *q < lower || *q > upper) {
                complete = false;
                break;
            }
            cp = cp << 6 | (*q & 0x3F);
            lower = 0x80;
            upper = 0xBF;
            ++q;
        }
        // A malformed sequence becomes one U+FFFD; the byte that broke it is read again.
        p = q;
        if (!complete) {
            *dst++ = kReplacement;
        } else if (cp < 0x10000) {
            *dst++ = static_cast<char16_t>(cp);
        } else {
            cp -= 0x10000;
            *dst++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *dst++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
    }
    out.resize(static_cast<size_t>(dst - out.data()));
}

namespace {

// The tags, numbers and dates that make most of a produced document are converted four units at
// a time: the block of four units read as one number, and whether all of them are ASCII.
constexpr uint64_t kNonAsciiBits = 0xFF80FF80FF80FF80ull;

uint64_t FourUnits(const char16_t* p) {
    uint64_t block;
    std::memcpy(&block, p, sizeof block);
    return block;
}

// Writes four ASCII units as four bytes.
void WriteFourAscii(uint64_t block, char* dst) {
    if constexpr (std::endian::native == std::endian::little) {
        // Each unit's byte beside the next one's, then the two pairs together.
        const uint64_t pairs = block | block >> 8;
        const uint32_t bytes = static_cast<uint32_t>((pairs & 0xFFFF) | (pairs >> 16 & 0xFFFF0000));
        std::memcpy(dst, &bytes, sizeof bytes);
    } else {
        for (int k = 0; k < 4; ++k) dst[k] = static_cast<char>(block >> (48 - 16 * k));
    }
}

// Writes the UTF-8 form of the text at dst, which has room for it, and returns its end.
char* WriteWideAsUtf8(std::u16string_view text, char* dst) {
    const size_t count = text.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + 4 <= count) {
            const uint64_t block = FourUnits(text.data() + i);
            if ((block & kNonAsciiBits) == 0) {
                WriteFourAscii(block, dst);
                dst += 4;
                i += 3;
                continue;
            }
        }
        char32_t cp = text[i];
        if (cp < 0x80) {
            *dst++ = static_cast<char>(cp);
            continue;
        }
        if (IsHighSurrogate(static_cast<char16_t>(cp)) && i + 1 < count &&
            IsLowSurrogate(text[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x800) {
            *dst++ = static_cast<char>(0xC0 | cp >> 6);
            *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *dst++ = static_cast<char>(0xE0 | cp >> 12);
            *dst++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *dst++ = static_cast<char>(0xF0 | cp >> 18);
            *dst++ = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            *dst++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return dst;
}

}  // namespace

void AppendWideToUtf8(std::u16string_view text, std::string& out) {
    // Every unit gives at most three bytes (a surrogate pair, two units, gives four).
    const size_t start = out.size();
    out.resize(start + 3 * text.size());
    char* const end = WriteWideAsUtf8(text, out.data() + start);
    out.resize(static_cast<size_t>(end - out.data()));
}

std::u16string AnsiToWide(std::string_view cp932) {
    std::u16string out;
    AppendAnsiToWide(cp932, out);
    TrimSurplus(out);
    return out;
}

std::string WideToAnsi(std::u16string_view text) {
    std::string out;
    AppendWideToAnsi(text, out);
    TrimSurplus(out);
    return out;
}

std::u16string Utf8ToWide(std::string_view utf8) {
    std::u16string out;
    AppendUtf8ToWide(utf8, out);
    TrimSurplus(out);
    return out;
}

std::string WideToUtf8(std::u16string_view text) {
    std::string out;
    AppendWideToUtf8(text, out);
    TrimSurplus(out);
    return out;
}

}  // namespace codepage
