#include "validation/rules/CLCAccValidTvnstring.h"

#include "diagnostics/CLCDebugDump.h"
#include "platform/CodePage.h"
#include "validation/RuleTrace.h"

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

}  // namespace

CLCAccValidTvnstring::CLCAccValidTvnstring(int32_t column, int32_t messageId)
    : CLCAccValidItem(column, messageId) {}

bool CLCAccValidTvnstring::IsAllowedUnit(char16_t unit) {
    if (unit >= 0x0020 && unit <= 0x007E) return true;  // the common case first
    for (const UnitRange& range : kAllowed) {
        if (unit < range.first) return false;  // ranges ascend: no later one can hold it
        if (unit <= range.last) return true;
    }
    return false;
}

RuleResult CLCAccValidTvnstring::_validate(std::string_view cell) {
    if (cell.empty()) return kPass;
    try {
        wideBuffer.clear();
        codepage::AppendAnsiToWide(cell, wideBuffer);
    } catch (...) {
        VS_TRACE(kFunction, kTraceUnexpected);
        return kInternalFailure;
    }
    return CLCAccValidTvnstring::_validate(std::u16string_view(wideBuffer));
}

RuleResult CLCAccValidTvnstring::_validate(std::u16string_view value) {
    for (const char16_t unit : value) {
        if (!IsAllowedUnit(unit)) {
            VS_TRACE(kFunction, u"");
            return messageId;
        }
    }
    return kPass;
}
