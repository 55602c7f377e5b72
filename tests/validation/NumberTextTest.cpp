/*
 * Tests the text-to-number helpers, running most tables through both the narrow and the UTF-16
 * overload so that the two must agree. ToInt64 is the strict parser and must leave its output
 * untouched when it fails. LeadingNumber is the lenient reader that stops at the first other
 * character. The last two tests check a Gregorian date validator and a date formatter that writes
 * into an existing string.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "validation/NumberText.h"

namespace {

TEST(NumberText, ToInt64AcceptsExactlySignAndDigitsWithinRange) {
    struct Case {
        const char* text;
        bool converts;
        int64_t value;
    };
    // Boundary rows: INT64_MAX and INT64_MIN convert, but one past either end fails, and so does a
    // 20-digit text; a bare sign, two signs, blanks, a decimal point or a thousands separator all
    // reject the whole text.
    const Case cases[] = {
        {"0", true, 0},
        {"00", true, 0},
        {"-0", true, 0},
        {"+5", true, 5},
        {"-12", true, -12},
        {"000123", true, 123},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1.0", false, 0},
        {"1,000", false, 0},
        {"12a", false, 0},
        {"+-1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The output starts at 77 rather than 0, so a failing conversion that zeroed it would be
        // caught; failed rows expect 77 to remain.
        int64_t narrow = 77;
        EXPECT_EQ(numbertext::ToInt64(std::string_view(c.text), narrow), c.converts);
        EXPECT_EQ(narrow, c.converts ? c.value : 77);
        // Each char is widened one to one into char16_t, which keeps the value only because every
        // case is ASCII.
        const std::u16string wideText(c.text, c.text + std::char_traits<char>::length(c.text));
        int64_t wide = 77;
        EXPECT_EQ(numbertext::ToInt64(std::u16string_view(wideText), wide), c.converts);
        EXPECT_EQ(wide, c.converts ? c.value : 77);
    }
    int64_t value = 0;
    // U+FF11 is a full-width digit, so only ASCII digits may count as digits.
    EXPECT_FALSE(numbertext::ToInt64(std::u16string_view(u"\uFF11"), value)) << "full-width 1";
}

TEST(NumberText, LeadingNumberReadsBlanksSignAndDigitsUpToTheFirstOtherCharacter) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Blanks and tabs before the sign are skipped, and reading stops at the first non-digit: "
    // -12ab" gives -12 and "12/04" gives 12. "- 3" gives 0 because the blank ends it right after
    // the sign, and 4294967297 is 2^32 + 1, so a 32-bit wrap leaves 1.
    const Case cases[] = {
        {"31", 31}, {"05", 5},  {"  -12ab", -12}, {"+7", 7},         {"\t 3", 3}, {"abc", 0},
        {"", 0},    {"- 3", 0}, {"12/04", 12},    {"4294967297", 1},  // wraps like a 32-bit
                                                                      // accumulator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numbertext::LeadingNumber(std::string_view(c.text)), c.value);
        const std::u16string wideText(c.text, c.text + std::char_traits<char>::length(c.text));
        EXPECT_EQ(numbertext::LeadingNumber(std::u16string_view(wideText)), c.value);
    }
}

TEST(NumberText, CalendarCheckAcceptsRealGregorianDaysOfYears100To9999) {
    struct Case {
        const char* text;
        bool real;
    };
    // Leap rule: 2020 and 2000 (divisible by 400) have a 29 February, but 1900 (divisible by 100,
    // not 400) does not. Years run from 0100 to 9999, and the form is a fixed four/two/two digits
    // with slashes.
    const Case cases[] = {
        {"2020/02/29", true},   {"2019/02/29", false}, {"1900/02/29", false}, {"2000/02/29", true},
        {"2020/02/30", false},  {"2019/04/31", false}, {"2019/12/31", true},  {"0100/01/01", true},
        {"0099/12/31", false},  {"9999/12/31", true},  {"2020/13/01", false}, {"2020/00/10", false},
        {"2020/01/00", false},  {"2020/1/01", false},  {"2020-01-01", false}, {"-001/01/01", false},
        {"2020/01/011", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numbertext::IsCalendarDateText(c.text), c.real);
    }
}

TEST(NumberText, FormatDateTextPadsLikePrintf) {
    std::string text = "old";
    numbertext::FormatDateText(2019, 4, 30, text);
    EXPECT_EQ(text, "2019/04/30");
    // The previous text is replaced, not appended to. 12345 and 100 overrun their widths and -1
    // keeps its sign, so padding only sets a minimum width, as %04d/%02d would.
    numbertext::FormatDateText(12345, -1, 100, text);
    EXPECT_EQ(text, "12345/-1/100");
}

}  // namespace
