/*
 * Tests the specific-account CSV parser and, through a table of kinds, the checks it shares with
 * its balance-certificate subclass. ReadData parses in-memory text and stores each line of two or
 * more columns without structural findings, so it shows the grammar alone. ReadFile also checks
 * column 1's kind, the column count and agreement of columns across records, reporting only the
 * most basic finding. Further cases cover first-row parsing, the record limit, cancellation
 * through the request's flag and accessor bounds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccCsvAccReportCob.h"
#include "csv/CSVConvRequest.h"
#include "csv/CsvTestSupport.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/MessageCatalog.h"

using csvtest::Line;
using csvtest::Records;
using csvtest::StoredRecords;
using csvtest::TempCsv;
using support::Finding;
using support::StoreFindings;

namespace {

class CLCAccCsvAccReportTest : public ::testing::Test {
protected:
    void SetUp() override { CLCValidResult::DeleteInstance(); }
    void TearDown() override { CLCValidResult::DeleteInstance(); }
};

struct GrammarCase {
    const char* name;
    std::string data;
    Records expected;
};

// In-memory reads store every line of two or more columns and report no structural finding, so
// they show the grammar alone.
TEST_F(CLCAccCsvAccReportTest, ParsesTheCsvGrammar) {
    // A quote opens a quoted field only as the field's first character, and a doubled quote inside
    // gives one quote. Text after the closing quote is appended, and an unterminated quote takes
    // all remaining data. For example, "a"b"c gives ab"c: the second quote closes, b is appended,
    // and the third quote is plain data. Blanks, including the 0x81 0x40 pair, are trimmed at both
    // ends of the field, both inside and outside quotes.
    const std::vector<GrammarCase> cases = {
        {"trailing comma gives an empty last column", "a,b,\r\n", {{"a", "b", ""}}},
        {"quoted comma", "\"a,b\",c", {{"a,b", "c"}}},
        {"quoted field spans lines", "\"a\r\nb\",c\nx,y", {{"a\r\nb", "c"}, {"x", "y"}}},
        {"two quotes alone are an empty column", "\"\",x", {{"", "x"}}},
        {"doubled quote inside quotes", "\"a\"\"b\",x", {{"a\"b", "x"}}},
        {"quote inside an unquoted field is data", "a\"b,x", {{"a\"b", "x"}}},
        {"quote after a leading space is data", " \"q\",x", {{"\"q\"", "x"}}},
        {"spaces inside quotes are trimmed", "\" a \",x", {{"a", "x"}}},
        {"text after the closing quote goes on", "\"ab\"cd,x", {{"abcd", "x"}}},
        {"quote after the closing quote is data", "\"a\"b\"c,x", {{"ab\"c", "x"}}},
        {"unterminated quote runs to the end", "a,\"b\nc,d", {{"a", "b\nc,d"}}},
        {"unterminated quote with nothing in it", "a,\"", {{"a", ""}}},
        {"only line ends", "\r\n\n\r\r\n", {}},
        {"empty data", "", {}},
        {"CR, LF and LF CR end records",
         "a,b\rc,d\ne,f\n\rg,h",
         {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}}},
        {"last line without line end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"one-column lines are not stored", "x\na,b\n\ny\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"a line of commas is a record", ",\n", {{"", ""}}},
        {"blanks of every kind trimmed",
         "\t\v\f a \t,\x81\x40\x81\x40"
         "b\x81\x40",
         {{"a", "b"}}},
        {"double-byte character ending in 0x81 0x40 keeps its bytes",
         "\x88\x81\x40,\x81\x40\x88\x81",
         {{"\x88\x81\x40", "\x88\x81"}}},
        {"inner spaces kept", "  a b  ,c", {{"a b", "c"}}},
        {"spaces after the closing quote trimmed", "\"  a  \"  ,x", {{"a", "x"}}},
    };
    for (const GrammarCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLCAccCsvAccReport parser;
        // ReadData accepts every grammar case, unterminated quotes included.
        EXPECT_EQ(parser.ReadData(c.data.c_str(), u"385", nullptr), 1);
        EXPECT_EQ(StoredRecords(parser), c.expected);
        EXPECT_TRUE(StoreFindings().empty());
    }
}

TEST_F(CLCAccCsvAccReportTest, NullDataIsAnInternalError) {
    CLCAccCsvAccReport parser;
    // Null data fails with 0 and the single position-less HCD6000E finding.
    EXPECT_EQ(parser.Parse(nullptr, nullptr, false), 0);
    EXPECT_EQ(StoreFindings(), (std::vector<Finding>{{0, 0, msg::HCD6000E}}));
}

struct FirstRowCase {
    const char* name;
    std::string data;
    std::vector<std::string> expected;
};

TEST_F(CLCAccCsvAccReportTest, FirstRowOnlyReadsTheFirstLineAndChecksNothing) {
    // With the first-row flag set, Parse reads up to the first line end only, unless a quote
    // carries it further. It counts that row's columns, stores nothing and checks nothing. Empty
    // data, or a leading line end, still counts as one empty column.
    const std::vector<FirstRowCase> cases = {
        {"quote runs to the end of the data", "a,\"b\nc", {"a", "b\nc"}},
        {"stops at the first line end", "a,b,c\r\nd,e", {"a", "b", "c"}},
        {"leading line end gives one empty column", "\r\na,b", {""}},
        {"empty data gives one empty column", "", {""}},
        {"no checks on the kind", "999,,x\n", {"999", "", "x"}},
    };
    for (const FirstRowCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLCAccCsvAccReport parser;
        EXPECT_EQ(parser.Parse(c.data.c_str(), nullptr, true), 1);
        EXPECT_EQ(parser.GetFirstRowColumnNum(), static_cast<int32_t>(c.expected.size()));
        EXPECT_EQ(parser.GetRecordNum(), 0);
        EXPECT_TRUE(StoreFindings().empty());
    }
}

struct LevelCase {
    const char* name;
    std::string data;
    int32_t columnNum;
    std::vector<Finding> expected;  // empty: the file passes
    // Stored count after the read; records that drew a finding are still stored.
    int32_t storedRecords;
};

// ReadFile with the form's column count reports at most one structural finding: the lowest level.
TEST_F(CLCAccCsvAccReportTest, ReportsOnlyTheLowestLevelStructuralFinding) {
    // From most basic down, the levels are an empty column 1 (HCD6070E), a wrong kind (HCD6071E),
    // the column count (HCD6029E), then differences in columns 4 to 197 (HCD6121E). At that last
    // level the lower column wins. Column 4 is compared with its first non-empty value, so records
    // 1 and 2 empty, 3 and 4 X, then 5 empty give a finding on record 5.
    const std::string ok = Line(198) + "\r\n";
    const std::vector<LevelCase> cases = {
        {"well-formed file", ok + ok + ok, 198, {}, 3},
        {"wrong column count; the record is still stored",
         ok + Line(197) + "\r\n" + ok,
         198,
         {{2, 0, msg::HCD6029E}},
         3},
        {"column count is the form's, 224",
         Line(224) + "\n" + Line(224) + "\n" + Line(198) + "\n",
         224,
         {{3, 0, msg::HCD6029E}},
         3},
        {"a later wrong column count beats an earlier column-4 difference",
         ok + Line(198, "385", {{4, "Y"}}) + "\n" + Line(199) + "\n",
         198,
         {{3, 0, msg::HCD6029E}},
         3},
        {"column 4 remembered from its first non-empty value",
         Line(198, "385", {{4, ""}}) + "\n" + Line(198, "385", {{4, ""}}) + "\n" +
             Line(198, "385", {{4, "X"}}) + "\n" + Line(198, "385", {{4, "X"}}) + "\n" +
             Line(198, "385", {{4, ""}}) + "\n",
         198,
         {{5, 4, msg::HCD6121E}},
         5},
        {"column 4 beats an earlier column 5",
         ok + Line(198, "385", {{5, "Y"}}) + "\n" + Line(198, "385", {{4, "Y"}}) + "\n",
         198,
         {{3, 4, msg::HCD6121E}},
         3},
        {"column 6", ok + Line(198, "385", {{6, "Y"}}) + "\n", 198, {{2, 6, msg::HCD6121E}}, 2},
        {"column 11", ok + Line(198, "385", {{11, "Y"}}) + "\n", 198, {{2, 11, msg::HCD6121E}}, 2},
        {"column 197",
         ok + Line(198, "385", {{197, "Y"}}) + "\n",
         198,
         {{2, 197, msg::HCD6121E}},
         2},
        {"column 198 is not compared", ok + Line(198, "385", {{198, "Y"}}) + "\n", 198, {}, 2},
        {"a one-column line takes the next record's number",
         ok + "999\r\n" + ok,
         198,
         {{2, 1, msg::HCD6071E}},
         2},
        {"an empty first column beats everything",
         ok + Line(198, "") + "\n",
         198,
         {{2, 1, msg::HCD6070E}},
         2},
        {"a UTF-8 byte-order mark fails the kind check",
         "\xEF\xBB\xBF" + ok,
         198,
         {{1, 1, msg::HCD6071E}},
         1},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLCValidResult::DeleteInstance();
        TempCsv file(c.data);
        CLCAccCsvAccReport parser;
        EXPECT_EQ(parser.ReadFile(file.Path(), u"385", c.columnNum, nullptr, false),
                  c.expected.empty() ? 1 : 0);
        EXPECT_EQ(StoreFindings(), c.expected);
        EXPECT_EQ(parser.GetRecordNum(), c.storedRecords);
    }
}

TEST_F(CLCAccCsvAccReportTest, RecordLimitStopsAFileReadBeforeStructuralFindings) {
    // The first line draws a column-count finding, and kMaxRecords more lines follow, one over the
    // limit. Only HCD6019E, with no position, is reported, so the limit outranks every structural
    // finding.
    std::string data = Line(197) + "\n";  // a column-count finding on record 1
    for (int i = 1; i < CLCAccCsvAccReport::kMaxRecords; ++i) data += Line(198) + "\n";
    data += Line(198) + "\n";
    TempCsv file(data);
    CLCAccCsvAccReport parser;
    EXPECT_EQ(parser.ReadFile(file.Path(), u"385", 198, nullptr, false), 0);
    EXPECT_EQ(StoreFindings(), (std::vector<Finding>{{0, 0, msg::HCD6019E}}));
}

// Sets the cancel flag while the third record is checked.
class CancellingReport : public CLCAccCsvAccReport {
public:
    explicit CancellingReport(std::atomic<bool>& flag) : m_flag(flag) {}
    int ValidateRecord(const CsvColumns& columns) override {
        // GetRecordNum is 2 while the third record is checked, so the flag rises then. That record
        // is still stored, and the read stops before the fourth.
        if (GetRecordNum() == 2) m_flag = true;
        return CLCAccCsvAccReport::ValidateRecord(columns);
    }

private:
    std::atomic<bool>& m_flag;
};

TEST_F(CLCAccCsvAccReportTest, CancellationStopsAfterTheCurrentRecord) {
    std::atomic<bool> cancel{false};
    CSVConvRequest request;
    request.cancelFlag = &cancel;
    const std::string data = "385,a\n385,b\n385,c\n385,d\n385,e\n";

    CancellingReport parser(cancel);
    EXPECT_EQ(parser.ReadData(data.c_str(), u"385", &request), 1);
    EXPECT_EQ(StoredRecords(parser), (Records{{"385", "a"}, {"385", "b"}, {"385", "c"}}));

    // Set before the read: the first line is still read.
    CLCAccCsvAccReport early;
    // The flag is still true from the run above, so this parser stores one record and stops.
    EXPECT_EQ(early.ReadData(data.c_str(), u"385", &request), 1);
    EXPECT_EQ(early.GetRecordNum(), 1);
}

TEST_F(CLCAccCsvAccReportTest, CancelledFileReadReportsNoStructuralFinding) {
    std::atomic<bool> cancel{true};
    CSVConvRequest request;
    request.cancelFlag = &cancel;
    TempCsv file(Line(198, "999") + "\n" + Line(198) + "\n");
    CLCAccCsvAccReport parser;
    // Cancelled from the start, the read stores only the first line, whose kind 999 is wrong, yet
    // returns 1 with no finding. A cancelled file read skips the structural checks.
    EXPECT_EQ(parser.ReadFile(file.Path(), u"385", 198, &request, false), 1);
    EXPECT_TRUE(StoreFindings().empty());
    EXPECT_EQ(parser.GetRecordNum(), 1);
}

TEST_F(CLCAccCsvAccReportTest, ReadDataDoesNotReportStructuralFindings) {
    CLCAccCsvAccReport parser;
    // An empty kind and a wrong kind with an extra column are both stored without findings.
    EXPECT_EQ(parser.ReadData(",a\n999,b,c\n", u"385", nullptr), 1);
    EXPECT_TRUE(StoreFindings().empty());
    EXPECT_EQ(parser.GetRecordNum(), 2);
}

TEST_F(CLCAccCsvAccReportTest, RecordsAreNumberedAndReachableThroughTheView) {
    CLCAccCsvAccReport parser;
    ASSERT_EQ(parser.ReadData("\n385,a,b\nx\n385,c\n", u"385", nullptr), 1);
    ASSERT_EQ(parser.CopyRecords(), 1);
    CLCAccGeneric* view = parser.GetAccReport();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetCount(), 2);
    // Record numbers count stored records only: the empty line and the one-column x are skipped,
    // so 385,c, the fourth line, is record 2.
    EXPECT_EQ(view->GetRecord(1)->GetRecordNumber(), 2);
    EXPECT_STREQ(view->GetColumnValue(1, 1), "c");
    EXPECT_STREQ(parser.GetColumnValue(0, 2), "b");
    EXPECT_STREQ(parser.GetCellValue(0, 2), "b");

    struct OutOfRange {
        const char* name;
        int32_t record;
        int32_t column;
    };
    // Indices are zero-based, so a column equal to the record's own count (385,c has 2) is out of
    // range. A record equal to the stored count, or any negative index, is out of range too; the
    // parser and the view both give null.
    const std::vector<OutOfRange> outside = {
        {"column equal to the count", 1, 2},
        {"negative column", 0, -1},
        {"record equal to the count", 2, 0},
        {"negative record", -1, 0},
    };
    for (const OutOfRange& o : outside) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(parser.GetColumnValue(o.record, o.column), nullptr);
        EXPECT_EQ(parser.GetCellValue(o.record, o.column), nullptr);
        EXPECT_EQ(view->GetColumnValue(o.record, o.column), nullptr);
    }
}

// The checks that the parsers of both document kinds share: each kind's messages, codes and
// column counts.
struct Kind {
    const char* name;
    // Builds a fresh parser of the kind's class, handed back through the base pointer.
    std::unique_ptr<CLCAccCsvAccReport> (*make)();
    std::string code;  // column 1
    std::u16string formKind;
    int32_t columnNum;
    // The kind's messages for an empty column 1 and for a column 1 that is not its code.
    int32_t noKindMessage;
    int32_t otherKindMessage;
};

const Kind kKinds[] = {
    {"specific account", [] { return std::make_unique<CLCAccCsvAccReport>(); }, "385", u"385", 198,
     msg::HCD6070E, msg::HCD6071E},
    {"balance certificate",
     []() -> std::unique_ptr<CLCAccCsvAccReport> {
         // The explicit return type above makes this lambda return the base-class pointer, so it
         // converts to the make field's function pointer type.
         return std::make_unique<CLCAccCsvAccReportCob>();
     },
     "001", u"001", 30, msg::HCD6133E, msg::HCD6134E},
};

TEST_F(CLCAccCsvAccReportTest, EveryKindReportsOnlyTheLowestLevelFindingOfTheSharedChecks) {
    for (const Kind& kind : kKinds) {
        const int32_t n = kind.columnNum;
        const std::string ok = Line(n, kind.code) + "\r\n";
        // An empty kind on record 1 outranks a wrong kind on record 2, and a wrong kind on record
        // 3 outranks the short record 1 with n - 1 columns.
        const std::vector<LevelCase> cases = {
            {"well-formed file", ok + ok, n, {}, 2},
            {"empty kind beats a later wrong kind",
             Line(n, "") + "\r\n" + Line(n, "999") + "\r\n",
             n,
             {{1, 1, kind.noKindMessage}},
             2},
            {"a later wrong kind beats an earlier wrong column count",
             Line(n - 1, kind.code) + "\r\n" + ok + Line(n, "999") + "\r\n",
             n,
             {{3, 1, kind.otherKindMessage}},
             3},
            {"wrong column count",
             ok + Line(n + 1, kind.code) + "\n",
             n,
             {{2, 0, msg::HCD6029E}},
             2},
        };
        for (const LevelCase& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            CLCValidResult::DeleteInstance();
            TempCsv file(c.data);
            auto parser = kind.make();
            EXPECT_EQ(parser->ReadFile(file.Path(), kind.formKind, c.columnNum, nullptr, false),
                      c.expected.empty() ? 1 : 0);
            EXPECT_EQ(StoreFindings(), c.expected);
            EXPECT_EQ(parser->GetRecordNum(), c.storedRecords);
        }
    }
}

struct LimitCase {
    const char* name;
    std::string tail;  // after 10,000 stored records ending with a line end
    int result;
    std::vector<Finding> expected;
};

TEST_F(CLCAccCsvAccReportTest, EveryKindStopsAfterTenThousandRecords) {
    for (const Kind& kind : kKinds) {
        std::string full;
        for (int i = 0; i < CLCAccCsvAccReport::kMaxRecords; ++i) {
            // Column 2 of record i holds i, so cell (9999, 1) holding 9999 shows that the last
            // stored record is the 10,000th line.
            full += kind.code + "," + std::to_string(i) + "\r\n";
        }
        // After the limit, lines that are empty or hold only blanks are ignored and the read
        // succeeds. Any line with content fails with HCD6019E, even a one-column line that would
        // never be stored.
        const std::vector<LimitCase> cases = {
            {"nothing follows", "", 1, {}},
            {"an empty line follows", "\r\n\r\n", 1, {}},
            {"a line of blanks follows", "  \t\r\n", 1, {}},
            {"a line with content follows", kind.code + ",x\r\n", 0, {{0, 0, msg::HCD6019E}}},
            {"a one-column line follows", "x", 0, {{0, 0, msg::HCD6019E}}},
        };
        for (const LimitCase& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            CLCValidResult::DeleteInstance();
            const std::string data = full + c.tail;
            auto parser = kind.make();
            EXPECT_EQ(parser->ReadData(data.c_str(), kind.formKind.c_str(), nullptr), c.result);
            EXPECT_EQ(StoreFindings(), c.expected);
            // The stored count stays at kMaxRecords whether the read succeeds or fails.
            EXPECT_EQ(parser->GetRecordNum(), CLCAccCsvAccReport::kMaxRecords);
            EXPECT_STREQ(parser->GetCellValue(9999, 1), "9999");
        }
    }
}

}  // namespace
