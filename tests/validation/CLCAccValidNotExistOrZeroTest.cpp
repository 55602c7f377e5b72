/*
 * Checks CLCAccValidNotExistOrZero on cells. Empty text passes. Text that reads as integer zero
 * ("0", "00", "-0") returns the HCD6132W warning, even with message id 0. Any other text, "0.0"
 * included, fails with the message id, or gives an internal failure when the id is 0.
 */
#include <gtest/gtest.h>

#include "diagnostics/MessageCatalog.h"
#include "validation/rules/CLCAccValidNotExistOrZero.h"

namespace {

TEST(CLCAccValidNotExistOrZero, ZeroWarnsAndAnyOtherTextFails) {
    struct Case {
        const char* text;
        int32_t messageId;
        RuleResult expected;
    };
    const Case cases[] = {
        {"", msg::HCD6040E, kPass},
        {"0", msg::HCD6040E, msg::HCD6132W},
        {"00", msg::HCD6040E, msg::HCD6132W},
        {"-0", 0, msg::HCD6132W},
        {"5", msg::HCD6040E, msg::HCD6040E},
        {"abc", msg::HCD6040E, msg::HCD6040E},
        {"0.0", msg::HCD6040E, msg::HCD6040E},
        {"5", 0, kInternalFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CLCAccValidNotExistOrZero rule(0, c.messageId);
        EXPECT_EQ(rule._validate(std::string_view(c.text)), c.expected);
    }
}

TEST(CLCAccValidNotExistOrZero, ArgumentFormIsAnInternalFailure) {
    // Column -1 selects the argument form. The class rejects that form even for empty text.
    CLCAccValidNotExistOrZero rule(-1, msg::HCD6040E);
    EXPECT_EQ(rule._validate(std::u16string_view(u"")), kInternalFailure);
}

}  // namespace
