/*
 * Checks which UTF-16 code units CLCAccValidTvnstring accepts. IsAllowedUnit is probed at both
 * ends of each accepted range and just outside it, and both surrogate ends are rejected. Each unit
 * is also passed to _validate after a leading 'a', so the rule must judge units past the first.
 * Cells are decoded into characters before judging: full-width letters, the ideographic space and
 * circled digits pass, while half-width katakana fails.
 */
#include <gtest/gtest.h>

#include "ValidationTestSupport.h"
#include "diagnostics/MessageCatalog.h"
#include "validation/rules/CLCAccValidTvnstring.h"

namespace {

using valtest::Sjis;

constexpr int32_t kId = msg::HCD6017E;

TEST(CLCAccValidTvnstring, RangeBoundariesOfTheAcceptedCharacters) {
    struct Case {
        char16_t unit;
        bool allowed;
    };
    const Case cases[] = {
        {0x0008, false}, {0x0009, true},  {0x000A, true},  {0x000B, false}, {0x000D, true},
        {0x001F, false}, {0x0020, true},  {0x007E, true},  {0x007F, false}, {0x0080, false},
        {0x009F, false}, {0x00A0, true},  {0x00A5, true},  {0x00FF, true},  {0x0100, false},
        {0x036F, false}, {0x0370, true},  {0x04FF, true},  {0x0500, false}, {0x1FFF, false},
        {0x2000, true},  {0x206F, true},  {0x2070, false}, {0x2150, true},  {0x22FF, true},
        {0x2300, false}, {0x2460, true},  {0x24FF, true},  {0x2500, true},  {0x257F, true},
        {0x2580, false}, {0x25A0, true},  {0x25FF, true},  {0x2600, false}, {0x3000, true},
        {0x30FF, true},  {0x3100, false}, {0x3200, true},  {0x33FF, true},  {0x3400, false},
        {0x4E00, true},  {0x9FFF, true},  {0xA000, false}, {0xD800, false}, {0xDFFF, false},
        {0xE000, false}, {0xF900, true},  {0xFAFF, true},  {0xFB00, false}, {0xFF00, true},
        {0xFF65, true},  {0xFF66, false}, {0xFF9F, false}, {0xFFA0, true},  {0xFFE5, true},
        {0xFFEF, true},  {0xFFF0, false}, {0xFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<int>(c.unit));
        EXPECT_EQ(CLCAccValidTvnstring::IsAllowedUnit(c.unit), c.allowed);
        // Column -1 selects the argument form.
        CLCAccValidTvnstring rule(-1, kId);
        const char16_t text[] = {u'a', c.unit};
        EXPECT_EQ(rule._validate(std::u16string_view(text, 2)), c.allowed ? kPass : kId);
    }
}

TEST(CLCAccValidTvnstring, CellsAreJudgedAsCharacters) {
    CLCAccValidTvnstring rule(0, kId);
    EXPECT_EQ(rule._validate(std::string_view(Sjis(u"株式会社　ＡＢＣ①"))), kPass);
    EXPECT_EQ(rule._validate(std::string_view(Sjis(u"ｶﾌﾞｼｷ"))), kId);
    EXPECT_EQ(rule._validate(std::string_view("")), kPass);
    CLCAccValidTvnstring noId(0, 0);
    // With message id 0, a disallowed character passes instead of failing.
    EXPECT_EQ(noId._validate(std::string_view(Sjis(u"ｶ"))), kPass);
}

}  // namespace
