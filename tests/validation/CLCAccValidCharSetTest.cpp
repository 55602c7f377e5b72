/*
 * Tests the character-set rule against a table of set names and texts. Each text is judged twice:
 * once as a char16_t view (the argument form) and once as the byte string Sjis makes of it (the
 * cell form), and both forms must give the same result. A failing text returns the message id the
 * rule was built with. An unknown set name gives kInternalFailure, yet an empty text passes
 * whatever the set. The hanKana set works only on cell bytes, and a message id of 0 turns every
 * failure into a pass.
 */
#include <gtest/gtest.h>

#include "ValidationTestSupport.h"
#include "diagnostics/MessageCatalog.h"
#include "validation/rules/CLCAccValidCharSet.h"

namespace {

using valtest::Sjis;

// Passed to each rule as its message id, so a failing text is expected to return this same value.
constexpr int32_t kId = msg::HCD6017E;

TEST(CLCAccValidCharSet, EveryCharacterMustBelongToTheNamedSet) {
    struct Case {
        const char* name;
        const char16_t* set;
        std::u16string text;
        RuleResult expected;
    };
    // For integer and nonNegativeInteger a single leading sign is accepted, even with no digit
    // after it, while a sign in the middle or a second sign fails; nonNegativeInteger rejects the
    // minus sign.
    const Case cases[] = {
        {"latin: tab, LF, CR, printable", u"latinString", u"\t\n\r ~Az", kPass},
        {"latin: DEL", u"latinString", u"a\u007F", kId},
        {"latin: full-width", u"latinString", u"Ａ", kId},
        {"alphanumeric", u"alphaNumeric", u"Ab09", kPass},
        {"alphanumeric: full-width A", u"alphaNumeric", u"\uFF21", kId},
        {"alphanumeric: hyphen", u"alphaNumeric", u"a-b", kId},
        {"numeral", u"numeral", u"0123", kPass},
        {"numeral: sign", u"numeral", u"+1", kId},
        {"integer: -12", u"integer", u"-12", kPass},
        {"integer: +12", u"integer", u"+12", kPass},
        {"integer: 1-2", u"integer", u"1-2", kId},
        {"integer: - alone", u"integer", u"-", kPass},
        {"non-negative: -1", u"nonNegativeInteger", u"-1", kId},
        {"non-negative: + alone", u"nonNegativeInteger", u"+", kPass},
        {"non-negative: ++1", u"nonNegativeInteger", u"++1", kId},
        {"phone", u"phoneNumber", u"(03)1234-5678", kPass},
        {"phone: blank", u"phoneNumber", u"03 1234", kId},
        {"empty passes every set", u"numeral", u"", kPass},
        {"unknown set", u"kanji", u"a", kInternalFailure},
        {"unknown set, empty", u"kanji", u"", kPass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLCAccValidCharSet rule(0, kId, c.set);
        // The same expected result must come back whether the text arrives as char16_t or as Sjis
        // bytes.
        EXPECT_EQ(rule._validate(std::u16string_view(c.text)), c.expected) << "argument form";
        EXPECT_EQ(rule._validate(std::string_view(Sjis(c.text))), c.expected) << "cell form";
    }
}

// In cell form hanKana passes half-width katakana, the blank and half-width punctuation, and fails
// on full-width katakana or an ASCII letter; in argument form it fails internally even for one
// half-width character.
TEST(CLCAccValidCharSet, HanKanaIsAByteTestOfCells) {
    CLCAccValidCharSet rule(0, kId, u"hanKana");
    EXPECT_EQ(rule._validate(std::string_view(Sjis(u" ｱｲｳﾞｰ｡ﾟ"))), kPass);
    EXPECT_EQ(rule._validate(std::string_view(Sjis(u"ｱア"))), kId) << "full-width katakana";
    EXPECT_EQ(rule._validate(std::string_view(Sjis(u"ｱa"))), kId) << "ASCII letter";
    EXPECT_EQ(rule._validate(std::string_view("")), kPass);
    EXPECT_EQ(rule._validate(std::u16string_view(u"ｱ")), kInternalFailure) << "argument form";
}

// With message id 0 a text outside the set passes, both for a named set and for hanKana.
TEST(CLCAccValidCharSet, WithoutMessageIdAFailingValuePasses) {
    CLCAccValidCharSet numeral(0, 0, u"numeral");
    EXPECT_EQ(numeral._validate(std::string_view("1a")), kPass);
    CLCAccValidCharSet hanKana(0, 0, u"hanKana");
    EXPECT_EQ(hanKana._validate(std::string_view("a")), kPass);
}

}  // namespace
