// The findings report: the page, the full list beside it as CSV, the documents' views; text from
// the CSV escaped everywhere. (The page in a browser: report_in_browser.py.)

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FindingsReport.h"
#include "ToolsTestSupport.h"

namespace {

namespace fs = std::filesystem;
using toolstest::Count;

// The severity comes from the code's eighth character: "HCD6132W" has 'W' at index 7, so it is a
// warning. Every code passed in must therefore have at least eight characters. The message is
// built from the code, so the expected CSV rows can be written out in full.
Finding Make(int row, int column, const char* code, std::string label,
             std::optional<std::string> value) {
    Finding f;
    f.row = row;
    f.column = column;
    f.code = code;
    f.warning = code[7] == 'W';
    f.message = std::string("message of ") + code;
    f.columnLabel = std::move(label);
    f.value = std::move(value);
    return f;
}

// Every test gets a fresh temporary folder. m_folder refers to that folder's path, and it is
// declared after m_temp so that the reference binds to a member that is already built.
class FindingsReportTest : public ::testing::Test {
protected:
    // A failed check of ten records. The file name holds markup characters so the tests can see
    // that command-line text is escaped.
    FindingsReport::Summary Summary() const {
        FindingsReport::Summary s;
        s.command = "check";
        s.kind = "specific-account";
        s.form = "TEG204";
        s.version = "1.0";
        s.file = "in<put>.csv";
        s.records = 10;
        s.outcome = "E_FAIL";
        return s;
    }

    support::TempDir m_temp;
    const fs::path& m_folder = m_temp.path();
};

// The page's table is limited to two findings out of five, so it must say "first 2 of 5" and link
// to the full CSV list next to the page. The counts cover all five findings: four errors and one
// warning. HCD6069E and column 17 each appear twice. Row 99999 with an argument set stands for an
// argument finding.
TEST_F(FindingsReportTest, WritesThePageAndTheFullListBesideIt) {
    Finding argument = Make(99999, 4, "HCD6016E", "", std::nullopt);
    argument.argument = "--definitions";
    const std::vector<Finding> findings = {
        Make(1, 7, "HCD6041E", "提出者の法人番号", "<script>alert(1)</script>"),
        Make(2, 17, "HCD6069E", "生年月日（元号）", "a,\"b\"\nc"),
        Make(3, 17, "HCD6069E", "生年月日（元号）", "9"),
        Make(4, 0, "HCD6132W", "", std::nullopt),
        argument,
    };
    FindingsReport::Summary summary = Summary();
    // The cancelling signal is added to the outcome cell as ", cancelled by SIGINT".
    summary.cancelledBy = "SIGINT";
    FindingsReport report((m_folder / "report.html").string(), 2);
    ASSERT_TRUE(report.Write(summary, findings, {}, "")) << report.Error();
    EXPECT_EQ(report.CsvPath(), (m_folder / "report.findings.csv").string());

    const std::string page = support::ReadBytes(m_folder / "report.html");
    EXPECT_NE(page.find("<td>TEG204 1.0 (specific-account)</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>10</td>"), std::string::npos);  // records
    EXPECT_NE(page.find(">E_FAIL, cancelled by SIGINT</td>"), std::string::npos);
    // The table holds the first two findings and says where the rest are.
    EXPECT_EQ(Count(page, "<tr class=\"error\" data-code="), 2u);
    EXPECT_NE(page.find("first 2 of 5 findings"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"report.findings.csv\">"), std::string::npos);
    // The counts cover all of them.
    EXPECT_NE(page.find("<td id=\"errors\" class=\"number\">4</td>"), std::string::npos);
    EXPECT_NE(page.find("<td id=\"warnings\" class=\"number\">1</td>"), std::string::npos);
    EXPECT_NE(page.find("<option value=\"HCD6069E\">HCD6069E (2)</option>"), std::string::npos);
    EXPECT_NE(page.find("<option value=\"17\">17 生年月日（元号）</option>"), std::string::npos);
    EXPECT_NE(page.find("column 17 (生年月日（元号）): 2</title>"), std::string::npos);
    // Text from the CSV and the command line is escaped: the page's one script is its own.
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("in&lt;put&gt;.csv"), std::string::npos);
    EXPECT_EQ(Count(page, "<script"), 1u);
    // Self-contained: nothing is fetched from elsewhere.
    EXPECT_EQ(page.find("src="), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos);

