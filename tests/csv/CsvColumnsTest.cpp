/*
 * Checks that CsvColumns keeps each column zero-terminated after Clear reuses its storage, returns
 * null for indexes outside the columns, keeps zero bytes inside a view, and that a copy compares
 * equal.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "csv/CsvColumns.h"

namespace {

TEST(CsvColumns, KeepsEachColumnZeroTerminatedThroughReuse) {
    CsvColumns columns;
    columns.Append("long first text");
    // Clearing after a longer first text means the shorter columns that follow must show none of
    // its bytes.
    columns.Clear();
    columns.Append("a");
    columns.Append("");
    columns.Append(std::string_view("b\0c", 3));  // a zero byte inside is kept in the view
    ASSERT_EQ(columns.Count(), 3);
    EXPECT_STREQ(columns.Get(0), "a");
    EXPECT_STREQ(columns.Get(1), "");
    EXPECT_EQ(columns.View(2), std::string_view("b\0c", 3));
    EXPECT_EQ(columns.Get(3), nullptr);
    EXPECT_EQ(columns.Get(-1), nullptr);

    const CsvColumns copy = columns;
    EXPECT_EQ(copy, columns);
    EXPECT_EQ(copy.ToVector(), (std::vector<std::string>{"a", "", std::string("b\0c", 3)}));
}

}  // namespace
