/*
 * Checks CLCValidResult, a store of entries made of a row, a column and a message id. It covers
 * the detail text built from the entries (sorted, deduplicated and capped) and how building that
 * text empties both the list and the row index. It also covers the split of warning ids from error
 * ids, the per-row column listings, the unexpected-error reset, and the process-wide instance that
 * AddErrors appends to. Entries arrive through AddError, AddErrors or AddEntries, and queries such
 * as HasErrorInRow and AppendErrorColumns read what those calls recorded. Each test therefore
 * checks the list and the queries after each change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "diagnostics/CLCValidResult.h"
#include "diagnostics/MessageCatalog.h"

namespace {

// Builds a fresh store from entries written as {row, column, id} and returns its detail text;
// AddError takes the id first.
std::u16string Detail(const std::vector<ErrorEntry>& entries) {
    CLCValidResult store;
    for (const ErrorEntry& e : entries) store.AddError(e.messageId, e.row, e.column);
    return store.MakeDetailErrorText();
}

// Counts the items of a detail text.
size_t ItemCount(const std::u16string& text) {
    // Items are comma-separated, so n items hold n − 1 commas; an empty text counts as no items
    // rather than one.
    if (text.empty()) return 0;
    return static_cast<size_t>(std::count(text.begin(), text.end(), u',')) + 1;
}

}  // namespace

TEST(CLCValidResult, MakesTheDetailText) {
    struct Case {
        const char* name;
        std::vector<ErrorEntry> entries;  // {row, column, id}
        std::u16string expected;
    } cases[] = {
        {"empty store", {}, u""},
        {"sorted by row and duplicates dropped",
         {{12, 5, 26}, {3, 7, 29}, {12, 5, 26}},
         u"00003-007-HCD6037E,00012-005-HCD6034E"},
        {"same place, ordered by id",
         {{4, 2, 29}, {4, 2, 26}},
         u"00004-002-HCD6034E,00004-002-HCD6037E"},
        {"columns ordered numerically",
         {{1, 10, 26}, {1, 9, 26}},
         u"00001-009-HCD6034E,00001-010-HCD6034E"},
        {"call argument", {{99999, 4, 3}}, u"99999-004-HCD6011E"},
        {"wide row and column keep every digit", {{123456, 1234, 26}}, u"123456-1234-HCD6034E"},
        {"id 0 writes no code", {{0, 0, 0}}, u"00000-000-"},
        {"unexpected error", {{0, 0, 1}}, u"00000-000-HCD6000E"},
        {"warnings are listed too", {{2, 3, msg::HCD6132W}}, u"00002-003-HCD6132W"},
        {"negative numbers as printf writes them", {{-1, -2, 26}}, u"-0001--02-HCD6034E"},
    };
    // Each item is the row in at least five digits, the column in at least three, then the code.
    // For example, {3, 7, 29} gives 00003-007-HCD6037E, and id 0 leaves the code empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Detail(c.entries), c.expected);
    }
}

TEST(CLCValidResult, DetailTextEmptiesTheStoreAndItsIndex) {
    CLCValidResult store;
    store.AddError(msg::HCD6034E, 3, 7);
    store.AddError(msg::HCD6122W, 3, 0);
    // The warning at column 0 sorts before the error at column 7 of the same row, since ordering
    // is by row, then column, then id.
    EXPECT_EQ(store.MakeDetailErrorText(), u"00003-000-HCD6122W,00003-007-HCD6034E");
    // Once the text is made, every query sees an empty store, and AppendErrorColumns reports false
    // for the row.
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_FALSE(store.HasError());
    EXPECT_FALSE(store.HasWarning());
    EXPECT_FALSE(store.HasErrorInRow(3));
    std::string columns;
    EXPECT_FALSE(store.AppendErrorColumns(columns, 3));
    EXPECT_EQ(store.MakeDetailErrorText(), u"");

    // Entries recorded after the text start a fresh index.
    store.AddError(msg::HCD6037E, 3, 9);
    // columns is still empty after the false call above, so only the new column 9 appears, between
    // commas.
    EXPECT_TRUE(store.AppendErrorColumns(columns, 3));
    EXPECT_EQ(columns, ",9,");
}

TEST(CLCValidResult, CapsTheDetailTextAtOneHundredThousandItems) {
    // 100001 distinct entries, recorded in descending order so that the sort matters.
    CLCValidResult store;
    const int32_t n = 100001;
    // i runs down from 100000 to 0, with row 1 + i / 200 and column 1 + i % 200, giving 200
    // columns per row; i = 100000 lands alone in row 501, column 1.
    for (int32_t i = n - 1; i >= 0; --i) store.AddError(msg::HCD6034E, 1 + i / 200, 1 + i % 200);
    store.AddError(msg::HCD6034E, 1, 1);  // a duplicate does not count
    std::u16string text = store.MakeDetailErrorText();

    // The 99999 smallest entries are written, then the cap item, for 100000 items in all.
    EXPECT_EQ(ItemCount(text), 100000u);
    EXPECT_EQ(text.substr(0, 19), u"00001-001-HCD6034E,");
    // The 99999th smallest entry is row 500, column 199; the cap item follows it and stays last.
    const std::u16string tail = u"00500-199-HCD6034E,00000-000-HCD6021E";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_TRUE(store.Entries().empty());

    // Exactly 100000 distinct entries are not capped, whatever the last row repeats.
    for (int32_t i = 0; i < 100000; ++i) store.AddError(msg::HCD6034E, 1 + i / 200, 1 + i % 200);
    // (500, 200) repeats i = 99999, so there are still 100000 distinct entries and no cap item is
    // added.
    store.AddError(msg::HCD6034E, 500, 200);
    text = store.MakeDetailErrorText();
    EXPECT_EQ(ItemCount(text), 100000u);
    EXPECT_EQ(text.find(u"HCD6021E"), std::u16string::npos);
}

TEST(CLCValidResult, TellsWarningsFromErrors) {
    CLCValidResult store;
    // WarningIds lists the warning ids in ascending order; the other ids tried below (0, negatives
    // and ids beyond the table) are not warnings.
    EXPECT_EQ(store.WarningIds(), (std::vector<int32_t>{79, 80, 101, 112, 122}));
    for (int32_t id : {79, 80, 101, 112, 122}) EXPECT_TRUE(store.IsWarningCode(id)) << id;
    for (int32_t id : {0, 1, 13, 78, 141, 142, -1}) EXPECT_FALSE(store.IsWarningCode(id)) << id;

    EXPECT_FALSE(store.HasError());
    EXPECT_FALSE(store.HasWarning());
    // Warnings alone set HasWarning but neither HasError nor HasErrorInRow; a row counts as
    // failing only through an error id.
    store.AddError(msg::HCD6122W, 5, 0);
    store.AddError(msg::HCD6122W, 6, 0);
    EXPECT_FALSE(store.HasError());
    EXPECT_TRUE(store.HasWarning());
    EXPECT_FALSE(store.HasErrorInRow(5));

    store.AddError(msg::HCD6034E, 6, 12);
    EXPECT_TRUE(store.HasError());
    EXPECT_FALSE(store.HasErrorInRow(5));
    EXPECT_TRUE(store.HasErrorInRow(6));
    EXPECT_FALSE(store.HasErrorInRow(7));
}

TEST(CLCValidResult, ListsTheErrorColumnsOfARow) {
    CLCValidResult store;
    store.AddError(msg::HCD6034E, 2, 17);
    store.AddError(msg::HCD6037E, 1, 5);
    store.AddError(msg::HCD6094E, 2, 3);
    store.AddError(msg::HCD6132W, 2, 8);  // warnings are never listed
    store.AddError(msg::HCD6130E, 2, 17);
    store.AddError(msg::HCD6034E, 2, 17);  // a column is written once per entry
    store.AddError(msg::HCD6034E, 2, -4);

    struct Case {
        const char* name;
        bool interColumn;
        int32_t row;
        std::string before;
        bool expectedResult;
        std::string expectedText;
    } cases[] = {
        {"entry order, not column order", false, 2, "", true, ",17,3,17,17,-4,"},
        {"inter-column ids passed over", true, 2, "", true, ",17,17,-4,"},
        {"other row", false, 1, "", true, ",5,"},
        {"row without entries", false, 9, "", false, ""},
        {"row without entries, text given", false, 9, "x", true, "x,"},
        {"appends to the text given", true, 1, "a", true, "a,5,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.before;
        // A listing is the given text followed by a comma, then each column followed by a comma.
        // When that would be a lone comma on empty text, nothing is written and the result is
        // false. For example, "x" with no entries gives "x," and true.
        bool result = c.interColumn ? store.AppendErrorColumnsForInterColumn(text, c.row)
                                    : store.AppendErrorColumns(text, c.row);
        EXPECT_EQ(result, c.expectedResult);
        EXPECT_EQ(text, c.expectedText);
        // The same columns as numbers.
        std::vector<int32_t> columns{99};
        store.GetErrorColumns(columns, c.row, c.interColumn);
        std::string listed = c.before;
        for (int32_t column : columns) {
            listed += ',';
            listed += std::to_string(column);
        }
        // Rebuilds the text from the numbers by the same rule, e.g. columns {5} with "a" give
        // "a,5,", so both listings must agree.
        if (!listed.empty()) listed += ",";
        EXPECT_EQ(listed, c.expectedText);
    }

    // A row holding only inter-column findings gives nothing for the inter-column listing.
    CLCValidResult only;
    // Each id doubles as its column, so the full listing shows exactly which ids the inter-column
    // listing passes over.
    for (int32_t id : {84, 85, 118, 119, 120}) only.AddError(id, 4, id);
    std::string text;
    EXPECT_FALSE(only.AppendErrorColumnsForInterColumn(text, 4));
    EXPECT_TRUE(only.AppendErrorColumns(text, 4));
    EXPECT_EQ(text, ",84,85,118,119,120,");
}

TEST(CLCValidResult, UnexpectedErrorReplacesTheEntries) {
    CLCValidResult store;
    store.AddError(msg::HCD6034E, 3, 4);
    store.AddError(msg::HCD6122W, 3, 0);
    store.SetUnexpectedError();
    // SetUnexpectedError leaves a single HCD6000E entry at row 0, column 0, which counts as an
    // error in row 0.
    ASSERT_EQ(store.Entries().size(), 1u);
    EXPECT_FALSE(store.HasErrorInRow(3));
    EXPECT_FALSE(store.HasWarning());
    EXPECT_TRUE(store.HasErrorInRow(0));
    EXPECT_EQ(store.MakeDetailErrorText(), u"00000-000-HCD6000E");

    store.AddError(msg::HCD6034E, 3, 4);
    // ClearEntries drops the entries and their row index together.
    store.ClearEntries();
    EXPECT_FALSE(store.HasError());
    EXPECT_FALSE(store.HasErrorInRow(3));
}

TEST(CLCValidResult, AddErrorsAppendsToTheProcessWideStore) {
    // Starts with no process-wide instance, so the count below sees only what AddErrors added.
    CLCValidResult::DeleteInstance();
    CLCValidResult deferred;
    deferred.AddError(msg::HCD6089W, 7, 30);
    deferred.AddError(msg::HCD6091E, 7, 31);
    // AddErrors appends to the instance GetInstance returns, not to the store it is called on.
    deferred.AddErrors(deferred.Entries());
    EXPECT_EQ(deferred.Entries().size(), 2u);  // the private list is left as it was

    CLCValidResult* store = CLCValidResult::GetInstance();
    ASSERT_EQ(store->Entries().size(), 2u);
    EXPECT_TRUE(store->HasErrorInRow(7));
    EXPECT_TRUE(store->HasWarning());

    // The store may be handed its own entries.
    store->AddErrors(store->Entries());
    // Handing the instance its own list doubles it from 2 to 4 entries. Row 7 then lists error
    // column 31 twice, while the warning at column 30 stays out.
    EXPECT_EQ(store->Entries().size(), 4u);
    std::string columns;
    store->AppendErrorColumns(columns, 7);
    EXPECT_EQ(columns, ",31,31,");

    EXPECT_EQ(CLCValidResult::GetInstance(), store);
    // After DeleteInstance, GetInstance creates a new empty store; the final call leaves no
    // instance for later tests.
    CLCValidResult::DeleteInstance();
    EXPECT_TRUE(CLCValidResult::GetInstance()->Entries().empty());
    CLCValidResult::DeleteInstance();
}

// Entries handed over at once (runs of rows, a row met again later, warnings among errors) leave
// the store as the same entries added one by one: same list, counts and row queries.
TEST(CLCValidResult, AddEntriesEqualsAddingOneByOne) {
    const std::vector<ErrorEntry> first = {{3, 5, msg::HCD6091E}, {3, 6, msg::HCD6089W}};
    // Row 3 returns after row 4, and row 4 holds only warnings, covering a row met again and a row
    // without errors.
    const std::vector<ErrorEntry> second = {{4, 1, msg::HCD6089W}, {4, 2, msg::HCD6089W},
                                            {3, 9, msg::HCD6091E}, {5, 7, msg::HCD6091E},
                                            {5, 8, msg::HCD6091E}, {5, 9, msg::HCD6089W}};
    CLCValidResult oneByOne, atOnce;
    for (const auto* entries : {&first, &second}) {
        for (const ErrorEntry& e : *entries) oneByOne.AddError(e.messageId, e.row, e.column);
        atOnce.AddEntries(*entries);
    }
    // Handing over an empty list must change nothing.
    atOnce.AddEntries({});

    const auto listed = [](const CLCValidResult& store) {
        std::vector<std::tuple<int32_t, int32_t, int32_t>> list;
        // Entries become tuples so that whole lists compare in order.
        for (const ErrorEntry& e : store.Entries()) list.emplace_back(e.row, e.column, e.messageId);
        return list;
    };
    EXPECT_EQ(listed(atOnce), listed(oneByOne));
    EXPECT_EQ(atOnce.HasError(), oneByOne.HasError());
    EXPECT_EQ(atOnce.HasWarning(), oneByOne.HasWarning());
    for (int32_t row : {3, 4, 5, 6}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(atOnce.HasErrorInRow(row), oneByOne.HasErrorInRow(row));
        std::vector<int32_t> expected, actual;
        oneByOne.GetErrorColumns(expected, row, false);
        atOnce.GetErrorColumns(actual, row, false);
        EXPECT_EQ(actual, expected);
    }
    // Compared last, since making the text empties both stores.
    EXPECT_EQ(atOnce.MakeDetailErrorText(), oneByOne.MakeDetailErrorText());
}