    const std::string csv = support::ReadBytes(m_folder / "report.findings.csv");
    // In the CSV list, a value holding a comma, a quote or a line end is quoted, with its quotes
    // doubled. A finding without a value has an empty field. An argument finding puts its option
    // in the label column. Markup stays as it is here: escaping is for the page only.
    EXPECT_EQ(csv,
              "row,column,label,value,code,severity,message\n"
              "1,7,提出者の法人番号,<script>alert(1)</script>,HCD6041E,error,message of HCD6041E\n"
              "2,17,生年月日（元号）,\"a,\"\"b\"\"\nc\",HCD6069E,error,message of HCD6069E\n"
              "3,17,生年月日（元号）,9,HCD6069E,error,message of HCD6069E\n"
              "4,0,,,HCD6132W,warning,message of HCD6132W\n"
              "99999,4,--definitions,,HCD6016E,error,message of HCD6016E\n");
}

// The CSV and views names start from the page's path. Only a .html or .htm ending is dropped.
// "report.page" keeps its ending, and the dot in the folder "a.b" is not taken as one.
TEST_F(FindingsReportTest, NamesItsFilesAfterThePage) {
    const struct {
        const char* page;
        const char* csv;
        const char* views;
    } cases[] = {
        {"r.html", "r.findings.csv", "r.views"},
        {"r.htm", "r.findings.csv", "r.views"},
        {"report", "report.findings.csv", "report.views"},
        {"a.b/report.page", "a.b/report.page.findings.csv", "a.b/report.page.views"},
    };
    for (const auto& c : cases) {
        FindingsReport report(c.page, 10);
        EXPECT_EQ(report.CsvPath(), c.csv) << c.page;
        EXPECT_EQ(report.ViewsFolder(), c.views) << c.page;
    }
}

// Each document pairs the CSV line it came from with its XML. The full certificate gets a view,
// numbered in five digits from 00001 in list order. The XML that is cut short gets no view file,
// and the page says why in its place. The CSV line shown on the page is escaped like the rest of
// the page.
TEST_F(FindingsReportTest, LinksEachDocumentToItsView) {
    std::ifstream in(std::string(VS_TEST_DATA_DIR) + "/TEG900_document.xml", std::ios::binary);
    std::stringstream xml;
    xml << in.rdbuf();
    const std::string certificate = xml.str();
    const std::vector<FindingsReport::Document> documents = {
        {"\"D0001\",\"-\",\"<i>高橋</i>\",\"x.xml\"", certificate},
        {"\"D0002\",\"-\",\"y\",\"y.xml\"", "<TEG900 VR=\"1.0\">cut"},
    };
    FindingsReport::Summary summary = Summary();
    summary.command = "convert";
    summary.outcome = "S_OK";
    FindingsReport report((m_folder / "conv.html").string(), 10);
    ASSERT_TRUE(report.Write(summary, {}, documents, std::string(VS_SOURCE_DIR) + "/definitions"))
        << report.Error();
    const std::string page = support::ReadBytes(m_folder / "conv.html");
    EXPECT_NE(page.find("<a href=\"conv.views/00001.html\"><code>&quot;D0001&quot;,&quot;-&quot;,"
                        "&quot;&lt;i&gt;高橋&lt;/i&gt;&quot;"),
              std::string::npos);
    EXPECT_NE(page.find("no view: not a well-formed XML document"), std::string::npos);
    EXPECT_NE(page.find("<td id=\"documents\" class=\"number\">2</td>"), std::string::npos);
    EXPECT_NE(support::ReadBytes(m_folder / "conv.views" / "00001.html").find("28,450,000"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(m_folder / "conv.views" / "00002.html"));
}

// Write refuses, says why, and leaves the input's bytes untouched in each case. That holds when
// the folder does not exist, when the page path is the input itself, and when the page "in.html"
// would put its list on the input "in.findings.csv".
TEST_F(FindingsReportTest, SaysWhenItCannotWriteAndNeverReplacesTheInput) {
    const std::string input = (m_folder / "in.findings.csv").string();
    std::ofstream(input) << "385,1\n";
    const struct {
        const char* name;
        std::string page;
        const char* error;
    } cases[] = {
        {"a missing folder", (m_folder / "missing" / "report.html").string(), "cannot write"},
        {"the page on the input", input, "would replace the input"},
        {"the list on the input", (m_folder / "in.html").string(), "would replace the input"},
    };
    for (const auto& c : cases) {
        FindingsReport::Summary summary = Summary();
        summary.file = input;
        FindingsReport report(c.page, 10);
        EXPECT_FALSE(report.Write(summary, {Make(1, 1, "HCD6034E", "", "")}, {}, "")) << c.name;
        EXPECT_NE(report.Error().find(c.error), std::string::npos)
            << c.name << ": " << report.Error();
        EXPECT_EQ(support::ReadBytes(input), "385,1\n") << c.name;
    }
}

}  // namespace
