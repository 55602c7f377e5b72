/*
 * Tests the rule that reads an era year, month and day from three neighbouring cells and places
 * the date in an era window without any era code. A date in no window returns the message id, or
 * kInternalFailure when that id is 0. A date inside a window that the calendar lacks, such as day
 * 30 of month 2 or month 13, returns HCD6051E whatever the id. All-empty cells pass, while a year
 * with an empty month and day fails.
 */
#include <gtest/gtest.h>

#include "ValidationTestSupport.h"
#include "diagnostics/MessageCatalog.h"
#include "validation/rules/CLCAccValidExistDate2.h"

namespace {

using valtest::ParseReport;

constexpr int32_t kId = msg::HCD6040E;

// Judges the cells (era year, month, day) of one record, the era year in column 2.
RuleResult Judge(const std::string& year, const std::string& month, const std::string& day,
                 int32_t messageId = kId) {
    // The leading "x" puts the era year at column 1, the column the rule is built for, with month
    // and day after it; SetCsvReport and SetRow must come before _validate because the rule reads
    // the other cells of that row.
    auto report = ParseReport("x," + year + "," + month + "," + day + ",end\n");
    CLCAccValidExistDate2 rule(1, messageId);
    rule.SetCsvReport(report.get());
    rule.SetRow(0);
    return rule._validate(std::string_view(report->GetCellValue(0, 1)));
}

// The window depends on month and day as well as the year: era year 1 passes with month 4 day 30
// and with month 5 day 1, yet falls in no window with month 1 day 7.
TEST(CLCAccValidExistDate2, PlacesTheDateInAnEraWindowAndChecksTheCalendar) {
    struct Case {
        const char* name;
        const char* year;
        const char* month;
        const char* day;
        int32_t messageId;
        RuleResult expected;
    };
    const Case cases[] = {
        {"1/04/30 is 1989/04/30", "1", "4", "30", kId, kPass},
        {"1/05/01 is 2019/05/01", "1", "5", "1", kId, kPass},
        {"1/01/07 lies in no window", "1", "1", "7", kId, kId},
        {"2/02/29 is 2020/02/29", "2", "2", "29", kId, kPass},
        {"25/12/31 is 2043/12/31", "25", "12", "31", kId, kPass},
        {"26/01/01 is 2014/01/01", "26", "1", "1", kId, kPass},
        {"32/03/31 is 2020/03/31", "32", "3", "31", kId, kPass},
        {"32/04/01 lies in no window", "32", "4", "1", kId, kId},
        {"no window, no id", "32", "4", "1", 0, kInternalFailure},
        {"2/02/30 does not exist", "2", "2", "30", kId, msg::HCD6051E},
        {"no such day, no id", "2", "2", "30", 0, msg::HCD6051E},
        {"month 13 inside the window", "2", "13", "1", kId, msg::HCD6051E},
        {"all empty", "", "", "", kId, kPass},
        {"year only", "5", "", "", kId, kId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Judge(c.year, c.month, c.day, c.messageId), c.expected);
    }
}

// Without SetCsvReport and SetRow the neighbouring cells cannot be read, so even a plain year
// fails internally.
TEST(CLCAccValidExistDate2, WithoutARecordSetTheRuleIsAnInternalFailure) {
    CLCAccValidExistDate2 rule(1, kId);
    EXPECT_EQ(rule._validate(std::string_view("1")), kInternalFailure);
}

}  // namespace
