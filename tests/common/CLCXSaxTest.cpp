/*
 * Checks the UTF-16 SAX wrapper CLCXSax across several situations. Documents built as the writers
 * build them parse cleanly. Malformed input and misuse return 0 with one fixed finding and a trace
 * entry. The quiet forms leave the store and trace to Record(), and one reused reader matches
 * fresh readers. Outside fetches and entity expansion are refused, and SAX and DOM wrappers end
 * independently. StoreFindings reads the process-wide CLCValidResult store, so tests clear it
 * before every parse they compare.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

#include "common/CLCAccCommon.h"
#include "common/CLCXDom.h"
#include "common/CLCXSax.h"
#include "common/CommonTestSupport.h"
#include "common/XmlTestSupport.h"
#include "diagnostics/MessageCatalog.h"
#include "platform/CodePage.h"

namespace {

using commontest::Utf8;
using support::Finding;
using support::StoreFindings;

// Every failing parse in this file expects exactly this one finding: zero in both position fields
// and HCD6000E, whatever the cause.
const std::vector<Finding> kUnexpected = {{0, 0, msg::HCD6000E}};

// A produced document as the writers build it: stylesheet instruction, namespaces, no declaration,
// values escaped with EscapeXmlText.
std::u16string ProducedDocument(std::u16string_view value) {
    // The value is escaped twice, once as element text and once inside a double-quoted attribute,
    // so each value has to come out valid in both places.
    std::u16string xml =
        u"<?xml-stylesheet type=\"text/xsl\" href=\"https://xml.vindrasollek.example/TEG203.xsl\"?>"
        u"<TEG203 xmlns=\"http://xml.vindrasollek.example/XSD/general\" "
        u"xmlns:gen=\"http://xml.vindrasollek.example/XSD/kyotsu\" id=\"TEG20326012909012834001\">"
        u"<gen:NAME>";
    CLCAccCommon::EscapeXmlText(value, xml);
    xml += u"</gen:NAME><KANA a=\"";
    CLCAccCommon::EscapeXmlText(value, xml);
    xml += u"\"/></TEG203>";
    return xml;
}

class CLCXSaxTest : public ::testing::Test {
protected:
    // Clearing the shared store on both sides keeps one test's findings out of the next test's
    // comparisons.
    void SetUp() override { CLCValidResult::DeleteInstance(); }
    void TearDown() override { CLCValidResult::DeleteInstance(); }
};

TEST_F(CLCXSaxTest, ProducedDocumentsWithEscapedValuesAreWellFormed) {
    CLCXSax sax;
    ASSERT_EQ(sax.Initialize(), 1);
    // The values cover Japanese text, all five markup characters, an already-escaped entity that
    // must be escaped again, the empty string, and characters outside the Basic Multilingual
    // Plane, which UTF-16 holds as surrogate pairs.
    for (std::u16string_view value :
         {u"株式会社 テスト", u"a<b&\"c'>", u"&amp;", u"", u"\U0002000B𠀋"}) {
        const std::u16string xml = ProducedDocument(value);
        EXPECT_EQ(sax.Parse(xml.c_str(), u"Vindrasollek", u"UTF-16"), 1) << Utf8(xml);
    }
    EXPECT_TRUE(StoreFindings().empty());
}

TEST_F(CLCXSaxTest, MalformedDocumentsFailWithLineAndColumnInTheTrace) {
    struct Case {
        const char* name;
        std::u16string xml;
        const char* position;  // expected " (行番号: l, 列番号: c)"
    };
    // Positions are 1-based, and the expected column is where the parser stops, not always the
    // offending character: in <v>A&B</v> the & is column 5, but the expected column 7 is the <
    // that follows the name B.
    const Case cases[] = {
        {"unescaped ampersand in a value", u"<r>\n<v>A&B</v>\n</r>", "行番号: 2, 列番号: 7"},
        {"unescaped less-than in an attribute", u"<r a=\"<\"/>", "行番号: 1, 列番号: 8"},
        {"missing end tag", u"<r>\n<v>x\n</r>", "行番号: 3, 列番号: 3"},
        {"two roots", u"<r/><r/>", "行番号: 1, 列番号: 5"},
    };
    for (const Case& c : cases) {
        // A folder and a cleared store per case keep each case's trace and findings apart.
        support::TraceFolder folder("sax_malformed");
        CLCValidResult::DeleteInstance();
        CLCXSax sax;
        ASSERT_EQ(sax.Initialize(), 1);
        EXPECT_EQ(sax.Parse(c.xml.c_str(), u"Vindrasollek", u"UTF-16"), 0) << c.name;
        EXPECT_EQ(StoreFindings(), kUnexpected) << c.name;
        const std::string trace = Utf8(folder.TraceText());
        // The entry must be the method name, the fixed error line, then a parser message ending in
        // this exact position in parentheses, each line ended by CR LF.
        EXPECT_TRUE(std::regex_search(trace, std::regex("CLCXSax::Parse--\r\n"
                                                        "想定しないエラーが発生しました。\r\n"
                                                        "[^\r\n]+ \\(" +
                                                        std::string(c.position) + "\\)\r\n")))
            << c.name << ": " << trace;
    }
}

TEST_F(CLCXSaxTest, QuietFormsRecordNothingAndHandBackWhatParseRecords) {
    // A check on a helper thread leaves the error store and the trace to the operation's thread:
    // the quiet forms record nothing, and Record() then gives exactly what Parse gives.
    struct Case {
        const char* name;
        std::u16string xml;
        int result;
    };
    const Case cases[] = {
        {"well-formed", ProducedDocument(u"a<b"), 1},
        {"control character in a value", u"<r>\n<v>a\u0001b</v>\n</r>", 0},
        {"missing end tag", u"<r>\n<v>x\n</r>", 0},
        {"empty text", u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string parseTrace;
        std::vector<Finding> parseFindings;
        {
            // The plain Parse runs first in its own scope to capture the trace and findings that
            // the quiet path must reproduce.
            support::TraceFolder folder("sax_quiet_plain");
            CLCValidResult::DeleteInstance();
            CLCXSax sax;
            ASSERT_EQ(sax.Initialize(), 1);
            EXPECT_EQ(sax.Parse(c.xml.c_str(), u"Vindrasollek", u"UTF-16"), c.result);
            parseTrace = folder.TraceText();
            parseFindings = StoreFindings();
        }
        support::TraceFolder folder("sax_quiet");
        CLCValidResult::DeleteInstance();
        CLCXSax sax;
        CLCXSax::Failure failure;
        ASSERT_EQ(sax.InitializeQuietly(failure), 1);
        int result = -1;
        // result starts at -1, so a lambda that never ran shows up as a mismatch rather than as a
        // pass.
        std::thread helper(
            [&] { result = sax.ParseQuietly(c.xml.c_str(), u"Vindrasollek", u"UTF-16", failure); });
        helper.join();
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(StoreFindings().empty());
        EXPECT_EQ(folder.TraceText(), u"");
        // Record is called only on failure; on success the store must stay as empty as Parse left
        // it.
        if (result == 0) failure.Record();
        EXPECT_EQ(StoreFindings(), parseFindings);
        // The entries differ at most in their time and the source line that wrote them.
        const std::regex clock("--[0-9-]+:[0-9]+:[0-9]+ ");
        const std::regex line(" Line:[0-9]+\\]");
        const auto masked = [&](const std::u16string& trace) {
            return std::regex_replace(std::regex_replace(Utf8(trace), clock, "--T "), line, "]");
        };
        EXPECT_EQ(masked(folder.TraceText()), masked(parseTrace));
        // A trace entry appears exactly when the parse fails, so the empty-text case also writes
        // one.
        EXPECT_EQ(parseTrace.empty(), c.result == 1);
    }
}

TEST_F(CLCXSaxTest, OneReaderParsesDocumentAfterDocumentAsFreshReadersDo) {
    // The reader keeps the memory of one document's declarations for the next: documents of
    // different element names, sizes and outcomes, in turn on one reader, give the results and
    // findings a fresh reader gives for each.
    std::u16string many = u"<r>";
    // Element i is named e, then i, then i % 40 x's, and its attribute b holds i v's; for i = 41
    // that gives e41x with 41 v's. Names and sizes therefore keep changing.
    for (int i = 0; i < 300; ++i) {
        // Built by appending: the same text as a chain of + makes GCC 12 warn falsely.
        std::u16string name(1, u'e');
        name += codepage::AnsiToWide(std::to_string(i));
        name.append(static_cast<size_t>(i % 40), u'x');
        many += u'<';
        many += name;
        many += u" a=\"1\" b=\"";
        many.append(static_cast<size_t>(i), u'v');
        many += u"\">t</";
        many += name;
        many += u'>';
    }
    many += u"</r>";
    // Passing and failing documents alternate, ending with the large document again after all the
    // others. The list includes a document cut at half its length, an internal DTD, an undeclared
    // entity, a 100,000-character value and a duplicate attribute.
    const std::u16string documents[] = {
        ProducedDocument(u"株式会社 テスト"),
        many,
        u"<r>\n<v>A&B</v>\n</r>",
        many.substr(0, many.size() / 2),
        u"<!DOCTYPE r [<!ENTITY e \"v\"><!ELEMENT r ANY>]><r a=\"&e;\">&e;</r>",
        u"<r>&e;</r>",
        ProducedDocument(std::u16string(100000, u'漢')),
        u"<r a=\"1\" a=\"2\"/>",
        many,
    };
    CLCXSax reused;
    ASSERT_EQ(reused.Initialize(), 1);
    for (int round = 0; round < 2; ++round) {
        for (const std::u16string& xml : documents) {
            SCOPED_TRACE(Utf8(xml.substr(0, 60)));
            // The store is cleared before the fresh parse and again before the reused one, so each
            // findings list belongs to a single parse.
            CLCValidResult::DeleteInstance();
            int expected = 0;
            {
                CLCXSax fresh;
                ASSERT_EQ(fresh.Initialize(), 1);
                expected = fresh.Parse(xml.c_str(), u"Vindrasollek", u"UTF-16");
            }
            const std::vector<Finding> expectedFindings = StoreFindings();
            CLCValidResult::DeleteInstance();
            EXPECT_EQ(reused.Parse(xml.c_str(), u"Vindrasollek", u"UTF-16"), expected);
            EXPECT_EQ(StoreFindings(), expectedFindings);
        }
    }
}

TEST_F(CLCXSaxTest, MisuseIsAnInternalError) {
    struct Case {
        const char* name;
        bool initialize;
        const char16_t* text;
        const char16_t* bufferId;
        const char16_t* encoding;
    };
    // Parse needs Initialize first, three non-null arguments and non-empty text. Breaking any one
    // of these gives 0, the fixed finding and the error line in the trace.
    const Case cases[] = {
        {"parse before initialize", false, u"<r/>", u"Vindrasollek", u"UTF-16"},
        {"null text", true, nullptr, u"Vindrasollek", u"UTF-16"},
        {"null buffer id", true, u"<r/>", nullptr, u"UTF-16"},
        {"null encoding", true, u"<r/>", u"Vindrasollek", nullptr},
        {"empty text", true, u"", u"Vindrasollek", u"UTF-16"},
    };
    for (const Case& c : cases) {
        support::TraceFolder folder("sax_misuse");
        CLCValidResult::DeleteInstance();
        CLCXSax sax;
        if (c.initialize) {
            ASSERT_EQ(sax.Initialize(), 1) << c.name;
        }
        EXPECT_EQ(sax.Parse(c.text, c.bufferId, c.encoding), 0) << c.name;
        EXPECT_EQ(StoreFindings(), kUnexpected) << c.name;
        EXPECT_NE(folder.TraceText().find(u"CLCXSax::Parse--\r\n想定しないエラーが発生しました。"),
                  std::u16string::npos)
            << c.name;
    }
}

TEST_F(CLCXSaxTest, NothingOutsideTheBufferIsFetchedAndBombsAreRefused) {
    xmltest::ConnectionWatch http;
    const std::string head = "<?xml version=\"1.0\"?>\n";
    // Three cases point at the counting port (external DTD, external entity, external parameter
    // entity) and one at a local file. The last is the expansion bomb.
    const std::string cases[] = {
        head + "<!DOCTYPE r SYSTEM \"" + http.Url("ext.dtd") + "\">\n<r/>",
        head + "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + http.Url("e.txt") + "\">]>\n<r>&e;</r>",
        head + "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>\n<r>&e;</r>",
        head + "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + http.Url("p.ent") + "\"> %p;]>\n<r/>",
        xmltest::EntityBomb(),
    };
    CLCXSax sax;
    ASSERT_EQ(sax.Initialize(), 1);
    for (const std::string& xml : cases) {
        CLCValidResult::DeleteInstance();
        const std::u16string wide = codepage::Utf8ToWide(xml);
        EXPECT_EQ(sax.Parse(wide.c_str(), u"Vindrasollek", u"UTF-16"), 0) << xml;
        EXPECT_EQ(StoreFindings(), kUnexpected) << xml;
    }
    // Checked after all cases, so a fetch attempted by any of them counts.
    EXPECT_EQ(http.Connections(), 0);
}

TEST_F(CLCXSaxTest, WrappersOfBothKindsEndIndependently) {
    const std::u16string xml = ProducedDocument(u"x");
    // The DOM wrapper stays alive while SAX readers start and end, one explicitly and one on
    // another thread. It must still parse afterwards, and a SAX reader begun after the DOM is
    // terminated must still work.
    CLCXDom dom;
    ASSERT_EQ(dom.Initialize(), 1);
    {
        CLCXSax sax;
        ASSERT_EQ(sax.Initialize(), 1);
        EXPECT_EQ(sax.Parse(xml.c_str(), u"Vindrasollek", u"UTF-16"), 1);
        sax.Terminate();
    }
    std::thread worker([&xml] {
        CLCXSax sax;
        ASSERT_EQ(sax.Initialize(), 1);
        EXPECT_EQ(sax.Parse(xml.c_str(), u"Vindrasollek", u"UTF-16"), 1);
    });
    worker.join();
    ASSERT_EQ(dom.Parse("<r><a/></r>", u"Vindrasollek", u"UTF-8"), 1);
    EXPECT_EQ(dom.MoveToFirstChild(), 0);
    dom.Terminate();

    CLCXSax last;
    ASSERT_EQ(last.Initialize(), 1);
    EXPECT_EQ(last.Parse(xml.c_str(), u"Vindrasollek", u"UTF-16"), 1);
    EXPECT_TRUE(StoreFindings().empty());
}

}  // namespace
