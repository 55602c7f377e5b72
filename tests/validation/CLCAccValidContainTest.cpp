/*
 * Tests the membership rule. The list is split on runs of blanks, and the text must equal one
 * piece exactly, so "13", " 1" and "2" fail against "1 3". Empty text passes, even with an empty
 * list. Otherwise an empty list, or a failing text with message id 0, gives kInternalFailure. A
 * list of blanks alone is not treated as empty: it matches nothing and returns the message id.
 */
#include <gtest/gtest.h>

#include "ValidationTestSupport.h"
#include "diagnostics/MessageCatalog.h"
#include "validation/rules/CLCAccValidContain.h"

namespace {

using valtest::Sjis;

constexpr int32_t kId = msg::HCD6040E;

TEST(CLCAccValidContain, TextMustEqualOneCodeOfTheList) {
    struct Case {
        const char* name;
        const char16_t* list;
        int32_t messageId;
        std::u16string text;
        RuleResult expected;
    };
    const Case cases[] = {
        {"1 of 1 3", u"1 3", kId, u"1", kPass},
        {"3 of 1 3", u"1 3", kId, u"3", kPass},
        {"13", u"1 3", kId, u"13", kId},
        {"2", u"1 3", kId, u"2", kId},
        {"blank before 1", u"1 3", kId, u" 1", kId},
        {"empty passes", u"1 3", kId, u"", kPass},
        {"runs of blanks", u"  1   3 ", kId, u"3", kPass},
        {"no id", u"1 3", 0, u"2", kInternalFailure},
        {"double-byte codes", u"普通 当座", kId, u"当座", kPass},
        {"empty list", u"", kId, u"1", kInternalFailure},
        {"empty list, empty text", u"", kId, u"", kPass},
        {"list of blanks only", u"   ", kId, u"1", kId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Double-byte codes must match both as Sjis bytes and as char16_t, so the list is split
        // the same way in each form.
        CLCAccValidContain rule(0, c.messageId, c.list);
        EXPECT_EQ(rule._validate(std::string_view(Sjis(c.text))), c.expected) << "cell form";
        EXPECT_EQ(rule._validate(std::u16string_view(c.text)), c.expected) << "argument form";
    }
}

}  // namespace
