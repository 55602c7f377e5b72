/*
 * Tests the format rule, whose third argument names the check. "checkDigits" reads exactly the
 * first 13 bytes: the first is a check digit from 1 to 9 that must match the other twelve, and a
 * byte that is no digit counts as 0. Fewer than 13 bytes fails internally, and an empty text
 * passes. "phoneNumber" wants three groups of digits, joined by hyphens or with the first in
 * parentheses, with limits on group length. A failure returns the message id, or kInternalFailure
 * when that id is 0.
 */
#include <gtest/gtest.h>

#include "diagnostics/MessageCatalog.h"
#include "validation/rules/CLCAccValidFormat.h"

namespace {

constexpr int32_t kId = msg::HCD6040E;

TEST(CLCAccValidFormat, CorporateNumberCheckDigit) {
    struct Case {
        const char* text;
        int32_t messageId;
        RuleResult expected;
    };
    const Case cases[] = {
        {"7000012050002", kId, kPass},  // published corporate number
        {"6000012050002", kId, kId},    // the same with a wrong check digit
        {"7000012050003", kId, kId},    // the same with a changed last digit
        {"7123456789012", kId, kPass},
        {"7123456789021", kId, kId},  // two digits swapped
        {"9999999999999", kId, kPass},
        {"9000000000000", kId, kPass},
        {"0000000000000", kId, kId},       // the check digit is 1 to 9
        {"7a00012050002", kId, kPass},     // a byte that is no digit reads as 0
        {"7000012050002XYZ", kId, kPass},  // bytes after the 13th are not read
        {"6000012050002", 0, kInternalFailure},
        {"700001205000", kId, kInternalFailure},  // 12 bytes
        {"", kId, kPass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CLCAccValidFormat rule(0, c.messageId, u"checkDigits");
        EXPECT_EQ(rule._validate(std::string_view(c.text)), c.expected);
    }
}

TEST(CLCAccValidFormat, TelephoneNumberOfThreeGroups) {
    struct Case {
        const char* text;
        int32_t messageId;
        RuleResult expected;
    };
    const Case cases[] = {
        {"03-1234-5678", kId, kPass}, {"(03)1234-5678", kId, kPass},
        {"0312345678", kId, kId},     {"03-1234-5678-9", kId, kId},
        {"03-12345-6789", kId, kId},  {"0312345678", 0, kInternalFailure},
    };
    // A single unbroken run of digits, a fourth group and a five-digit middle group all fail, so
    // both the group count and the group lengths are checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CLCAccValidFormat rule(0, c.messageId, u"phoneNumber");
        EXPECT_EQ(rule._validate(std::string_view(c.text)), c.expected);
    }
}

// An empty format name fails internally even for empty text, while an unknown name with empty text
// passes; the char16_t form of a known name also fails internally.
TEST(CLCAccValidFormat, MissingOrUnknownFormatNameIsAnInternalFailure) {
    CLCAccValidFormat noName(0, kId, u"");
    EXPECT_EQ(noName._validate(std::string_view("")), kInternalFailure);
    CLCAccValidFormat unknown(0, kId, u"zipCode");
    EXPECT_EQ(unknown._validate(std::string_view("123")), kInternalFailure);
    EXPECT_EQ(unknown._validate(std::string_view("")), kPass);
    CLCAccValidFormat digits(-1, kId, u"checkDigits");
    EXPECT_EQ(digits._validate(std::u16string_view(u"7000012050002")), kInternalFailure);
}

}  // namespace
