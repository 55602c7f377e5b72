// Findings as people read them: positions, column labels from the definitions folder, cell
// values, and the one line of text each becomes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ColumnLabels.h"
#include "Finding.h"
#include "tools/ToolsTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Every finding made here has the same code and message, so cases differ only in position, label
// and value. A value of std::nullopt means no cell value is known, and FindingLine prints nothing
// for it. An empty string is a known empty cell, and FindingLine prints it as "".
Finding Make(int row, int column, std::string label = "",
             std::optional<std::string> value = std::nullopt) {
    Finding finding;
    finding.row = row;
    finding.column = column;
    finding.code = "HCD6037E";
    finding.message = "text";
    finding.columnLabel = std::move(label);
    finding.value = std::move(value);
    return finding;
}

// Joins `times` copies of the text. A count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// FindingLine puts the position first, then the label in parentheses, then the value in quotes
// with inner quotes doubled, then the code and message. A value wider than 60 terminal columns is
// cut to at most 59 columns and followed by "…". For example, 30 "x" take 30 columns and 14 "あ"
// take 28, which makes 58. A fifteenth wide character would make 60, so the cut falls before it. A
// row without a column prints as "row N", and row 0 with column 0 as "file".
TEST(Finding, IsOneLineOfText) {
    const std::string sixty = Repeat("x", 60);
    const struct {
        const char* name;
        Finding finding;
        std::string line;
    } cases[] = {
        {"numbers only", Make(3, 7), "row 3, column 7: HCD6037E text"},
        {"label and value", Make(3, 7, "法人番号", "901X"),
         "row 3, column 7 (法人番号) \"901X\": HCD6037E text"},
        {"empty value", Make(3, 7, "", ""), "row 3, column 7 \"\": HCD6037E text"},
        {"quote doubled", Make(1, 2, "", "a\"b"), "row 1, column 2 \"a\"\"b\": HCD6037E text"},
        {"value of 60 characters kept", Make(1, 2, "", sixty),
         "row 1, column 2 \"" + sixty + "\": HCD6037E text"},
        {"longer value cut", Make(1, 2, "", sixty + "y"),
         "row 1, column 2 \"" + sixty.substr(0, 59) + "…\": HCD6037E text"},
        {"cut between characters, wide ones taking two columns",
         Make(1, 2, "", Repeat("x", 30) + Repeat("あ", 40)),
         "row 1, column 2 \"" + Repeat("x", 30) + Repeat("あ", 14) + "…\": HCD6037E text"},
        {"wide value of 60 columns kept", Make(1, 2, "", Repeat("あ", 30)),
         "row 1, column 2 \"" + Repeat("あ", 30) + "\": HCD6037E text"},
        {"half-width katakana one column each", Make(1, 2, "", Repeat("ｱ", 61)),
         "row 1, column 2 \"" + Repeat("ｱ", 59) + "…\": HCD6037E text"},
        {"control characters shown",
         Make(1, 2, "a\tb",
              "x\r\ny\x1B"
              "\xC2\x80"),
         "row 1, column 2 (a␉b) \"x␍␊y␛\xEF\xBF\xBD\": HCD6037E text"},
        {"whole row", Make(4, 0), "row 4: HCD6037E text"},
        {"whole file", Make(0, 0), "file: HCD6037E text"},
        {"argument", Make(kArgumentRow, 2), "argument --type: HCD6037E text"},
        {"unknown argument", Make(kArgumentRow, 9), "argument argument 9: HCD6037E text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Tab, CR, LF and ESC come out as Unicode control pictures. The C1 control U+0080 comes
        // out as U+FFFD.
        EXPECT_EQ(FindingLine(c.finding), c.line);
    }
}

// Writes a file into a folder.
void Write(const fs::path& folder, const std::string& name, const std::string& text) {
    // Binary mode keeps the "\r\n" inside the labels text, so the label reader sees a CRLF line
    // end as well as plain LF ones.
    std::ofstream(folder / name, std::ios::binary) << text;
}

// The labels file is chosen by form and version: certificates read TEG900_1.0. A specific-account
// report of type 385 reads TEG203 or TEG204, depending on how many columns the record has. A
// comment line, a line without a tab and a column-0 line sit around the useful lines and must not
// stop columns 1 and 2 from being found.
TEST(Finding, TakesLabelsAndValuesFromTheDefinitionsAndTheFile) {
    const support::TempDir folder;
    Write(folder.path(), "TEG900_1.0_labels.tsv",
          "# comment\n1\t種類\r\n2\tコード\nbad line\n0\tnone\n");
    Write(folder.path(), "TEG203_1.0_labels.tsv", "2\t整理番号1\n");
    Write(folder.path(), "TEG204_1.0_labels.tsv", "2\t204の2\n");
    const std::string definitions = folder.path().string();
    // "385", then a quoted "A1", then 196 commas make 198 fields. The second record makes 224
    // fields. The value read back is A1, without its quotes.
    const std::string record198 = "385,\"A1\"" + std::string(196, ',') + "\r\n";
    const std::string record224 = "385,B2" + std::string(222, ',') + "\r\n";

    const struct {
        const char* name;
        std::string kind, type, version, definitions;
        std::optional<std::string> bytes;
        // Entries 0 and 1 belong to the findings at (1, 1) and (1, 2). "-" stands for an empty
        // label or for no value.
        std::vector<std::string> labels, values;  // of findings at (1, 1), (1, 2); "-": none
    } cases[] = {
        {"certificate",
         "certificate-of-balance",
         " 001 ",
         "1.0",
         definitions,
         "001,G1\r\n",
         {"種類", "コード"},
         {"001", "G1"}},
        {"report of 198 columns",
         "specific-account",
         "385",
         "1.0",
         definitions,
         record198,
         {"-", "整理番号1"},
         {"385", "A1"}},
        {"report of 224 columns",
         "specific-account",
         "385",
         "1.0",
         definitions,
         record224,
         {"-", "204の2"},
         {"385", "B2"}},
        {"folder without labels",
         "certificate-of-balance",
         "001",
         "1.0",
         "/nonexistent",
         "001,G1\r\n",
         {"-", "-"},
         {"001", "G1"}},
        {"other version",
         "certificate-of-balance",
         "001",
         "2.0",
         definitions,
         "001,G1\r\n",
         {"-", "-"},
         {"001", "G1"}},
        {"file not readable: labels still",
         "certificate-of-balance",
         "001",
         "1.0",
         definitions,
         std::nullopt,
         {"種類", "コード"},
         {"-", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The third finding is about argument 4, which the check expects to name as --definitions.
        // The fourth is about the whole file. Neither of them points at a cell, so neither may get
        // a value.
        std::vector<Finding> findings = {Make(1, 1), Make(1, 2), Make(kArgumentRow, 4), Make(0, 0)};
        int reads = 0;
        // The reader is handed the most bytes it may return, and returns nullptr when the file
        // cannot be read. Counting the calls shows that two cell findings still cost one read.
        FindingSources sources{c.kind, c.type, c.version, c.definitions, [&](size_t) {
                                   ++reads;
                                   return c.bytes ? &*c.bytes : nullptr;
                               }};
        // The labels come from the definitions folder and don't need the file's bytes, so the
        // unreadable-file case still gets them.
        AddFindingDetails(findings, sources);
        EXPECT_EQ(reads, 1);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(findings[i].columnLabel, c.labels[i] == "-" ? "" : c.labels[i]);
            EXPECT_EQ(findings[i].value.value_or("-"), c.values[i]);
            EXPECT_EQ(findings[i].argument, "");
        }
        EXPECT_EQ(findings[2].argument, "--definitions");
        EXPECT_EQ(findings[2].columnLabel, "");
        EXPECT_FALSE(findings[2].value);
        EXPECT_FALSE(findings[3].value);
    }

    // Findings that point at no cell don't read the file.
    std::vector<Finding> noCells = {Make(0, 0), Make(kArgumentRow, 1), Make(3, 0)};
    // A whole-file finding, an argument finding and a whole-row finding (column 0) point at no
    // cell. The reader must therefore never be called. Argument 1 is named CSV_FILE.
    AddFindingDetails(noCells, {"certificate-of-balance", "001", "1.0", definitions, [](size_t) {
                                    ADD_FAILURE() << "the file was read";
                                    return static_cast<const std::string*>(nullptr);
                                }});
    EXPECT_EQ(noCells[1].argument, "CSV_FILE");
}

TEST(Finding, ReadsNoMoreOfALargeFileThanItsCellsNeed) {
    // 60,000 records of 20 bytes: 1.2 MB, which the first start read does not hold.
    std::string data;
    // Each record is "001," (4 bytes), the row number padded with blanks to 14 bytes, and "\r\n"
    // (2 bytes): 20 bytes. Cell (1, 2) reads back as "1", so the padding blanks are not part of
    // the value.
    for (int row = 1; row <= 60000; ++row) {
        const std::string number = std::to_string(row);
        data += "001," + number + std::string(14 - number.size(), ' ') + "\r\n";
    }
    const struct {
        const char* name;
        int row;
        // A cell in the first records is found in the first start of the data that is read. The
        // last record, or a row past the end, needs a second and longer start.
        size_t reads;  // how many starts of the data were asked for
    } cases[] = {
        {"cells in the first records", 2, 1},
        {"the last record", 60000, 2},
        {"a row past the end", 60001, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> asked;
        // `start` lives outside the callback, so the pointer it returns stays valid after the
        // call.
        std::string start;
        std::vector<Finding> findings = {Make(1, 2), Make(c.row, 2)};
        // The callback records each byte limit it is given and returns at most that many bytes of
        // the data. The empty definitions folder gives no labels; only values are checked here.
        AddFindingDetails(findings, {"certificate-of-balance", "001", "1.0", "", [&](size_t most) {
                                         asked.push_back(most);
                                         start = data.substr(0, most);
                                         return &start;
                                     }});
        EXPECT_EQ(asked.size(), c.reads);
        EXPECT_EQ(findings[0].value.value_or("-"), "1");
        // A row past the end has no value, even after the whole data has been read.
        EXPECT_EQ(findings[1].value.value_or("-"),
                  c.row <= 60000 ? std::to_string(c.row) : std::string("-"));
    }
}

}  // namespace
