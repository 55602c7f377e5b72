#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccCsvAccReportCob.h"
#include "csv/CLCAccCsvFile.h"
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

class CLCAccCsvFileTest : public ::testing::Test {
protected:
    void SetUp() override { CLCValidResult::DeleteInstance(); }
    void TearDown() override { CLCValidResult::DeleteInstance(); }
};

// A valid balance-certificate CSV of exactly `size` bytes: 10,000 records of two columns, the last
// one padded.
std::string CsvOfSize(size_t size) {
    const std::string line = "001," + std::string(1992 - 6, 'x') + "\r\n";  // 1,992 bytes
    std::string data;
    data.reserve(size);
    for (int i = 0; i < CLCAccCsvAccReport::kMaxRecords; ++i) data += line;
    data.insert(data.size() - 2, size - data.size(), 'y');
    return data;
}

TEST_F(CLCAccCsvFileTest, FullReadAcceptsExactlyNineteenMebibytes) {
    ASSERT_EQ(CLCAccCsvFile::kMaxFileSize, 19922944u);
    TempCsv file(CsvOfSize(19922944));
    CLCAccCsvAccReportCob parser;
    EXPECT_EQ(parser.ReadFile(file.Path(), u"001", 2, nullptr, false), 1);
    EXPECT_TRUE(StoreFindings().empty());
    EXPECT_EQ(parser.GetRecordNum(), CLCAccCsvAccReport::kMaxRecords);
}

TEST_F(CLCAccCsvFileTest, FullReadRefusesOneByteMoreButFirstRowReadTakesIt) {
    TempCsv file(CsvOfSize(19922945));
    CLCValidResult::GetInstance()->AddError(msg::HCD6034E, 7, 3);  // earlier findings stay

    CLCAccCsvAccReportCob full;
    EXPECT_EQ(full.ReadFile(file.Path(), u"001", 2, nullptr, false), 0);
    EXPECT_EQ(StoreFindings(),
              (std::vector<Finding>{{7, 3, msg::HCD6034E}, {0, 0, msg::HCD6063E}}));
    EXPECT_EQ(full.GetRecordNum(), 0);

    CLCValidResult::DeleteInstance();
    CLCAccCsvAccReport firstRow;
    EXPECT_EQ(firstRow.ReadFile(file.Path(), u"", 0, nullptr, true), 1);
    EXPECT_EQ(firstRow.GetFirstRowColumnNum(), 2);
    EXPECT_EQ(firstRow.GetRecordNum(), 0);
    EXPECT_TRUE(StoreFindings().empty());
}

// A first-row read takes no more than a full read could: a first line that does not end within
// the size limit belongs to a file that is larger.
TEST_F(CLCAccCsvFileTest, FirstRowReadStopsAtTheSizeLimit) {
    const size_t limit = CLCAccCsvFile::kMaxFileSize;
    struct Case {
        const char* name;
        std::string data;
        std::vector<Finding> findings;  // empty: the first row is read, of two columns
    };
    const Case cases[] = {
        {"a file at the limit without a line end", "001," + std::string(limit - 4, 'x'), {}},
        {"a larger file, its line end just inside",
         "001," + std::string(limit - 5, 'x') + "\n001,y\n",
         {}},
        {"its line end just outside",
         "001," + std::string(limit - 4, 'x') + "\r\n",
         {{0, 0, msg::HCD6063E}}},
        {"a quoted line end outside",
         "001,\"" + std::string(limit, '\n') + "\"",
         {{0, 0, msg::HCD6063E}}},
    };
    for (const Case& c : cases) {
        CLCValidResult::DeleteInstance();
        TempCsv file(c.data);
        CLCAccCsvAccReport parser;
        EXPECT_EQ(parser.ReadFile(file.Path(), u"", 0, nullptr, true), c.findings.empty() ? 1 : 0)
            << c.name;
        EXPECT_EQ(StoreFindings(), c.findings) << c.name;
        if (c.findings.empty()) {
            EXPECT_EQ(parser.GetFirstRowColumnNum(), 2) << c.name;
        }
    }
}

