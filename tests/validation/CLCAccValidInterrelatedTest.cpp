/*
 * Tests the interrelated-column rules of CLCAccValidInterrelated on in-memory CSV records built
 * from column-to-text maps, in the 198- and 224-column forms. Each case resets the CLCValidResult
 * singleton store and may seed it with column errors for a record. It then fills a
 * MemoryCsvReport, sets the column count on a fresh rules object and calls one validation method
 * or the holder loop. Findings are read from the rules object's deferred list as record number
 * (1-based), column and message id. The store is expected to stay as seeded, except that a cell
 * that is not a number leaves HCD6000E as its only entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "diagnostics/CLCValidResult.h"
#include "diagnostics/MessageCatalog.h"
#include "validation/CLCAccValidInterrelated.h"
#include "validation/MemoryCsvReport.h"

namespace {

using Cells = MemoryCsvReport::Cells;

// A column finding already in the error store for the record under test: column and message id.
struct StoreError {
    // Column in the same numbering as the keys of Cells; the store row is supplied separately by
    // AddStoreErrors.
    int32_t column;
    int32_t messageId;
};

// Expected deferred finding of record 1: column and message id.
struct Expected {
    // The record number is not stored here because Record1 always tags these with record 1.
    int32_t column;
    int32_t messageId;
};

// The base is taken by value, so the shared constants below are never changed. Each override
// replaces or adds one cell, and an override of "" sets the text to empty rather than removing the
// column. For example, Merge(kWithholding, {{21, ""}}) keeps every cell of kWithholding except
// column 21.
Cells Merge(Cells base, const Cells& overrides) {
    for (const auto& [column, text] : overrides) base[column] = text;
    return base;
}

// A withholding record with listed-share transfers whose amounts, taxes and kinds agree.
const Cells kWithholding = {{27, "1"},   {21, "1"},   {76, "91"},   {77, "30"},  {79, "1000"},
                            {81, "400"}, {83, "600"}, {87, "1000"}, {88, "400"}, {89, "600"}};
// The same with dividends of listed shares (and 配当 set), in each form.
const Cells kDividends198 = Merge(kWithholding, {{23, "1"},
                                                 {142, "1000"},
                                                 {159, "1000"},
                                                 {187, "1000"},
                                                 {188, "153"},
                                                 {160, "153"},
                                                 {189, "50"},
                                                 {161, "50"}});
// Columns 215 and 216 only matter in the 224 form, and the tax cells 188 and 160 drop from 153 to
// 100 so that both columns stay within their limits.
const Cells kDividends224 =
    Merge(kDividends198, {{188, "100"}, {160, "100"}, {215, "100"}, {216, "10"}});
// A withholding record whose transfer difference is 1000.
const Cells kTransfer1000 = Merge(
    kWithholding, {{79, "1000"}, {81, "0"}, {83, "1000"}, {87, "1000"}, {88, "0"}, {89, "1000"}});
// A withholding record with a transfer loss of 600.
const Cells kTransferLoss =
    Merge(kWithholding,
          {{79, "400"}, {81, "1000"}, {83, "-600"}, {87, "400"}, {88, "1000"}, {89, "-600"}});

// Deleting the singleton makes the next GetInstance start empty, so errors seeded by an earlier
// case cannot make this case's rules skip columns.
void FreshStore() { CLCValidResult::DeleteInstance(); }

// AddError takes the message id first, then the row and column. Rows are 1-based, so row 1 is the
// record at index 0.
void AddStoreErrors(const std::vector<StoreError>& errors, int32_t row) {
    for (const StoreError& error : errors) {
        CLCValidResult::GetInstance()->AddError(error.messageId, row, error.column);
    }
}

// Order matters: EXPECT_EQ compares whole vectors, so expectations list findings in the order the
// rules defer them.
std::vector<Finding> Record1(const std::vector<Expected>& expected) {
    std::vector<Finding> findings;
    for (const Expected& e : expected) findings.push_back({1, e.column, e.messageId});
    return findings;
}

// True only when the store holds exactly one entry, HCD6000E at row 0 and column 0. In the first
// failure case an error was seeded beforehand and must be gone too.
bool StoreHoldsOnlyUnexpectedError() {
    const auto& entries = CLCValidResult::GetInstance()->Entries();
    return entries.size() == 1 && entries[0].messageId == msg::HCD6000E && entries[0].row == 0 &&
           entries[0].column == 0;
}

// Runs the holder and sum steps of the definition's validation loop over every record: the
// holder count and key and the same-value check only for records without an error in the store.
// Returns the results of ValidateInterRecord.
std::vector<RuleResult> RunHolderLoop(CLCAccValidInterrelated& rules, MemoryCsvReport& report,
                                      uint32_t maxOccurs) {
    std::vector<RuleResult> results;
    CLCValidResult* store = CLCValidResult::GetInstance();
    for (int32_t i = 0; i < report.RecordCount(); ++i) {
        // The key starts empty for every record. For a record with a store error it stays empty,
        // yet it is still passed to ValidateInterColumn1.
        std::string key;
        // Store rows are 1-based, so record index i is checked as row i + 1.
        if (!store->HasErrorInRow(i + 1)) {
            EXPECT_EQ(0, rules.MakeGroupCodeValidateRecordCount(&report, i, key, maxOccurs));
        }
        // The sum rules run for every record, including those with a store error.
        EXPECT_EQ(0, rules.ValidateInterColumn1(&report, i, key));
        if (!store->HasErrorInRow(i + 1)) {
            // Only error-free records contribute a result, so the returned vector can be shorter
            // than the record count.
            results.push_back(rules.ValidateInterRecord(&report, i, key));
        }
    }
    return results;
}

TEST(CLCAccValidInterrelated, CrossColumnRulesReportTheirColumns) {
    struct Case {
        const char* name;
        int32_t columnNum;
        Cells cells;
        std::vector<StoreError> storeErrors;
        std::vector<Expected> expected;
    };
    // Each case is one record at index 0. When a rule reads a column that has a seeded store
    // error, it is skipped and defers nothing, but a seeded HCD6094E on column 21 does not stop
    // the kind rules. In the "listed difference wrong" case, 83 at 500 does not equal 1000 minus
    // 400, so HCD6091E lands on 83.
    const Case cases[] = {
        {"withholding transfers that agree", 198, kWithholding, {}, {}},
        {"dividends that agree, 198 columns", 198, kDividends198, {}, {}},
        {"dividends that agree, 224 columns", 224, kDividends224, {}, {}},
        // Kind of account.
        {"no kind of account",
         198,
         Merge(kWithholding, {{21, ""}}),
         {},
         {{21, msg::HCD6096E}, {21, msg::HCD6100E}}},
        {"an error in a transfer column skips the kind rules",
         198,
         Merge(kWithholding, {{21, ""}}),
         {{78, msg::HCD6034E}},
         {}},
        {"a cell that must stay empty still takes part",
         198,
         Merge(kWithholding, {{21, ""}}),
         {{21, msg::HCD6094E}},
         {{21, msg::HCD6096E}, {21, msg::HCD6100E}}},
        {"dividends without 配当",
         198,
         Merge(kDividends198, {{23, ""}}),
         {},
         {{23, msg::HCD6103E}}},
        // Transfers, withholding account.
        {"保管 without listed consideration",
         198,
         Merge(kWithholding, {{79, ""}, {83, "-400"}}),
         {},
         {{79, msg::HCD6101E}}},
        {"only 信用 with margin amounts",
         198,
         Merge(kWithholding, {{21, ""},
                              {22, "1"},
                              {79, ""},
                              {81, ""},
                              {83, ""},
                              {84, "1000"},
                              {85, "400"},
                              {86, "600"}}),
         {},
         {}},
        {"withholding with nothing filled in",
         198,
         {{27, "1"}, {21, "1"}},
         {},
         {{76, msg::HCD6092E}}},
        {"taxes missing",
         198,
         Merge(kWithholding, {{76, ""}, {77, ""}}),
         {},
         {{76, msg::HCD6098E}, {77, msg::HCD6099E}}},
        {"tax above the consideration",
         198,
         Merge(kWithholding, {{76, "1001"}}),
         {},
         {{76, msg::HCD6112E}, {76, msg::HCD6113E}}},
        {"withheld tax 254 of 1000: 253.15 is exceeded",
         198,
         Merge(kTransfer1000, {{76, "254"}}),
         {},
         {{76, msg::HCD6113E}}},
        {"withheld tax 253 of 1000 is within the ceiling",
         198,
         Merge(kTransfer1000, {{76, "253"}}),
         {},
         {}},
        {"local tax equal to its ceiling 150 fails",
         198,
         Merge(kTransfer1000, {{76, "100"}, {77, "150"}}),
         {},
         {{77, msg::HCD6114E}}},
        {"local tax 149 passes", 198, Merge(kTransfer1000, {{76, "100"}, {77, "149"}}), {}, {}},
        {"taxes on a transfer loss",
         198,
         kTransferLoss,
         {},
         {{76, msg::HCD6126E}, {77, msg::HCD6127E}}},
        {"zero taxes on a transfer loss",
         198,
         Merge(kTransferLoss, {{76, "0"}, {77, "0"}}),
         {},
         {}},
        {"loss with 配当 and no dividend",
         198,
         Merge(kTransferLoss, {{76, "0"}, {77, "0"}, {23, "1"}}),
         {},
         {{142, msg::HCD6097E}}},
        {"listed difference wrong",
         198,
         Merge(kWithholding, {{83, "500"}}),
         {},
         {{83, msg::HCD6091E}}},
        {"listed difference skipped when 81 has an error",
         198,
         Merge(kWithholding, {{83, "500"}}),
         {{81, msg::HCD6034E}},
         {}},
        // Transfers, no withholding.
        {"no withholding and nothing filled in",
         198,
         {},
         {},
         {{76, msg::HCD6093E}, {79, msg::HCD6115E}}},
        {"costs without consideration",
         198,
         {{81, "400"}, {83, "-400"}},
         {},
         {{79, msg::HCD6109E}}},
        {"consideration without costs",
         198,
         {{79, "1000"}, {83, "1000"}},
         {},
         {{81, msg::HCD6109E}}},
        {"margin costs without consideration",
         198,
         {{85, "400"}, {86, "-400"}},
         {},
         {{84, msg::HCD6110E}}},
        // Dividends.
        {"no dividend totals",
         198,
         Merge(kDividends198, {{159, ""}, {187, ""}, {188, "0"}, {160, ""}}),
         {},
         {{159, msg::HCD6104E}}},
        {"difference 0 when the loss exceeds the dividends",
         198,
         Merge(kDividends198, {{142, "100"},
                               {159, "100"},
                               {181, "0"},
                               {186, "300"},
                               {187, "0"},
                               {188, "0"},
                               {160, ""}}),
         {},
         {}},
        {"negative difference when the loss exceeds the dividends",
         198,
         Merge(kDividends198, {{142, "100"},
                               {159, "100"},
                               {181, "0"},
                               {186, "300"},
                               {187, "-200"},
                               {188, "0"},
                               {160, ""}}),
         {},
         {{187, msg::HCD6117E}}},
        {"difference that is not the total",
         198,
         Merge(kDividends198, {{187, "999"}}),
         {},
         {{187, msg::HCD6117E}}},
        {"tax paid missing",
         198,
         Merge(kDividends198, {{189, ""}, {161, ""}}),
         {},
         {{189, msg::HCD6120E}}},
        {"refund that does not add up",
         198,
         Merge(kDividends198, {{190, "5"}}),
         {},
         {{190, msg::HCD6131E}}},
        {"tax above the dividends",
         198,
         Merge(kDividends198, {{188, "1001"}, {160, "1001"}}),
         {},
         {{188, msg::HCD6119E}, {188, msg::HCD6113E}}},
        {"198: withheld tax equal to its ceiling 100 fails",
         198,
         Merge(kDividends198, {{186, "1000"}, {187, "0"}, {188, "100"}, {160, "100"}}),
         {},
         {{188, msg::HCD6113E}}},
        {"198: withheld tax 99 passes",
         198,
         Merge(kDividends198, {{186, "1000"}, {187, "0"}, {188, "99"}, {160, "99"}}),
         {},
         {}},
        {"224: the 198-column ceiling does not apply",
         224,
         Merge(kDividends224, {{186, "1000"}, {187, "0"}, {188, "100"}, {160, "100"}}),
         {},
         {}},
        {"224: deduction above the dividends",
         224,
         Merge(kDividends224, {{215, "1001"}}),
         {},
         {{188, msg::HCD6113E}, {215, msg::HCD6153E}}},
        {"198: the deduction columns are not checked",
         198,
         Merge(kDividends198, {{215, "1001"}}),
         {},
         {}},
        {"224: tax and deductions equal to the ceiling 99 pass",
         224,
         Merge(kDividends224, {{159, "0"}, {187, "0"}, {188, "0"}, {160, "0"}, {215, "99"}}),
         {},
         {{215, msg::HCD6153E}}},
        {"224: tax and deductions of 100 exceed the ceiling 99",
         224,
         Merge(kDividends224, {{159, "0"}, {187, "0"}, {188, "0"}, {160, "0"}, {215, "100"}}),
         {},
         {{188, msg::HCD6113E}, {215, msg::HCD6153E}}},
        {"224: with a loss, tax and deduction above their ceilings",
         224,
         Merge(kDividends224,
               {{186, "1000"}, {187, "0"}, {188, "100"}, {160, "100"}, {215, "300"}}),
         {},
         {{188, msg::HCD6113E}}},
        {"224: with a loss, tax equal to its ceiling 99 passes",
         224,
         Merge(kDividends224, {{186, "1000"}, {187, "0"}, {188, "99"}, {160, "99"}, {215, "300"}}),
         {},
         {}},
        {"224: with a loss, deduction within its ceiling passes",
         224,
         Merge(kDividends224,
               {{186, "1000"}, {187, "0"}, {188, "100"}, {160, "100"}, {215, "250"}}),
         {},
         {}},
        {"224: other dividends without their deductions",
         224,
         Merge(kDividends224, {{181, "500"}, {187, "1500"}}),
         {},
         {{223, msg::HCD6104E}, {224, msg::HCD6104E}}},
        {"224: deducted tax above the deduction",
         224,
         Merge(kDividends224, {{216, "101"}}),
         {},
         {{216, msg::HCD6154E}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore();
        // Seeded errors go on row 1, the store row of the single record, which is what makes the
        // skip cases skip.
        AddStoreErrors(c.storeErrors, 1);
        MemoryCsvReport report;
        report.AddRecord(c.columnNum, c.cells);
        CLCAccValidInterrelated rules;
        rules.SetColumnNum(c.columnNum);

        // Only ValidateInterColumn2 runs here; no holder key or sum step precedes it.
        const RuleResult result = rules.ValidateInterColumn2(&report, 0);

        EXPECT_EQ(FindingsOf(rules.DeferredErrors()), Record1(c.expected));
        // The return value is the message id of the last deferred finding, or 0 when there is
        // none.
        EXPECT_EQ(result, c.expected.empty() ? 0 : c.expected.back().messageId);
        // Findings are deferred: the store holds only what the test put there.
        EXPECT_EQ(CLCValidResult::GetInstance()->Entries().size(), c.storeErrors.size());
    }
}

// One rules object validates three records in turn. Record 2's tax of 253 passes even though
// record 1 failed with 254, and record 3's findings carry number 3, so no per-record state carries
// over.
TEST(CLCAccValidInterrelated, CachesAreEmptiedForEachRecord) {
    FreshStore();
    MemoryCsvReport report;
    report.AddRecord(198, Merge(kTransfer1000, {{76, "254"}}));
    report.AddRecord(198, Merge(kTransfer1000, {{76, "253"}}));
    report.AddRecord(198, Merge(kWithholding, {{21, ""}}));
    CLCAccValidInterrelated rules;
    rules.SetColumnNum(198);
    // Return values are ignored; only the deferred findings are compared.
    for (int32_t i = 0; i < report.RecordCount(); ++i) rules.ValidateInterColumn2(&report, i);

    const std::vector<Finding> expected = {
        {1, 76, msg::HCD6113E}, {3, 21, msg::HCD6096E}, {3, 21, msg::HCD6100E}};
    EXPECT_EQ(FindingsOf(rules.DeferredErrors()), expected);
}

TEST(CLCAccValidInterrelated, AmountThatIsNotANumberIsAnInternalFailure) {
    // "1,000" does not parse as a number, so any rule that reaches column 79 fails.
    const Cells bad = Merge(kWithholding, {{79, "1,000"}});
    {
        SCOPED_TRACE("no column error: the run ends with HCD6000E");
        FreshStore();
        // The seeded error is on column 3, not 79, so the rules still read the bad cell. The call
        // returns 1, and the seeded entry is replaced by the single HCD6000E.
        CLCValidResult::GetInstance()->AddError(msg::HCD6034E, 1, 3);
        MemoryCsvReport report;
        report.AddRecord(198, bad);
        CLCAccValidInterrelated rules;
        rules.SetColumnNum(198);
        EXPECT_EQ(1, rules.ValidateInterColumn2(&report, 0));
        EXPECT_TRUE(StoreHoldsOnlyUnexpectedError());
    }
    {
        SCOPED_TRACE("the column has its own error: the rules on it are skipped");
        FreshStore();
        // With an error on column 79 itself, every rule reading it is skipped. The call returns 0
        // and defers nothing at all.
        CLCValidResult::GetInstance()->AddError(msg::HCD6034E, 1, 79);
        MemoryCsvReport report;
        report.AddRecord(198, bad);
        CLCAccValidInterrelated rules;
        rules.SetColumnNum(198);
        EXPECT_EQ(0, rules.ValidateInterColumn2(&report, 0));
        EXPECT_TRUE(rules.DeferredErrors().Entries().empty());
    }
    {
        SCOPED_TRACE("findings before the failure stay, the rules after it are not checked");
        FreshStore();
        MemoryCsvReport report;
        // No kind of account (two findings), tax withheld on dividends not a number, and a
        // refunded local tax that a later rule would report.
        report.AddRecord(198, Merge(kDividends198, {{21, ""}, {188, "x"}, {191, "7"}}));
        CLCAccValidInterrelated rules;
        rules.SetColumnNum(198);
        // Column 188 cannot be parsed after the two column-21 findings were deferred. Those
        // findings remain, while the finding expected from column 191 is never produced.
        EXPECT_EQ(1, rules.ValidateInterColumn2(&report, 0));
        EXPECT_TRUE(StoreHoldsOnlyUnexpectedError());
        EXPECT_EQ(FindingsOf(rules.DeferredErrors()),
                  Record1({{21, msg::HCD6096E}, {21, msg::HCD6100E}}));
    }
    {
        SCOPED_TRACE("sum rules");
        FreshStore();
        MemoryCsvReport report;
        report.AddRecord(198, bad);
        CLCAccValidInterrelated rules;
        rules.SetColumnNum(198);
        // The sum rules fail in the same way, returning 1 even with an empty holder key.
        EXPECT_EQ(1, rules.ValidateInterColumn1(&report, 0, ""));
        EXPECT_TRUE(StoreHoldsOnlyUnexpectedError());
    }
    {
        SCOPED_TRACE("holder totals");
        FreshStore();
        MemoryCsvReport report;
        report.AddRecord(198, kWithholding);
        report.AddRecord(198, Merge(kWithholding, {{87, "x"}}));
        CLCAccValidInterrelated rules;
        rules.SetColumnNum(198);
        // Both records share the key "K". The first passes, and the second fails with 1 once its
        // column 87 text "x" is read.
        EXPECT_EQ(0, rules.ValidateInterRecord(&report, 0, "K"));
        EXPECT_EQ(1, rules.ValidateInterRecord(&report, 1, "K"));
        EXPECT_TRUE(StoreHoldsOnlyUnexpectedError());
    }
}

// The sum checks defer warnings at the total column and still return 0. In the dividend cases, 1 +
// 2 + 3 + 4 + 5 = 15 matches column 159, while 14 gives HCD6089W there. In the term cases, column
// 84 at 50 counts toward 87's total: without an error the terms give 1050 against 87's 1000, which
// warns, while an error on 84 (even HCD6094E) leaves it out and 1000 matches.
TEST(CLCAccValidInterrelated, SumRulesWarnAtTheTotalColumn) {
    struct Case {
        const char* name;
        int32_t columnNum;
        Cells cells;
        std::vector<StoreError> storeErrors;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"empty amounts add up", 198, {}, {}, {}},
        {"listed total differs",
         198,
         {{79, "1000"}, {87, "900"}, {89, "900"}},
         {},
         {{87, msg::HCD6089W}}},
        {"dividend total adds up",
         198,
         {{142, "1"}, {145, "2"}, {148, "3"}, {151, "4"}, {155, "5"}, {159, "15"}},
         {},
         {}},
        {"dividend total differs",
         198,
         {{142, "1"}, {145, "2"}, {148, "3"}, {151, "4"}, {155, "5"}, {159, "14"}},
         {},
         {{159, msg::HCD6089W}}},
        {"difference total differs",
         198,
         {{87, "1000"}, {79, "1000"}, {88, "400"}, {81, "400"}, {89, "500"}},
         {},
         {{89, msg::HCD6089W}}},
        {"a term with an error is left out",
         198,
         {{79, "1000"}, {84, "50"}, {87, "1000"}, {89, "1000"}},
         {{84, msg::HCD6034E}},
         {}},
        {"a term whose only error is HCD6094E is left out too",
         198,
         {{79, "1000"}, {84, "50"}, {87, "1000"}, {89, "1000"}},
         {{84, msg::HCD6094E}},
         {}},
        {"the same term without an error counts",
         198,
         {{79, "1000"}, {84, "50"}, {87, "1000"}, {89, "1000"}},
         {},
         {{87, msg::HCD6089W}}},
        {"a total with an error is skipped; as a first term the next keeps its sign",
         198,
         {{79, "1000"}, {87, "x"}, {88, "400"}, {81, "400"}, {89, "-400"}},
         {{87, msg::HCD6034E}},
         {}},
        {"rows of the longer form", 224, {{207, "5"}}, {}, {{215, msg::HCD6089W}}},
        {"the 198-column form has no such rows", 198, {{207, "5"}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore();
        AddStoreErrors(c.storeErrors, 1);
        MemoryCsvReport report;
        report.AddRecord(c.columnNum, c.cells);
        CLCAccValidInterrelated rules;
        rules.SetColumnNum(c.columnNum);

        // Warnings never change the return value, so 0 is expected in every case.
        EXPECT_EQ(0, rules.ValidateInterColumn1(&report, 0, ""));
        EXPECT_EQ(FindingsOf(rules.DeferredErrors()), Record1(c.expected));
    }
}

// The key is column 15's text followed by the leading numbers of columns 17 to 20 and 24 to 26,
// each read as an integer. Empty columns give 0 and leading zeros are dropped. For example, ACC
// with 1 and 23 gives ACC + 1 + 23 + 00000. The numbers are joined without a separator, so "1"
// then "23" and "12" then "3" give the same key.
TEST(CLCAccValidInterrelated, HolderKeyJoinsColumn15AndLeadingNumbers) {
    struct Case {
        const char* name;
        Cells cells;
        const char* key;
    };
    const Case cases[] = {
        {"empty columns read as 0", {{15, "ACC"}}, "ACC0000000"},
        {"leading zeros dropped", {{15, "ACC"}, {17, "05"}}, "ACC5000000"},
        {"1 then 23", {{15, "ACC"}, {17, "1"}, {18, "23"}}, "ACC12300000"},
        {"12 then 3", {{15, "ACC"}, {17, "12"}, {18, "3"}}, "ACC12300000"},
        {"digits up to the first other character", {{15, "X"}, {19, "7a9"}}, "X0070000"},
        {"negative value, last column", {{15, "X"}, {26, "-3"}}, "X000000-3"},
        {"columns 21 to 23 are not part of it", {{15, "X"}, {21, "9"}, {24, "4"}}, "X0000400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore();
        MemoryCsvReport report;
        report.AddRecord(198, c.cells);
        CLCAccValidInterrelated rules;
        rules.SetColumnNum(198);
        // Preset to "stale" to show that the call replaces the key instead of appending to it.
        std::string key = "stale";
        EXPECT_EQ(0, rules.MakeGroupCodeValidateRecordCount(&report, 0, key, 50));
        EXPECT_EQ(key, c.key);
    }
}

// A non-withholding holder record whose sums agree.
const Cells kHolder = {{15, "ACC1"}, {17, "1"},    {79, "1000"}, {81, "400"},
                       {83, "600"},  {87, "1000"}, {88, "400"},  {89, "600"}};

// Five records share one holder key and a sixth has another. Record 2 carries a store error, so
// RunHolderLoop neither counts nor warns it. With maxOccurs 2, records 1 and 3 fill the count, and
// records 4 and 5 each get HCD6122W at column 0. The other holder's single record stays within the
// limit.
TEST(CLCAccValidInterrelated, RecordsBeyondMaxOccursGetAWarning) {
    FreshStore();
    MemoryCsvReport report;
    for (int i = 0; i < 5; ++i) report.AddRecord(198, kHolder);
    report.AddRecord(198, Merge(kHolder, {{17, "2"}}));  // another holder
    // Record 2 has a column error: it is neither counted nor warned.
    CLCValidResult::GetInstance()->AddError(msg::HCD6034E, 2, 3);
    CLCAccValidInterrelated rules;
    rules.SetColumnNum(198);

    RunHolderLoop(rules, report, 2);

    const std::vector<Finding> expected = {{4, 0, msg::HCD6122W}, {5, 0, msg::HCD6122W}};
    EXPECT_EQ(FindingsOf(rules.DeferredErrors()), expected);
    // HCD6122W is deferred as a warning, so the deferred list reports no error.
    EXPECT_FALSE(rules.DeferredErrors().HasError());
}

// The second record differs from the first in column 76 (5 against empty) and column 89 (601
// against 600). The third differs only by "0" against an empty cell, which compares as equal, so
// it is never reported. It is compared with the holder's first record, not with the differing
// second one.
TEST(CLCAccValidInterrelated, HolderTotalsDifferByForm) {
    const Cells second = Merge(kHolder, {{76, "5"}, {89, "601"}});
    const Cells third = Merge(kHolder, {{142, "0"}});  // "0" equals the first record's empty cell
    {
        SCOPED_TRACE("198 columns: totals only, as warnings");
        FreshStore();
        MemoryCsvReport report;
        for (const Cells& cells : {kHolder, second, third}) report.AddRecord(198, cells);
        CLCAccValidInterrelated rules;
        rules.SetColumnNum(198);

        // In the 198 form only the total column 89 is compared, as HCD6090W. Column 76 is ignored,
        // and every result stays 0.
        EXPECT_EQ(RunHolderLoop(rules, report, 50), (std::vector<RuleResult>{0, 0, 0}));
        const std::vector<Finding> expected = {{2, 89, msg::HCD6090W}};
        EXPECT_EQ(FindingsOf(rules.DeferredErrors()), expected);
    }
    {
        SCOPED_TRACE("224 columns: all amounts, as errors");
        FreshStore();
        MemoryCsvReport report;
        for (const Cells& cells : {kHolder, second, third}) report.AddRecord(224, cells);
        CLCAccValidInterrelated rules;
        rules.SetColumnNum(224);

        // In the 224 form every amount is compared. Columns 76 and 89 each get HCD6151E, and
        // ValidateInterRecord returns that id for record 2 only.
        EXPECT_EQ(RunHolderLoop(rules, report, 50), (std::vector<RuleResult>{0, msg::HCD6151E, 0}));
        const std::vector<Finding> expected = {{2, 76, msg::HCD6151E}, {2, 89, msg::HCD6151E}};
        EXPECT_EQ(FindingsOf(rules.DeferredErrors()), expected);
    }
}

TEST(CLCAccValidInterrelated, SumsAreCheckedOnTheFirstErrorFreeRecordOfAHolder) {
    FreshStore();
    // Column 87 at 900 against consideration 1000 breaks the listed total. Column 89 at 500 is
    // unchanged by the merge.
    const Cells badSum = Merge(kHolder, {{87, "900"}, {89, "500"}});
    MemoryCsvReport report;
    report.AddRecord(198, badSum);   // has a column error: summed, not stored
    report.AddRecord(198, badSum);   // first error-free record: summed and stored
    report.AddRecord(198, badSum);   // same holder: not summed, equal to record 2
    report.AddRecord(198, kHolder);  // not summed, compared with record 2
    CLCValidResult::GetInstance()->AddError(msg::HCD6034E, 1, 3);
    CLCAccValidInterrelated rules;
    rules.SetColumnNum(198);

    // Record 1 has an empty key and is summed, so it warns at 87. Record 2 is the first error-free
    // record of ACC1, so it is summed and kept as the holder's reference. Record 3 repeats the
    // key, so it is not summed and matches the reference. Record 4 holds kHolder's 1000 and 600
    // against the reference's 900 and 500, so it gets HCD6090W at 87 and 89.
    RunHolderLoop(rules, report, 50);

    const std::vector<Finding> expected = {{1, 87, msg::HCD6089W},
                                           {2, 87, msg::HCD6089W},
                                           {4, 87, msg::HCD6090W},
                                           {4, 89, msg::HCD6090W}};
    EXPECT_EQ(FindingsOf(rules.DeferredErrors()), expected);
}

}  // namespace
