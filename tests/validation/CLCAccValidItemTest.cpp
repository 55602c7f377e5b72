/*
 * Checks how CLCAccValidItem::CreateItem picks a class for each keyword, and how an item validates
 * in two forms: Validate on an argument value with a row and column the caller gives, and
 * ValidateCsv on a record of a parsed report. Each case calls ResetStore first and then compares
 * StoreFindings with the exact findings expected, so nothing carries over from one case to the
 * next. Conditions are attached with AddOuterItem. The rule is checked only when every condition
 * passes, and a condition that cannot be judged ends the whole check with kInternalFailure.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ValidationTestSupport.h"
#include "diagnostics/MessageCatalog.h"
#include "validation/CLCAccValidItem.h"
#include "validation/rules/CLCAccValidCharSet.h"
#include "validation/rules/CLCAccValidContain.h"
#include "validation/rules/CLCAccValidExist.h"
#include "validation/rules/CLCAccValidExistDate.h"
#include "validation/rules/CLCAccValidExistDate2.h"
#include "validation/rules/CLCAccValidExistpath.h"
#include "validation/rules/CLCAccValidExtension.h"
#include "validation/rules/CLCAccValidFormat.h"
#include "validation/rules/CLCAccValidLength.h"
#include "validation/rules/CLCAccValidNotEqualAsNumber.h"
#include "validation/rules/CLCAccValidNotExist.h"
#include "validation/rules/CLCAccValidNotExistOrZero.h"
#include "validation/rules/CLCAccValidRange.h"
#include "validation/rules/CLCAccValidTvnstring.h"

namespace {

using support::Finding;
using support::StoreFindings;
using valtest::ParseReport;
using valtest::ResetStore;

// After any internal failure the store holds only this finding: row 0, column 0, HCD6000E. Tests
// compare the whole store with it, so any leftover finding also makes them fail.
const std::vector<Finding> kUnexpected = {{0, 0, msg::HCD6000E}};

// Builds an item through CreateItem with the message id moved ahead of the value, min and max
// texts, so those three can default to empty.
std::unique_ptr<CLCAccValidItem> Create(std::u16string_view keyword, int32_t column,
                                        int32_t messageId, std::u16string_view value = u"",
                                        std::u16string_view min = u"",
                                        std::u16string_view max = u"") {
    return CLCAccValidItem::CreateItem(keyword, column, value, min, max, messageId);
}

template <typename Rule>
bool Is(const CLCAccValidItem* item) {
    // True when the item's dynamic type is Rule or a class derived from it.
    return dynamic_cast<const Rule*>(item) != nullptr;
}

TEST(CLCAccValidItem, CreateItemBuildsTheClassOfEachKeyword) {
    struct Case {
        const char16_t* keyword;
        std::function<bool(const CLCAccValidItem*)> isClass;
    };
    // Each keyword builds exactly one class. The keywords are case-sensitive: "Exist" is rejected
    // in the test that follows.
    const Case cases[] = {
        {u"exist", Is<CLCAccValidExist>},
        {u"extension", Is<CLCAccValidExtension>},
        {u"existPath", Is<CLCAccValidExistpath>},
        {u"length", Is<CLCAccValidLength>},
        {u"contain", Is<CLCAccValidContain>},
        {u"charSet", Is<CLCAccValidCharSet>},
        {u"format", Is<CLCAccValidFormat>},
        {u"range", Is<CLCAccValidRange>},
        {u"tvnString", Is<CLCAccValidTvnstring>},
        {u"existDate", Is<CLCAccValidExistDate>},
        {u"existDate2", Is<CLCAccValidExistDate2>},
        {u"notExist", Is<CLCAccValidNotExist>},
        {u"notExistOrZero", Is<CLCAccValidNotExistOrZero>},
        {u"notEqualAsNumber", Is<CLCAccValidNotEqualAsNumber>},
    };
    ResetStore();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        auto item = Create(cases[i].keyword, 7, msg::HCD6040E);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(cases[i].isClass(item.get()));
        EXPECT_EQ(item->GetColumn(), 7);
        // Items built by Create are not bound to any report.
        EXPECT_EQ(item->GetCsvReport(), nullptr);
    }
    EXPECT_TRUE(StoreFindings().empty());
    EXPECT_EQ(Create(u"exist", 7, msg::HCD6040E)->GetMessageId(), msg::HCD6040E);
    // The extension class drops the message id it is given and reports 0.
    EXPECT_EQ(Create(u"extension", -1, msg::HCD6040E)->GetMessageId(), 0) << "id ignored";
}

TEST(CLCAccValidItem, UnknownKeywordGivesNullAndTheInternalError) {
    // A different case, the empty keyword, a near miss and an unrelated word are all unknown. Each
    // gives null and leaves exactly the HCD6000E finding.
    for (const char16_t* keyword : {u"Exist", u"", u"exists", u"valid"}) {
        ResetStore();
        EXPECT_EQ(Create(keyword, 0, 0), nullptr);
        EXPECT_EQ(StoreFindings(), kUnexpected);
    }
}

TEST(CLCAccValidItem, RuleOnAPathItsClassDoesNotServeIsAnInternalFailure) {
    auto report = ParseReport("a,/tmp/x.csv\n");
    // These classes reject the argument form Validate.
    for (const char16_t* keyword : {u"format", u"range", u"existDate", u"existDate2",
                                    u"notExistOrZero", u"notEqualAsNumber"}) {
        ResetStore();
        // This finding is added before the call and must be gone afterwards, so the internal
        // failure clears the store before it records HCD6000E.
        CLCValidResult::GetInstance()->AddError(msg::HCD6040E, 5, 5);
        auto item = Create(keyword, -1, msg::HCD6040E, u"0", u"0", u"9");
        EXPECT_EQ(item->Validate(u"1", 99999, 3), kInternalFailure);
        EXPECT_EQ(StoreFindings(), kUnexpected) << "store reset to HCD6000E only";
    }
    // These classes reject the cell form ValidateCsv, even with a real report.
    for (const char16_t* keyword : {u"existPath", u"extension"}) {
        ResetStore();
        auto item = Create(keyword, 1, msg::HCD6040E, u"file");
        EXPECT_EQ(item->ValidateCsv(report.get(), 0), kInternalFailure);
        EXPECT_EQ(StoreFindings(), kUnexpected);
    }
}

TEST(CLCAccValidItem, CellFindingsAreRecordedOneBased) {
    // The report has three records: "a,,c", then "d,e" with only two cells, then "f,,0". Columns
    // and records are zero-based here, and findings store both plus one, so record 0, column 1 is
    // recorded as {1, 2}.
    auto report = ParseReport("a,,c\nd,e\nf,,0\n");
    struct Case {
        const char* name;
        const char16_t* keyword;
        int32_t column;
        int32_t record;
        RuleResult expected;
        std::vector<Finding> findings;
    };
    // A column the record lacks (record 1 has no cell 2) passes, and so does a negative column.
    // For the warning case, record 2, cell 2 holds "0": the HCD6132W warning is recorded at {3,
    // 3}, yet the result is kPass.
    const Case cases[] = {
        {"error", u"exist", 1, 0, msg::HCD6040E, {{1, 2, msg::HCD6040E}}},
        {"pass", u"exist", 1, 1, kPass, {}},
        {"record shorter than the column", u"exist", 2, 1, kPass, {}},
        {"negative column", u"exist", -1, 0, kPass, {}},
        {"warning is recorded and passes", u"notExistOrZero", 2, 2, kPass, {{3, 3, msg::HCD6132W}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStore();
        auto item = Create(c.keyword, c.column, msg::HCD6040E);
        EXPECT_EQ(item->ValidateCsv(report.get(), c.record), c.expected);
        EXPECT_EQ(StoreFindings(), c.findings);
    }
    ResetStore();
    // Without a report the cell form cannot run, so it is an internal failure.
    EXPECT_EQ(Create(u"exist", 0, msg::HCD6040E)->ValidateCsv(nullptr, 0), kInternalFailure);
    EXPECT_EQ(StoreFindings(), kUnexpected);
}

TEST(CLCAccValidItem, ArgumentFindingsAreRecordedWhereTheCallerSays) {
    ResetStore();
    auto item = Create(u"exist", -1, msg::HCD6073E);
    // In the argument form the row and column are stored as given, with no plus one: the empty
    // value fails at {99999, 3}, and "1.0" passes and adds nothing.
    EXPECT_EQ(item->Validate(u"", 99999, 3), msg::HCD6073E);
    EXPECT_EQ(item->Validate(u"1.0", 99999, 3), kPass);
    EXPECT_EQ(StoreFindings(), (std::vector<Finding>{{99999, 3, msg::HCD6073E}}));
}

// "exist" on column 2 that applies only where column 3 holds 1 or 3.
std::unique_ptr<CLCAccValidItem> ExistWhenOneOrThree(int32_t conditionId,
                                                     int32_t conditionColumn = 2) {
    // The rule checks cell 1 and the condition checks cell 2 by default. The contain value lists
    // the accepted texts, separated by a blank.
    auto rule = Create(u"exist", 1, msg::HCD6040E);
    rule->AddOuterItem(Create(u"contain", conditionColumn, conditionId, u"1 3"));
    return rule;
}

TEST(CLCAccValidItem, ConditionsDecideWhetherTheRuleApplies) {
    // In record 4 the condition cell is empty and contain accepts that, so exist on the empty cell
    // 1 still fails.
    auto report = ParseReport("a,,1\na,,2\na,,3\na,x,1\na,,\n");
    struct Case {
        const char* name;
        int32_t record;
        RuleResult expected;
    };
    const Case cases[] = {
        {"condition met, value missing", 0, msg::HCD6040E},
        {"condition not met", 1, kPass},
        {"condition met by 3", 2, msg::HCD6040E},
        {"condition met, value present", 3, kPass},
        {"empty condition cell passes contain", 4, msg::HCD6040E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStore();
        auto rule = ExistWhenOneOrThree(msg::HCD6041E);
        EXPECT_EQ(rule->ValidateCsv(report.get(), c.record), c.expected);
        // Each failure is recorded at the record plus one and at column 2, which is cell 1 plus
        // one.
        const std::vector<Finding> expected =
            c.expected == kPass ? std::vector<Finding>{}
                                : std::vector<Finding>{{c.record + 1, 2, msg::HCD6040E}};
        EXPECT_EQ(StoreFindings(), expected);
    }
}

TEST(CLCAccValidItem, ConditionFailuresThatAreInternalStopTheCheck) {
    auto report = ParseReport("a,,2\n");
    // A condition of a class that yields 1 without a message id cannot be told from an error.
    ResetStore();
    // Here the condition fails on "2" but carries message id 0, and the result is an internal
    // failure rather than a skipped rule.
    EXPECT_EQ(ExistWhenOneOrThree(0)->ValidateCsv(report.get(), 0), kInternalFailure);
    EXPECT_EQ(StoreFindings(), kUnexpected);
    // A condition on a column the record does not have.
    ResetStore();
    // A condition on cell 9 of a three-cell record is an internal failure. This differs from the
    // rule's own missing cell, which passes.
    EXPECT_EQ(ExistWhenOneOrThree(msg::HCD6041E, 9)->ValidateCsv(report.get(), 0),
              kInternalFailure);
    EXPECT_EQ(StoreFindings(), kUnexpected);
}

TEST(CLCAccValidItem, EveryConditionMustBeMet) {
    auto report = ParseReport("a,,1,x\na,,1,\n");
    // The second condition, notExist on cell 3, is met only when that cell is empty.
    auto rule = ExistWhenOneOrThree(msg::HCD6041E);
    rule->AddOuterItem(Create(u"notExist", 3, msg::HCD6041E));
    // The store is reset only once, so the single finding shows that the first call recorded
    // nothing.
    ResetStore();
    EXPECT_EQ(rule->ValidateCsv(report.get(), 0), kPass) << "second condition not met";
    EXPECT_EQ(rule->ValidateCsv(report.get(), 1), msg::HCD6040E);
    EXPECT_EQ(StoreFindings(), (std::vector<Finding>{{2, 2, msg::HCD6040E}}));
}

TEST(CLCAccValidItem, ArgumentConditionsCheckTheSameValue) {
    auto rule = Create(u"length", -1, msg::HCD6032E, u"", u"", u"3");
    // Both items take column -1, so in the argument form the condition is judged on the same value
    // as the rule.
    rule->AddOuterItem(Create(u"charSet", -1, msg::HCD6041E, u"numeral"));
    ResetStore();
    // "abcd" fails charSet numeral, so the length rule is skipped and the failed condition records
    // no finding. "1234" meets the condition and has four characters, over max 3.
    EXPECT_EQ(rule->Validate(u"abcd", 99999, 5), kPass) << "not numeric: rule does not apply";
    EXPECT_EQ(rule->Validate(u"1234", 99999, 5), msg::HCD6032E);
    EXPECT_EQ(StoreFindings(), (std::vector<Finding>{{99999, 5, msg::HCD6032E}}));
}

}  // namespace