// The data ends at a file's first zero byte. Zero bytes that only pad the end of the file are
// harmless; anything after a zero byte would be lost, so the file is refused at the record and
// column of that byte. Large files (read into mapped memory) take the same way.
TEST_F(CLCAccCsvFileTest, ZeroByteEndsTheDataAndOnlyZeroBytesMayFollow) {
    const std::string zero(1, '\0');
    const std::string large(5u << 20, 'w');  // one column of 5 MiB
    const std::string bom = "\xFF\xFE";      // a UTF-16 text begins with it
    const Records two{{"385", "v", "v"}, {"385", "v", "v"}};
    struct Padded {
        const char* name;
        std::string data;
        Records records;
    } padded[] = {
        {"after a line end", Line(3) + "\n" + Line(3) + "\r\n" + std::string(4096, '\0'), two},
        {"after the last field", Line(3) + "\n" + Line(3) + zero + zero, two},
        {"a large file",
         Line(2) + "," + large + "\n" + std::string(1u << 20, '\0'),
         {{"385", "v", large}}},
    };
    for (const Padded& c : padded) {
        SCOPED_TRACE(c.name);
        TempCsv file(c.data);
        CLCAccCsvAccReport parser;
        EXPECT_EQ(parser.ReadFile(file.Path(), u"385", 3, nullptr, false), 1);
        EXPECT_TRUE(StoreFindings().empty());
        EXPECT_EQ(StoredRecords(parser), c.records);
    }
    struct Refused {
        const char* name;
        std::string data;
        Finding finding;
    } refused[] = {
        {"inside the second record",
         Line(3) + "\n" + Line(3) + zero + "x\n" + Line(3),
         {2, 3, msg::HCD6023E}},
        {"at the start of a line", Line(3) + "\n" + zero + Line(3) + "\n", {2, 1, msg::HCD6023E}},
        {"followed by a line end only", Line(3) + "\n" + zero + "\r\n", {2, 1, msg::HCD6023E}},
        {"inside quotes over two lines", "385,\"a\r\n" + zero + "b\",v\n", {1, 2, msg::HCD6023E}},
        {"a large file, near its end",
         Line(2) + "," + large + "\n" + Line(3) + zero + "v",
         {2, 3, msg::HCD6023E}},
        {"a UTF-16 text", bom + "3" + zero + "8" + zero + "5" + zero, {1, 1, msg::HCD6023E}},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        TempCsv file(c.data);
        CLCAccCsvAccReport parser;
        EXPECT_EQ(parser.ReadFile(file.Path(), u"385", 3, nullptr, false), 0);
        EXPECT_EQ(StoreFindings(), std::vector<Finding>{c.finding});
        CLCValidResult::DeleteInstance();
    }
}

// The zero byte's finding is the file's only one, ahead of the structural finding of the record
// it cuts short; the balance-certificate parser reads alike.
TEST_F(CLCAccCsvFileTest, ZeroByteFindingReplacesTheStructuralOne) {
    TempCsv file(Line(3, "001") + "\n" + Line(3, "001").substr(0, 5) + std::string(1, '\0') +
                 "v,v\n");
    CLCAccCsvAccReportCob parser;
    EXPECT_EQ(parser.ReadFile(file.Path(), u"001", 3, nullptr, false), 0);
    EXPECT_EQ(StoreFindings(), (std::vector<Finding>{{2, 2, msg::HCD6023E}}));
}

// Large files are read into a buffer of their own (mapped memory), and a text taken over is
// parsed in its own memory: the records must be those of the same text parsed from memory, up to
// a buffer that ends exactly on a 2 MiB boundary.
TEST_F(CLCAccCsvFileTest, LargeFileGivesTheRecordsOfItsTextInMemory) {
    const std::string lines[] = {
        "385,\"a,\"\"b\"\"\"x,  c  \r\n",
        "385,\x81\x40\x88\x9f\x81\x40,\"\r\n\"\n",
        "385," + std::string(2000, 'w') + "," + std::string(33, '\xe0') + "\r",
        "\r\n",
    };
    const size_t mebibyte = size_t{1} << 20;
    for (const size_t size : {4 * mebibyte - 17, 4 * mebibyte - 16, 5 * mebibyte + 3}) {
        SCOPED_TRACE(size);
        std::string data;
        for (size_t i = 0; data.size() < size; ++i) data += lines[i % std::size(lines)];
        data.resize(size - 4);
        data += ",z\n\xe0";  // the last record's end, then a lone lead byte
        TempCsv file(data);
        CLCAccCsvAccReport fromFile;
        EXPECT_EQ(fromFile.ReadFile(file.Path(), u"385", 0, nullptr, false), 0);
        CLCAccCsvAccReport fromMemory;
        EXPECT_EQ(fromMemory.ReadData(data.c_str(), u"385", nullptr), 1);
        CLCAccCsvAccReport takenOver;
        EXPECT_EQ(takenOver.ReadDataInPlace(data, u"385", nullptr), 1);
        EXPECT_GT(fromFile.GetRecordNum(), 1000);
        EXPECT_EQ(StoredRecords(fromFile), StoredRecords(fromMemory));
        EXPECT_EQ(StoredRecords(takenOver), StoredRecords(fromMemory));
        CLCValidResult::DeleteInstance();
    }
}

TEST_F(CLCAccCsvFileTest, MissingFileIsAnInternalError) {
    CLCAccCsvAccReport parser;
    EXPECT_EQ(parser.ReadFile(u"/nonexistent/vs_csv_missing.csv", u"385", 198, nullptr, false), 0);
    EXPECT_EQ(StoreFindings(), (std::vector<Finding>{{0, 0, msg::HCD6000E}}));
}

TEST_F(CLCAccCsvFileTest, BaseReaderHasNoParser) {
    TempCsv file("385,a\n");
    CLCAccCsvFile reader;
    EXPECT_EQ(reader.ReadFile(file.Path(), u"385", 2, nullptr, false), 0);
    EXPECT_EQ(reader.ReadData("385,a\n", u"385", nullptr), 0);
    EXPECT_EQ(reader.GetAccReport(), nullptr);
    EXPECT_EQ(reader.GetColumnValue(0, 0), nullptr);
}

}  // namespace
