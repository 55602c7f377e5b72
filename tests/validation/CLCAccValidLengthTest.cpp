/*
 * Checks CLCAccValidLength in both forms. Each case is run on its UTF-16 text and on the cell
 * bytes Sjis makes from it, and both must give the same result, so the length is counted in
 * characters. An exact length, when given, takes precedence over max. Empty text passes either
 * bound. With neither bound any text is an internal failure, and so is a failure with message id
 * 0.
 */
#include <gtest/gtest.h>

#include "ValidationTestSupport.h"
#include "diagnostics/MessageCatalog.h"
#include "validation/rules/CLCAccValidLength.h"

namespace {

using valtest::Sjis;

constexpr int32_t kId = msg::HCD6032E;

TEST(CLCAccValidLength, CountsCharactersNotBytes) {
    const std::u16string thirtyWide(30, u'あ');
    struct Case {
        const char* name;
        const char16_t* exact;
        const char16_t* max;
        int32_t messageId;
        std::u16string text;
        RuleResult expected;
    };
    // An exact text is read after leading blanks and a plus sign, so " +2" means 2. A text that is
    // not a number reads as 0, so "a" fails.
    const Case cases[] = {
        {"exact 13, 13 characters", u"13", u"", kId, u"7000012050002", kPass},
        {"exact 13, empty passes", u"13", u"", kId, u"", kPass},
        {"exact 13, 12 characters", u"13", u"", kId, u"700001205000", kId},
        {"exact 13, 12 characters, no id", u"13", u"", 0, u"700001205000", kInternalFailure},
        {"exact wins over max", u"2", u"30", kId, u"abc", kId},
        {"exact with blanks and sign", u" +2", u"", kId, u"ab", kPass},
        {"exact not a number reads 0", u"x", u"", kId, u"a", kId},
        {"max 30, 30 full-width", u"", u"30", kId, thirtyWide, kPass},
        {"max 30, 31 full-width", u"", u"30", kId, thirtyWide + u"あ", kId},
        {"max 30, empty", u"", u"30", kId, u"", kPass},
        {"neither", u"", u"", kId, u"a", kInternalFailure},
        {"neither, empty text", u"", u"", kId, u"", kInternalFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor takes the column, the message id, the exact length text and the max
        // text.
        CLCAccValidLength rule(0, c.messageId, c.exact, c.max);
        EXPECT_EQ(rule._validate(std::u16string_view(c.text)), c.expected) << "argument form";
        EXPECT_EQ(rule._validate(std::string_view(Sjis(c.text))), c.expected) << "cell form";
    }
}

TEST(CLCAccValidLength, HalfWidthKatakanaCountsOneCharacterEach) {
    CLCAccValidLength rule(0, kId, u"3", u"");
    // Three half-width katakana count as three characters, so they match exact 3.
    EXPECT_EQ(rule._validate(std::string_view(Sjis(u"ｱｲｳ"))), kPass);
    EXPECT_EQ(rule._validate(std::string_view(Sjis(u"アイ"))), kId);  // 4 bytes, 2 characters
}

}  // namespace
