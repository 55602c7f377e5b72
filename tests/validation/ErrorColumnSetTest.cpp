#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "validation/ErrorColumnSet.h"

namespace {

// The text AppendErrorColumns writes for these columns.
std::string TextOf(const std::vector<int32_t>& columns) {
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

}  // namespace
