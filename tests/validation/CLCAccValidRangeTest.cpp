/*
 * Checks CLCAccValidRange on cell text, with min and max as inclusive signed 64-bit bounds. Empty
 * text passes. A number out of range fails with the message id, or gives an internal failure with
 * id 0. Bounds that cannot be read, or a min above max, give an internal failure even for empty
 * text. An empty max with non-number text still returns the id.
 */
#include <gtest/gtest.h>

#include "diagnostics/MessageCatalog.h"
#include "validation/rules/CLCAccValidRange.h"

namespace {

TEST(CLCAccValidRange, ChecksInclusiveBoundsOnSigned64BitValues) {
    struct Case {
        const char16_t* min;
        const char16_t* max;
        int32_t messageId;
        const char* text;
        RuleResult expected;
    };
    constexpr int32_t kId = msg::HCD6040E;
    // For example, "-1" falls below min 0 and fails. "1000000000000000" is one above the max and
    // fails. A text of twenty nines does not fit in 64 bits, so it is treated as not a number.
    const Case cases[] = {
        {u"0", u"999999999999999", kId, "0", kPass},
        {u"0", u"999999999999999", kId, "999999999999999", kPass},
        {u"0", u"999999999999999", kId, "-1", kId},
        {u"0", u"999999999999999", kId, "1000000000000000", kId},
        {u"0", u"999999999999999", 0, "-1", kInternalFailure},
        {u"0", u"999999999999999", kId, "", kPass},
        // A text that is not a number gives the message id as it stands: with 0 it passes.
        {u"0", u"999999999999999", kId, "12a", kId},
        {u"0", u"999999999999999", 0, "12a", kPass},
        {u"-9223372036854775808", u"9223372036854775807", kId, "-9223372036854775808", kPass},
        {u"0", u"9", kId, "99999999999999999999", kId},  // beyond 64 bits: not a number
        // Broken bounds are internal failures.
        {u"10", u"1", kId, "5", kInternalFailure},
        {u"a", u"9", kId, "5", kInternalFailure},
        {u"", u"9", kId, "", kInternalFailure},
        {u"", u"9", kId, "5", kInternalFailure},
        {u"0", u"", kId, "x", kId},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The case index goes into the trace because several cases share the same text.
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.text);
        CLCAccValidRange rule(0, c.messageId, c.min, c.max);
        EXPECT_EQ(rule._validate(std::string_view(c.text)), c.expected);
    }
}

}  // namespace
