// The readable view of a produced document: the shipped view of its form applied to it, as text
// for a terminal and as an HTML page; documents it refuses.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "DocumentView.h"

namespace {

const std::string kDefinitions = std::string(VS_SOURCE_DIR) + "/definitions";

// A balance certificate as a conversion of the sample wrote it (two loans), its software name
// holding markup.
std::string Certificate() {
    std::ifstream in(std::string(VS_TEST_DATA_DIR) + "/TEG900_document.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The line of the text that starts (after its indent) with `label` followed by blanks.
std::string LineOf(const std::string& text, const std::string& label) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, label.size() + 2, label + "  ") == 0)
            return line;
    }
    return {};
}

TEST(DocumentView, PrintsEachElementUnderItsLabel) {
    DocumentView view;
    ASSERT_TRUE(view.Render(Certificate(), kDefinitions)) << view.Error();
    const std::string text = view.Text();
    const struct {
        const char* label;
        const char* value;
    } rows[] = {
        {"Software", "<b>Soft & Co</b>"},
        {"証明書等の種類", "001"},
        {"年末残高の年", "令和6年"},  // era element and year made one date
        {"借入年月日", "令和2年4月10日"},
        {"償還期間（自）", "令和2年5月"},      // a date without a day
        {"取扱店の電話番号", "03-3412-5678"},  // a single element stays as it is
        {"年末残高", "28,450,000"},            // amounts with thousands separators
        {"摘要", "増改築工事（耐震改修）に係る借入金"},
    };
    for (const auto& row : rows) {
        const std::string line = LineOf(text, row.label);
        ASSERT_FALSE(line.empty()) << row.label << " missing in:\n" << text;
        EXPECT_EQ(line.substr(line.size() - std::string(row.value).size()), row.value) << line;
    }
    EXPECT_NE(text.find("年末残高等証明書\n========"), std::string::npos) << text;
    // The repeating section once per loan, numbered.
    EXPECT_NE(text.find("住宅借入金等 1\n"), std::string::npos);
    EXPECT_NE(text.find("住宅借入金等 2\n"), std::string::npos);
    // Amounts of one table end in the same column: right-aligned.
    const std::string balance = LineOf(text, "年末残高"), initial = LineOf(text, "当初金額");
    EXPECT_EQ(DisplayWidth(balance), DisplayWidth(initial)) << balance << '\n' << initial;
}

TEST(DocumentView, WritesAPageWithItsTextEscaped) {
    DocumentView view;
    ASSERT_TRUE(view.Render(Certificate(), kDefinitions)) << view.Error();
    const std::string html = view.Html();
    EXPECT_EQ(html.rfind("<!DOCTYPE html", 0), 0u) << html.substr(0, 80);
    EXPECT_NE(html.find("<td class=\"amount\">28,450,000</td>"), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;Soft &amp; Co&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
}

TEST(DocumentView, RefusesWhatIsNoDocumentOfOurs) {
    const std::string certificate = Certificate();
    const struct {
        const char* name;
        std::string xml;
        const char* error;
    } cases[] = {
        {"not XML", "row 1, column 2", "not a well-formed XML document"},
        {"cut short", certificate.substr(0, certificate.size() / 2), "not a well-formed"},
        {"a version that leaves the folder", "<TEG900 VR=\"../../tmp/x\"/>", "no form and version"},
        {"a form without a view", "<TEG999 VR=\"1.0\"/>", "TEG999_1.0_view.xsl is missing"},
    };
    for (const auto& c : cases) {
        DocumentView view;
        EXPECT_FALSE(view.Render(c.xml, kDefinitions)) << c.name;
        EXPECT_NE(view.Error().find(c.error), std::string::npos) << c.name << ": " << view.Error();
        EXPECT_TRUE(view.Text().empty()) << c.name;
    }
}

TEST(DocumentView, ReadsNoFileThatADocumentNames) {
    const std::string xml =
        "<!DOCTYPE TEG900 [<!ENTITY secret SYSTEM \"file://" VS_SOURCE_DIR
        "/CMakeLists.txt\">]>"
        "<TEG900 VR=\"1.0\" softNM=\"x\"><WIA00000><WIA00040><WIE00010>&secret;</WIE00010>"
        "</WIA00040></WIA00000></TEG900>";
    DocumentView view;
    if (view.Render(xml, kDefinitions)) {
        EXPECT_EQ(view.Text().find("cmake_minimum_required"), std::string::npos);
        EXPECT_EQ(view.Html().find("cmake_minimum_required"), std::string::npos);
    }
}

TEST(DocumentView, PrintsNoControlCharacterToATerminal) {
    // DEL and C1 controls are characters XML admits; some terminals obey them.
    const std::string xml =
        "<TEG900 VR=\"1.0\" softNM=\"a\x7f\xc2\x9b[2Jb\xc2\x85\"><WIA00000/></TEG900>";
    DocumentView view;
    ASSERT_TRUE(view.Render(xml, kDefinitions)) << view.Error();
    EXPECT_EQ(LineOf(view.Text(), "Software"),
              "Software     a\xef\xbf\xbd\xef\xbf\xbd[2Jb\xef\xbf\xbd");
}

TEST(DocumentView, MeasuresTextAsATerminalShowsIt) {
    const struct {
        const char* text;
        size_t width;
    } cases[] = {{"", 0}, {"abc", 3}, {"年末残高", 8}, {"ﾔﾏﾀﾞ", 4}, {"Ｔ1", 3}, {"令和6年", 7}};
    for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

}  // namespace
