#include "validation/rules/CLCAccValidTvnstring.h"

#include <cstdint>

#include "diagnostics/InternalError.h"
#include "platform/CodePage.h"
#include "validation/SjisScan.h"

namespace {

constexpr const char* kFunction = "CLCAccValidTvnstring::_validate";

struct UnitRange {
    char16_t first;
    char16_t last;
};

// The characters the national e-filing service accepts, in ascending order.
constexpr UnitRange kAllowed[] = {
    {0x0009, 0x000A}, {0x000D, 0x000D},  // tab, line feed, carriage return
    {0x0020, 0x007E},                    // printable Basic Latin
    {0x00A0, 0x00FF},                    // Latin-1 Supplement from the no-break space
    {0x0370, 0x03FF},                    // Greek and Coptic
    {0x0400, 0x04FF},                    // Cyrillic
    {0x2000, 0x206F},                    // General Punctuation
    {0x2150, 0x218F},                    // Number Forms
    {0x2190, 0x21FF},                    // Arrows
    {0x2200, 0x22FF},                    // Mathematical Operators
    {0x2460, 0x24FF},                    // Enclosed Alphanumerics
    {0x2500, 0x257F},                    // Box Drawing
    {0x25A0, 0x25FF},                    // Geometric Shapes
    {0x3000, 0x303F},                    // CJK Symbols and Punctuation
    {0x3040, 0x309F},                    // Hiragana
    {0x30A0, 0x30FF},                    // Katakana
    {0x3200, 0x32FF},                    // Enclosed CJK Letters and Months
    {0x3300, 0x33FF},                    // CJK Compatibility
    {0x4E00, 0x9FFF},                    // CJK Unified Ideographs
    {0xF900, 0xFAFF},                    // CJK Compatibility Ideographs
    {0xFF00, 0xFF65},                    // full-width forms and half-width punctuation
    {0xFFA0, 0xFFEF},                    // half-width Hangul, full-width signs, half-width forms
};

// One bit per UTF-16 unit, set for the units of kAllowed.
struct AllowedTable {
    uint64_t bits[0x10000 / 64] = {};
    constexpr AllowedTable() {
        for (const UnitRange& range : kAllowed) {
            for (unsigned unit = range.first; unit <= range.last; ++unit) {
                bits[unit / 64] |= uint64_t{1} << (unit % 64);
            }
        }
    }
    constexpr bool Has(char16_t unit) const { return (bits[unit / 64] >> (unit % 64)) & 1u; }
};
constexpr AllowedTable kAllowedTable;

// The same test on Shift-JIS characters, so that a cell is judged without decoding it: one entry
// per byte read on its own (a lead byte alone decodes as "?"), and one per pair of bytes for the
// character that begins at the first of them (the pair's character when the two form one, else
// the first byte's).
struct SjisTable {
    bool single[0x100];
    bool pair[0x10000];
    SjisTable() : single(), pair() {
        for (unsigned byte = 0; byte < 0x100; ++byte) {
            const unsigned char text[1] = {static_cast<unsigned char>(byte)};
            const unsigned char* p = text;
            single[byte] = kAllowedTable.Has(codepage::DecodeNext(p, text + 1));
        }
        for (unsigned byte = 0; byte < 0x100; ++byte) {
            for (unsigned next = 0; next < 0x100; ++next) {
                const auto first = static_cast<unsigned char>(byte);
                const auto second = static_cast<unsigned char>(next);
                bool& entry = pair[byte << 8 | next];
                if (sjisscan::PairAt(first, second) == 0) {
                    entry = single[byte];
                    continue;
                }
                const unsigned char both[2] = {first, second};
                const unsigned char* p = both;
                entry = kAllowedTable.Has(codepage::DecodeNext(p, both + 2));
            }
        }
    }
};

const SjisTable& Sjis() {
    static const SjisTable table;
    return table;
}

}  // namespace

CLCAccValidTvnstring::CLCAccValidTvnstring(int32_t column, int32_t messageId)
    : CLCAccValidItem(column, messageId) {}

bool CLCAccValidTvnstring::IsAllowedUnit(char16_t unit) { return kAllowedTable.Has(unit); }

RuleResult CLCAccValidTvnstring::_validate(std::string_view cell) {
    // Judged character by character on the Shift-JIS bytes, as the UTF-16 form would be.
    const SjisTable& table = Sjis();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(cell.data());
    const unsigned char* const end = p + cell.size();
    // Every character but a last single byte is judged by its first byte and the next one. The
    // whole cell is walked: the first refused character decides nothing more than any other.
    bool allowed = true;
    while (end - p >= 8) {
        if (sjisscan::FourPairsAt(p)) {
            allowed &= table.pair[p[0] << 8 | p[1]] & table.pair[p[2] << 8 | p[3]] &
                       table.pair[p[4] << 8 | p[5]] & table.pair[p[6] << 8 | p[7]];
            p += 8;
            continue;
        }
        // Four characters one by one (they take at most the eight bytes there are).
        for (int i = 0; i < 4; ++i) {
            allowed &= table.pair[p[0] << 8 | p[1]];
            p += 1 + sjisscan::PairAt(p[0], p[1]);
        }
    }
    while (end - p >= 2) {
        allowed &= table.pair[p[0] << 8 | p[1]];
        p += 1 + sjisscan::PairAt(p[0], p[1]);
    }
    if (p < end) allowed &= table.single[*p];
    if (!allowed) {
        internalerror::Trace(kFunction, u"");
        return m_messageId;
    }
    return kPass;
}

RuleResult CLCAccValidTvnstring::_validate(std::u16string_view value) {
    for (const char16_t unit : value) {
        if (!kAllowedTable.Has(unit)) {
            internalerror::Trace(kFunction, u"");
            return m_messageId;
        }
    }
    return kPass;
}
