/*
 * Checks that CLCAccValidNotEqualAsNumber compares cell text with its value as numbers, so "000"
 * and "-0" equal "0" and "12" equals "+12". Empty text passes, even against a value that is not a
 * number. Otherwise, text or a value that is not a number gives an internal failure, and so does
 * an equal number with message id 0.
 */
#include <gtest/gtest.h>

#include "diagnostics/MessageCatalog.h"
#include "validation/rules/CLCAccValidNotEqualAsNumber.h"

namespace {

TEST(CLCAccValidNotEqualAsNumber, EqualNumbersFailAndTextsThatAreNoNumbersAreInternalFailures) {
    struct Case {
        const char16_t* value;
        int32_t messageId;
        const char* text;
        RuleResult expected;
    };
    const Case cases[] = {
        {u"0", msg::HCD6040E, "0", msg::HCD6040E},
        {u"0", msg::HCD6040E, "000", msg::HCD6040E},
        {u"0", msg::HCD6040E, "-0", msg::HCD6040E},
        {u"0", msg::HCD6040E, "1", kPass},
        {u"0", msg::HCD6040E, "", kPass},
        {u"0", msg::HCD6040E, "abc", kInternalFailure},
        {u"0", 0, "0", kInternalFailure},
        {u"+12", msg::HCD6040E, "12", msg::HCD6040E},
        {u"abc", msg::HCD6040E, "1", kInternalFailure},
        {u"abc", msg::HCD6040E, "", kPass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CLCAccValidNotEqualAsNumber rule(0, c.messageId, c.value);
        EXPECT_EQ(rule._validate(std::string_view(c.text)), c.expected);
    }
}

}  // namespace
