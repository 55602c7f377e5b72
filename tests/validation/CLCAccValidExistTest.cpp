/*
 * Tests the presence rule in both forms: an empty text fails with the rule's message id, or with
 * HCD6034E when that id is 0, and any other text passes, a single blank included.
 */
#include <gtest/gtest.h>

#include "diagnostics/MessageCatalog.h"
#include "validation/rules/CLCAccValidExist.h"

namespace {

TEST(CLCAccValidExist, EmptyFailsWithTheMessageIdOrHCD6034E) {
    struct Case {
        const char* name;
        int32_t messageId;
        const char* text;
        RuleResult expected;
    };
    const Case cases[] = {
        {"empty, no id", 0, "", msg::HCD6034E},
        {"empty, id", msg::HCD6010E, "", msg::HCD6010E},
        {"text", msg::HCD6010E, "a", kPass},
        {"blank is text", 0, " ", kPass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLCAccValidExist rule(-1, c.messageId);
        EXPECT_EQ(rule._validate(std::string_view(c.text)), c.expected);
        // Each byte is widened to one char16_t, which keeps the meaning only because every text in
        // this table is ASCII.
        const std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
        EXPECT_EQ(rule._validate(std::u16string_view(wide)), c.expected);
    }
}

}  // namespace
