#include "csv/CLCAccAccReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv/CLCAccGeneric.h"
#include "csv/CLCAccRecordData.h"
#include "csv/CsvColumns.h"

namespace {

TEST(CLCAccAccReport, HoldsRecordPointersAndTheScreenDataFlag) {
    CLCAccRecordData first(CsvColumns{"385", "", "a b"}, 1);
    CLCAccRecordData second(CsvColumns{"385", "x"}, 2);
    CLCAccGeneric view;
    EXPECT_FALSE(view.IsScreenData());
    view.SetScreenData(true);
    EXPECT_TRUE(view.IsScreenData());

    view.AddRange({&first});
    view.Add(&second);
    ASSERT_EQ(view.GetCount(), 2);
    EXPECT_STREQ(view.GetColumnValue(0, 1), "");
    EXPECT_STREQ(view.GetColumnValue(0, 2), "a b");
    EXPECT_STREQ(view.GetColumnValue(1, 1), "x");
    EXPECT_EQ(view.GetColumnValue(1, 2), nullptr);
    EXPECT_EQ(view.GetColumnValue(2, 0), nullptr);
    EXPECT_EQ(view.GetRecord(1), &second);
}

TEST(CsvColumns, KeepsEachColumnZeroTerminatedThroughReuse) {
    CsvColumns columns;
    columns.Append("long first text");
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
