/*
 * Tests the rule that reads an era code, era year, month and day from four neighbouring cells. It
 * accepts only a real calendar day inside the span of the named era, with both ends of the span
 * included. Each Judge call builds a fresh one-record report, so cases share no state. Once any
 * cell is filled, empty cells read as 0, which is why an empty month fails; all-empty cells still
 * pass, as does an unknown era code with the rest empty. GetDateString renders the row as text,
 * and a rule given no record fails internally.
 */
#include <gtest/gtest.h>

#include "ValidationTestSupport.h"
#include "diagnostics/MessageCatalog.h"
#include "validation/rules/CLCAccValidExistDate.h"

namespace {

using valtest::ParseReport;
using valtest::Sjis;

constexpr int32_t kId = msg::HCD6051E;

// Judges the cells (era code, era year, month, day) of one record, the era code in column 2.
RuleResult Judge(const std::string& era, const std::string& year, const std::string& month,
                 const std::string& day, int32_t messageId = kId) {
    // The era code lands in column 1, the column the rule is built for, and the year, month and
    // day follow in columns 2 to 4.
    auto report = ParseReport("x," + era + "," + year + "," + month + "," + day + ",end\n");
    CLCAccValidExistDate rule(1, messageId);
    rule.SetCsvReport(report.get());
    rule.SetRow(0);
    return rule._validate(std::string_view(report->GetCellValue(0, 1)));
}

// The case names tie codes 1 to 5 to Showa, Taisho, Meiji, Heisei and Reiwa. Each era's first and
// last day pass and the days just outside fail. Leading zeros read as plain numbers, while era
// year 0, a negative day, a three-digit month or a year beyond 9999 fails.
TEST(CLCAccValidExistDate, AcceptsRealDaysWithinTheSpanOfEachEra) {
    struct Case {
        const char* name;
        const char* era;
        const char* year;
        const char* month;
        const char* day;
        RuleResult expected;
    };
    const Case cases[] = {
        {"Heisei 31/04/30, last day", "4", "31", "4", "30", kPass},
        {"Heisei 31/05/01, after the last day", "4", "31", "5", "1", kId},
        {"Heisei 1/01/07, before the first day", "4", "1", "1", "7", kId},
        {"Heisei 1/01/08, first day", "4", "1", "1", "8", kPass},
        {"Reiwa 1/05/01", "5", "1", "5", "1", kPass},
        {"Reiwa 1/04/30, before the first day", "5", "1", "4", "30", kId},
        {"Reiwa 2/02/29, leap day", "5", "2", "2", "29", kPass},
        {"Reiwa 2/02/30, no such day", "5", "2", "2", "30", kId},
        {"Meiji 22, before 1890", "3", "22", "12", "31", kId},
        {"Meiji 23/01/01", "3", "23", "1", "1", kPass},
        {"Meiji 45/07/29, last day", "3", "45", "7", "29", kPass},
        {"Meiji 45/07/30", "3", "45", "7", "30", kId},
        {"Taisho 1/07/30, first day", "2", "1", "7", "30", kPass},
        {"Taisho 15/12/25", "2", "15", "12", "25", kId},
        {"Showa 1/12/25, first day", "1", "1", "12", "25", kPass},
        {"Showa 64/01/07, last day", "1", "64", "1", "7", kPass},
        {"Showa 64/01/08", "1", "64", "1", "8", kId},
        {"leading zeros", "05", "01", "05", "01", kPass},
        {"all empty", "", "", "", "", kPass},
        {"unknown era, rest empty", "9", "", "", "", kPass},
        {"unknown era with a year", "9", "5", "", "", kId},
        {"no era code, a full date", "", "31", "4", "30", kId},
        {"era year 0", "4", "0", "4", "1", kId},
        {"empty month reads 0", "4", "5", "", "1", kId},
        {"negative day", "4", "5", "4", "-1", kId},
        {"three-digit month", "4", "5", "100", "1", kId},
        {"era year beyond 9999", "5", "99999", "1", "1", kId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Judge(c.era, c.year, c.month, c.day), c.expected);
    }
}

// Message id 0 makes a date past the end of its era pass.
TEST(CLCAccValidExistDate, WithoutMessageIdAnInvalidDatePasses) {
    EXPECT_EQ(Judge("4", "31", "5", "1", 0), kPass);
}

TEST(CLCAccValidExistDate, DateStringIsTheEraNameAndTwoDigitNumbers) {
    auto report = ParseReport("x,4,31,4,30\nx,9,5\nx,1,-3,1a,7\nx,9\n");
    CLCAccValidExistDate rule(1, kId);
    rule.SetCsvReport(report.get());
    std::string text;
    // The era name comes from the code and the numbers are zero-padded to two digits. Unknown code
    // 9 gives no name and its missing month and day print as 00; "1a" reads as 1 and "-3" keeps
    // its sign; a row holding only an unknown code gives an empty string.
    const std::string expected[] = {Sjis(u"平成31/04/30"), "05/00/00", Sjis(u"昭和-3/01/07"), ""};
    for (int32_t row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        rule.SetRow(row);
        // The same string is reused for every row, and the empty result expected for the last row
        // shows that GetDateString replaces its contents rather than appending.
        rule.GetDateString(text);
        EXPECT_EQ(text, expected[row]);
    }
}

// Both forms fail internally when no report and row have been set.
TEST(CLCAccValidExistDate, WithoutARecordSetTheRuleIsAnInternalFailure) {
    CLCAccValidExistDate rule(1, kId);
    EXPECT_EQ(rule._validate(std::string_view("4")), kInternalFailure);
    EXPECT_EQ(rule._validate(std::u16string_view(u"4")), kInternalFailure);
}

}  // namespace
