#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv/CLCAccCsvAccReportCob.h"
#include "csv/CsvTestSupport.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/MessageCatalog.h"

using csvtest::Line;
using csvtest::TempCsv;
using support::Finding;
using support::StoreFindings;

namespace {

struct CobCase {
    const char* name;
    std::string data;
    std::vector<Finding> expected;
};

TEST(CLCAccCsvAccReportCob, ChecksKindAndColumnCountOnly) {
    const std::string ok = Line(30, "001") + "\r\n";
    const std::vector<CobCase> cases = {
        {"well-formed file", ok + ok, {}},
        {"values differ across records: no check",
         ok + Line(30, "001", {{4, "X"}, {5, "Y"}}) + "\n",
         {}},
        {"empty kind beats a later wrong kind",
         Line(30, "") + "\n" + Line(30, "385") + "\n",
         {{1, 1, msg::HCD6133E}}},
        {"a later wrong kind beats an earlier wrong column count",
         Line(29, "001") + "\n" + Line(30, "385") + "\n",
         {{2, 1, msg::HCD6134E}}},
        {"wrong column count", ok + Line(31, "001") + "\n", {{2, 0, msg::HCD6029E}}},
    };
    for (const CobCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLCValidResult::DeleteInstance();
        TempCsv file(c.data);
        CLCAccCsvAccReportCob parser;
        EXPECT_EQ(parser.ReadFile(file.Path(), u"001", 30, nullptr, false),
                  c.expected.empty() ? 1 : 0);
        EXPECT_EQ(StoreFindings(), c.expected);
        EXPECT_EQ(parser.GetRecordNum(), 2);
    }
    CLCValidResult::DeleteInstance();
}

TEST(CLCAccCsvAccReportCob, StopsAfterTenThousandRecords) {
    CLCValidResult::DeleteInstance();
    std::string data;
    for (int i = 0; i < CLCAccCsvAccReport::kMaxRecords; ++i) data += "001,a\n";
    CLCAccCsvAccReportCob withEmptyLine;
    EXPECT_EQ(withEmptyLine.ReadData((data + "\n").c_str(), u"001", nullptr), 1);
    EXPECT_TRUE(StoreFindings().empty());

    CLCAccCsvAccReportCob withContent;
    EXPECT_EQ(withContent.ReadData((data + "001,b\n").c_str(), u"001", nullptr), 0);
    EXPECT_EQ(StoreFindings(), (std::vector<Finding>{{0, 0, msg::HCD6019E}}));
    CLCValidResult::DeleteInstance();
}

}  // namespace
