/*
 * Tests the rules that relate cells within a certificate record and across the records of a group.
 * ValidateInterRecord groups records by the code in column 2. It reports each record past the
 * limit with HCD6136E, and each group-constant column that differs from the group's first counted
 * record with HCD6137E. ValidateInterColumn1 checks the from and to year-months, and
 * ValidateInterColumn2 and 3 check flags against the columns they govern once Column1 has run.
 * Each finding is also kept in DeferredErrors as row, column and message id, with rows counted
 * from 1, while the shared CLCValidResult store supplies earlier errors that make the rules skip
 * records or checks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/CLCValidResult.h"
#include "diagnostics/MessageCatalog.h"
#include "validation/CLCAccValidInterrelatedCob.h"
#include "validation/MemoryCsvReport.h"

namespace {

using Cells = MemoryCsvReport::Cells;

// Every record is built with 48 cells, enough for column 45, the highest one used here.
constexpr int32_t kColumns = 48;

// A certificate record of group G1 from 令和 2 January to 令和 3 January, without joint debtors or
// prepaid rent.
const Cells kCertificate = {{1, "001"}, {2, "G1"}, {3, "D1"}, {4, "A"},  {12, "5"},
                            {13, "2"},  {14, "1"}, {15, "5"}, {16, "3"}, {17, "1"}};

// The store is a single shared instance; deleting it lets the next GetInstance start empty, so
// errors added by one case or test cannot make later records skip.
void FreshStore() { CLCValidResult::DeleteInstance(); }

// Runs the grouping rule over every record as the loader does: only for records without an error
// in the store. Returns the result of each record (0 for a skipped one).
std::vector<RuleResult> RunGrouping(CLCAccValidInterrelatedCob& rules, MemoryCsvReport& report,
                                    int32_t limit) {
    std::vector<RuleResult> results;
    for (int32_t i = 0; i < report.RecordCount(); ++i) {
        // The store counts rows from 1 while the rule takes 0-based record indexes, hence i + 1.
        const bool clean = !CLCValidResult::GetInstance()->HasErrorInRow(i + 1);
        results.push_back(clean ? rules.ValidateInterRecord(&report, i, limit) : 0);
    }
    return results;
}

// With limit 10, G1 records 1 to 10 pass and records 11 and 12 (indexes 10 and 11) are reported at
// column 0; the G2 record is counted in its own group and passes.
TEST(CLCAccValidInterrelatedCob, RecordsBeyondTheLimitOfAGroupAreReported) {
    FreshStore();
    MemoryCsvReport report;
    for (int i = 0; i < 12; ++i) report.AddRecord(kColumns, kCertificate);
    report.AddRecord(kColumns, kCertificate, {{2, "G2"}});
    CLCAccValidInterrelatedCob rules;

    const std::vector<RuleResult> results = RunGrouping(rules, report, 10);

    std::vector<RuleResult> expectedResults(13, 0);
    expectedResults[10] = expectedResults[11] = msg::HCD6136E;
    EXPECT_EQ(results, expectedResults);
    const std::vector<Finding> expected = {{11, 0, msg::HCD6136E}, {12, 0, msg::HCD6136E}};
    EXPECT_EQ(FindingsOf(rules.DeferredErrors()), expected);
}

TEST(CLCAccValidInterrelatedCob, GroupConstantColumnsMustAgree) {
    {
        SCOPED_TRACE("columns 4 and 45 differ");
        FreshStore();
        MemoryCsvReport report;
        report.AddRecord(kColumns, kCertificate);
        // Columns 4 and 45 are compared with the group's first record, and each gives its own
        // finding; column 5 also differs but is not a compared column.
        report.AddRecord(kColumns, kCertificate, {{4, "B"}, {45, "x"}, {5, "other"}});
        CLCAccValidInterrelatedCob rules;

        EXPECT_EQ(RunGrouping(rules, report, 10), (std::vector<RuleResult>{0, msg::HCD6137E}));
        const std::vector<Finding> expected = {{2, 4, msg::HCD6137E}, {2, 45, msg::HCD6137E}};
        EXPECT_EQ(FindingsOf(rules.DeferredErrors()), expected);
    }
    {
        SCOPED_TRACE("over the limit and different: the difference is the result");
        FreshStore();
        MemoryCsvReport report;
        report.AddRecord(kColumns, kCertificate);
        report.AddRecord(kColumns, kCertificate, {{3, "D2"}});
        CLCAccValidInterrelatedCob rules;

        // With limit 1 the second record is both over the limit and different in column 3, so both
        // findings are kept, the over-limit one first, and HCD6137E is the result returned.
        EXPECT_EQ(RunGrouping(rules, report, 1), (std::vector<RuleResult>{0, msg::HCD6137E}));
        const std::vector<Finding> expected = {{2, 0, msg::HCD6136E}, {2, 3, msg::HCD6137E}};
        EXPECT_EQ(FindingsOf(rules.DeferredErrors()), expected);
    }
    {
        SCOPED_TRACE("an empty grouping code is in no group");
        FreshStore();
        MemoryCsvReport report;
        report.AddRecord(kColumns, kCertificate, {{2, ""}});
        report.AddRecord(kColumns, kCertificate, {{2, ""}, {4, "B"}});
        CLCAccValidInterrelatedCob rules;

        // A record with an empty code neither counts toward the limit nor is compared, even with
        // limit 1 and a differing column 4.
        EXPECT_EQ(RunGrouping(rules, report, 1), (std::vector<RuleResult>{0, 0}));
        EXPECT_TRUE(rules.DeferredErrors().Entries().empty());
    }
    {
        SCOPED_TRACE("a record with an error neither counts nor fixes the values");
        FreshStore();
        MemoryCsvReport report;
        report.AddRecord(kColumns, kCertificate, {{4, "X"}});
        report.AddRecord(kColumns, kCertificate);
        report.AddRecord(kColumns, kCertificate);
        // Row 1 has a stored error, so RunGrouping skips it. Record 2 becomes the first of G1 and
        // fixes column 4 as "A"; record 3 agrees with it but is the second record under limit 1.
        CLCValidResult::GetInstance()->AddError(msg::HCD6034E, 1, 7);
        CLCAccValidInterrelatedCob rules;

        RunGrouping(rules, report, 1);
        const std::vector<Finding> expected = {{3, 0, msg::HCD6136E}};
        EXPECT_EQ(FindingsOf(rules.DeferredErrors()), expected);
    }
}

// Columns 12 to 14 hold the from era code, year and month, and columns 15 to 17 the to ones, and
// only era codes 4 and 5 are served. A year-month outside its era's span, or empty, gives HCD6052E
// at column 12 or 15, while a month above 12 inside a span passes. The order check, HCD6053E at
// column 12 for equal or reversed year-months, runs only when both year-months exist. A stored
// error at column 13 skips the from check but leaves the to check running.
TEST(CLCAccValidInterrelatedCob, YearMonthsMustBeRealAndInOrder) {
    struct Case {
        const char* name;
        Cells yearMonths;  // columns 12 to 17 over the base record
        std::vector<int32_t> storeErrorColumns;
        std::vector<Finding> expected;
        RuleResult result;
    };
    // Builds the six year-month cells, which override those of kCertificate.
    const auto ym = [](const char* a, const char* b, const char* c, const char* d, const char* e,
                       const char* f) {
        return Cells{{12, a}, {13, b}, {14, c}, {15, d}, {16, e}, {17, f}};
    };
    const Case cases[] = {
        {"平成 31 April to 令和 2 January", ym("4", "31", "4", "5", "2", "1"), {}, {}, 0},
        {"平成 30 December to 令和 2 January", ym("4", "30", "12", "5", "2", "1"), {}, {}, 0},
        {"平成 31 May does not exist",
         ym("4", "31", "5", "5", "2", "1"),
         {},
         {{1, 12, msg::HCD6052E}},
         msg::HCD6052E},
        {"令和 1 April does not exist",
         ym("5", "1", "4", "5", "2", "1"),
         {},
         {{1, 12, msg::HCD6052E}},
         msg::HCD6052E},
        {"era 3 is not served",
         ym("3", "10", "1", "5", "2", "1"),
         {},
         {{1, 12, msg::HCD6052E}},
         msg::HCD6052E},
        {"to year-month that does not exist",
         ym("5", "2", "1", "5", "100", "1"),
         {},
         {{1, 15, msg::HCD6052E}},
         msg::HCD6052E},
        {"a month beyond 12 inside a span passes", ym("5", "2", "13", "5", "3", "1"), {}, {}, 0},
        {"equal from and to",
         ym("5", "2", "3", "5", "2", "3"),
         {},
         {{1, 12, msg::HCD6053E}},
         msg::HCD6053E},
        {"from after to",
         ym("5", "3", "1", "4", "30", "1"),
         {},
         {{1, 12, msg::HCD6053E}},
         msg::HCD6053E},
        {"no order check when from does not exist",
         ym("4", "31", "5", "4", "30", "1"),
         {},
         {{1, 12, msg::HCD6052E}},
         msg::HCD6052E},
        {"empty year-months",
         ym("", "", "", "", "", ""),
         {},
         {{1, 12, msg::HCD6052E}, {1, 15, msg::HCD6052E}},
         msg::HCD6052E},
        {"an error in column 13 skips from, not to",
         ym("9", "9", "9", "5", "1", "4"),
         {13},
         {{1, 15, msg::HCD6052E}},
         msg::HCD6052E},
        {"an error elsewhere does not skip",
         ym("9", "9", "9", "5", "2", "1"),
         {5},
         {{1, 12, msg::HCD6052E}},
         msg::HCD6052E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore();
        for (int32_t column : c.storeErrorColumns) {
            // Row 1 is the only record, index 0 in the report.
            CLCValidResult::GetInstance()->AddError(msg::HCD6034E, 1, column);
        }
        MemoryCsvReport report;
        report.AddRecord(kColumns, kCertificate, c.yearMonths);
        CLCAccValidInterrelatedCob rules;

        // Only one result comes back even when two findings are kept, as with empty year-months,
        // so the result and the deferred list are both checked.
        EXPECT_EQ(rules.ValidateInterColumn1(&report, 0), c.result);
        EXPECT_EQ(FindingsOf(rules.DeferredErrors()), c.expected);
    }
}

// Column 21 flags joint debtors: "1" passes with a name in column 26 and gives HCD6140E with none,
// while 0 or empty with a name in column 24 gives HCD6145E. Column 30 flags prepaid rent: "1"
// needs an amount in column 31 or gives HCD6142E, and an amount under any other flag, "2"
// included, gives HCD6147E. A stored error at column 22 or 31 skips the matching rule, but one at
// column 5 does not.
TEST(CLCAccValidInterrelatedCob, FlagsMustMatchTheColumnsTheyGovern) {
    struct Case {
        const char* name;
        Cells cells;
        std::vector<int32_t> storeErrorColumns;
        std::vector<Finding> expected;
    };
    const Case cases[] = {
        {"no flags, nothing set", {}, {}, {}},
        {"joint debtors flagged and named", {{21, "1"}, {26, "X"}}, {}, {}},
        {"joint debtors flagged, none named", {{21, "1"}}, {}, {{1, 21, msg::HCD6140E}}},
        {"flag 0 with a joint debtor", {{21, "0"}, {24, "X"}}, {}, {{1, 21, msg::HCD6145E}}},
        {"empty flag with a joint debtor", {{24, "X"}}, {}, {{1, 21, msg::HCD6145E}}},
        {"an error in column 22 skips the joint-debtor rule", {{21, "1"}}, {22}, {}},
        {"an error elsewhere does not", {{21, "1"}}, {5}, {{1, 21, msg::HCD6140E}}},
        {"prepaid rent flagged, no amount", {{30, "1"}}, {}, {{1, 30, msg::HCD6142E}}},
        {"amount without the flag", {{31, "100"}}, {}, {{1, 30, msg::HCD6147E}}},
        {"flag 2 counts as no", {{30, "2"}, {31, "100"}}, {}, {{1, 30, msg::HCD6147E}}},
        {"prepaid rent flagged with an amount", {{30, "1"}, {31, "100"}}, {}, {}},
        {"an error in column 31 skips the prepaid-rent rule", {{30, "1"}}, {31}, {}},
        {"both rules",
         {{21, "1"}, {30, "1"}},
         {},
         {{1, 21, msg::HCD6140E}, {1, 30, msg::HCD6142E}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore();
        for (int32_t column : c.storeErrorColumns) {
            CLCValidResult::GetInstance()->AddError(msg::HCD6034E, 1, column);
        }
        MemoryCsvReport report;
        report.AddRecord(kColumns, kCertificate, c.cells);
        CLCAccValidInterrelatedCob rules;

        // The flag rules use the error columns that the year-month rules took for the record.
        EXPECT_EQ(0, rules.ValidateInterColumn1(&report, 0));
        // Both flag rules run whatever the other found, so one record can carry a finding from
        // each.
        const RuleResult jointDebtors = rules.ValidateInterColumn2(&report, 0);
        const RuleResult prepaidRent = rules.ValidateInterColumn3(&report, 0);

        const std::vector<Finding> findings = FindingsOf(rules.DeferredErrors());
        EXPECT_EQ(findings, c.expected);
        for (const Finding& f : findings) {
            // A finding at column 21 must equal what ValidateInterColumn2 returned, and any other
            // what ValidateInterColumn3 returned.
            EXPECT_EQ(f.column == 21 ? jointDebtors : prepaidRent, f.messageId);
        }
        // A rule that adds no finding returns 0.
        if (findings.empty()) {
            EXPECT_EQ(jointDebtors, 0);
            EXPECT_EQ(prepaidRent, 0);
        }
    }
}

// AnError and NoError test the error columns that ValidateInterColumn1 took from the store for the
// row, so that call must come first.
TEST(CLCAccValidInterrelatedCob, ErrorColumnsMatchWholeNumbers) {
    FreshStore();
    CLCValidResult::GetInstance()->AddError(msg::HCD6034E, 1, 130);
    CLCValidResult::GetInstance()->AddError(msg::HCD6034E, 1, 21);
    MemoryCsvReport report;
    report.AddRecord(kColumns, kCertificate);
    CLCAccValidInterrelatedCob rules;
    rules.ValidateInterColumn1(&report, 0);

    EXPECT_TRUE(rules.AnError(21));
    EXPECT_TRUE(rules.NoError(13));  // "13" occurs inside ",130," only
    EXPECT_TRUE(rules.NoError(1));
    // The list form is true when any listed column has an error, read up to the -1 end mark.
    EXPECT_TRUE(rules.AnError({12, 21, -1}));
    EXPECT_FALSE(rules.AnError({12, -1, 21}));  // the list ends at -1
}

}  // namespace
