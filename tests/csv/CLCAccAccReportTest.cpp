/*
 * Checks CLCAccGeneric as a view over CLCAccRecordData pointers. The screen-data flag starts
 * false, Add and AddRange append in order, and GetColumnValue gives null for any record or
 * zero-based column past the end.
 */
#include <gtest/gtest.h>

#include "csv/CLCAccAccReport.h"
#include "csv/CLCAccGeneric.h"
#include "csv/CLCAccRecordData.h"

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

}  // namespace
