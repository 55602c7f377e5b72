/*
 * Covers what the balance-certificate parser does differently from the specific-account parser: it
 * raises no finding when values change between records. Each case reads two 30-column records of
 * kind 001 from a temporary file and expects both to be stored.
 */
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

// The checks shared with the specific-account parser run for both kinds in
// CLCAccCsvAccReportTest.cpp; these are the certificate's own.
TEST(CLCAccCsvAccReportCob, ComparesNoValueAcrossRecords) {
    const std::string ok = Line(30, "001") + "\r\n";
    const std::vector<CobCase> cases = {
        {"well-formed file", ok + ok, {}},
        {"values differ across records: no check",
         ok + Line(30, "001", {{4, "X"}, {5, "Y"}}) + "\n",
         {}},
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
    // This file has no fixture, so the store is cleared here for later tests.
    CLCValidResult::DeleteInstance();
}

}  // namespace
