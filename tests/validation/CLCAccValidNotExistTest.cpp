/*
 * Checks CLCAccValidNotExist in both forms on the same cases. Empty text passes, and any text
 * fails with the message id, or gives an internal failure when the id is 0.
 */
#include <gtest/gtest.h>

#include "diagnostics/MessageCatalog.h"
#include "validation/rules/CLCAccValidNotExist.h"

namespace {

TEST(CLCAccValidNotExist, TextFailsWithTheMessageIdOrTheInternalFailure) {
    struct Case {
        const char* name;
        int32_t messageId;
        const char* text;
        RuleResult expected;
    };
    const Case cases[] = {
        {"empty", msg::HCD6040E, "", kPass},
        {"text, id", msg::HCD6040E, "x", msg::HCD6040E},
        {"text, no id", 0, "x", kInternalFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLCAccValidNotExist rule(3, c.messageId);
        EXPECT_EQ(rule._validate(std::string_view(c.text)), c.expected);
        // Widens each byte to one char16_t. The texts are ASCII, so the wide text matches the
        // narrow one.
        const std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
        EXPECT_EQ(rule._validate(std::u16string_view(wide)), c.expected);
    }
}

}  // namespace
