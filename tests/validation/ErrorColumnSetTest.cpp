/*
 * Checks that ErrorColumnSet holds the same columns whichever way it is filled: Assign from
 * comma-framed text, AssignColumns from a list, or AssignRow from one row of a CLCValidResult
 * store. Sets are compared only through Contains, on probe columns that include negatives, 0, 63
 * to 65, 128, 65535 and 65536. Each target is first filled with other columns, which shows that
 * every assign replaces what was held before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/CLCValidResult.h"
#include "diagnostics/MessageCatalog.h"
#include "validation/ErrorColumnSet.h"

namespace {

// The text AppendErrorColumns writes for these columns.
std::string TextOf(const std::vector<int32_t>& columns) {
    // For {17, 3} this gives ",17,3,", and an empty list gives "".
    std::string text;
    for (int32_t column : columns) {
        text += ',';
        text += std::to_string(column);
    }
    return columns.empty() ? text : text + ",";
}

TEST(ErrorColumnSet, ColumnsGiveTheSetTheirTextGives) {
    struct Case {
        const char* name;
        std::vector<int32_t> columns;
    };
    const Case cases[] = {
        {"none", {}},
        {"plain columns, repeated, out of order", {17, 3, 17, 224, 1}},
        {"the whole record", {0, 5}},
        {"largest plain number and one above", {65535, 65536}},
        {"a negative column", {-4, 12}},
        {"a column beyond a word", {64, 63, 128}},
    };
    const int32_t probes[] = {-4, -1, 0, 1, 3, 4, 5, 12, 17, 63, 64, 65, 128, 224, 65535, 65536};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorColumnSet fromText;
        fromText.Assign(TextOf(c.columns));
        ErrorColumnSet fromColumns;
        fromColumns.AssignColumns({999, 7});  // what was held before is forgotten
        fromColumns.AssignColumns(c.columns);
        for (int32_t probe : probes) {
            EXPECT_EQ(fromColumns.Contains(probe), fromText.Contains(probe)) << probe;
        }
    }
}

TEST(ErrorColumnSet, ARowOfTheStoreGivesTheSetOfItsColumnList) {
    // Entries of row 1 {column, id}; row 2 always holds one plain error so rows stay apart.
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> entries;
    };
    const Case cases[] = {
        {"no entries", {}},
        {"errors in plain columns", {{17, msg::HCD6034E}, {3, msg::HCD6037E}, {17, msg::HCD6037E}}},
        {"warnings only", {{5, msg::HCD6122W}, {6, msg::HCD6089W}}},
        {"inter-column ids only", {{9, msg::HCD6094E}, {70, msg::HCD6130E}}},
        {"mixed, beyond a word", {{0, msg::HCD6034E}, {130, msg::HCD6094E}, {64, msg::HCD6122W}}},
        {"a column outside the bits", {{-4, msg::HCD6034E}, {12, msg::HCD6128E}}},
        {"a large column", {{65536, msg::HCD6034E}, {1, msg::HCD6034E}}},
    };
    const int32_t probes[] = {-4, 0, 1, 3, 5, 6, 9, 12, 17, 63, 64, 70, 130, 65535, 65536};
    for (const Case& c : cases) {
        for (const bool atOnce : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (atOnce ? ", handed over at once" : ", one by one"));
            CLCValidResult store;
            // Every case starts with a row 2 entry at column 8. Row 1 entries follow in the order
            // listed.
            std::vector<ErrorEntry> entries = {{2, 8, msg::HCD6034E}};
            for (const auto& [column, id] : c.entries) entries.push_back({1, column, id});
            if (atOnce) {
                store.AddEntries(entries);
            } else {
                // AddError takes the id, row and column in that order, unlike ErrorEntry's row,
                // column and id.
                for (const ErrorEntry& e : entries) store.AddError(e.messageId, e.row, e.column);
            }
            for (const bool skip : {false, true}) {
                std::vector<int32_t> list, scratch;
                // The same skip flag goes to GetErrorColumns and AssignRow, so each case is
                // compared under both values.
                store.GetErrorColumns(list, 1, skip);
                ErrorColumnSet expected, fromRow;
                expected.AssignColumns(list);
                fromRow.AssignColumns({999, 2});  // what was held before is forgotten
                // AssignRow returns true exactly when the row's column list is not empty. scratch
                // is a working list passed in for it to use.
                EXPECT_EQ(fromRow.AssignRow(store, 1, skip, scratch), !list.empty()) << skip;
                for (int32_t probe : probes) {
                    EXPECT_EQ(fromRow.Contains(probe), expected.Contains(probe)) << probe;
                }
            }
        }
    }
}

}  // namespace
