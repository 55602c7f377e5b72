/*
 * Tests the specific-account report node CLCAccDataDefReport, which writes CSV records into one
 * XML document per holder in a CSVConvResult. Writer loads a template from a generated definition,
 * parses CSV text and calls WriteNode record by record; its parsers are kept, so a later Write
 * adds to the documents of an earlier one. A holder's first record opens a document with the
 * stylesheet and root tag, later records add their section before the last section marker up to
 * maxOccurs, and AddClosingTag ends each document. The last group runs the same failures through
 * both report kinds by a table of functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "DefinitionTestSupport.h"
#include "csv/CLCAccGeneric.h"
#include "definition/CLCAccDataDefReport.h"
#include "definition/CLCAccDefinition.h"
#include "definition/CLCAccDefinitionCob.h"
#include "diagnostics/CSVConvResult.h"

using deftest::Body;
using deftest::Definition;
using deftest::Record;
using support::FreshStore;
using support::StoreFindings;
using support::TempDir;

namespace {

// Head, one ZLG00000 section per record, the ZLH00000 totals (TEG204 layout).
const std::string kItems204 = R"(<item type="Normal" id="HEAD" parent="TEG204"/>
<item type="Normal" id="NAME" parent="HEAD" column="15"/>
<item type="Normal" id="ZLG00000" parent="TEG204"/>
<item type="Normal" id="AMT" parent="ZLG00000" column="30"/>
<item type="Normal" id="ZLH00000" parent="TEG204"/>
<item type="Normal" id="TOTAL" parent="ZLH00000" column="31"/>
)";

// Builds the report attributes of a definition, with the column count and maxOccurs written as
// decimal text.
std::string Report(const std::string& id, int columns, int maxOccurs) {
    return "reportId=\"" + id + "\" reportVR=\"1.0\" columnNum=\"" + std::to_string(columns) +
           "\" maxOccurs=\"" + std::to_string(maxOccurs) + "\"";
}

// A template report node and the records it writes, record by record, as the make loop does.
class Writer {
public:
    // The node's column count is taken from CreateDefinition, not from the report attributes
    // directly.
    explicit Writer(const std::string& items = kItems204,
                    const std::string& report = Report("TEG204", 224, 50)) {
        int columnNum = 0;
        m_definition.InitializeParser();
        EXPECT_EQ(m_definition.CreateDefinition(m_dir.Write("t.xml", Definition(report, items)), 2,
                                                nullptr, columnNum, 0),
                  1);
        m_definition.TerminateParser();
        // The test sets the node's column count and 198-column flag itself from what
        // CreateDefinition gave back.
        Node().columnNum = columnNum;
        Node().is198Columns = columnNum == 198;
    }

    CLCAccDataDefReport& Node() { return *m_definition.ReportNodes().at(0); }

    // Writes every record of the CSV text; the results of WriteNode in order.
    std::vector<int> Write(const std::string& csvText, std::u16string_view softNM = u"soft",
                           std::u16string_view sakuseiNM = u"") {
        // Each Write adds its parser to m_csv, so documents from earlier calls are still there for
        // a later Write.
        m_csv.push_back(deftest::ParseCsv(csvText));
        CLCAccCsvAccReport& csv = *m_csv.back();
        csv.CopyRecords();
        std::vector<int> results;
        for (int32_t i = 0; i < csv.GetRecordNum(); ++i) {
            results.push_back(Node().WriteNode(result, csv.GetAccReport(), i, softNM, sakuseiNM));
        }
        return results;
    }

    // The stored text is in code-page bytes (see the kanji test); Wide turns it into UTF-16 for
    // comparing.
    std::u16string Xml(const std::u16string& key) {
        return deftest::Wide(result.Documents().at(key).second);
    }
    // The first half of a stored document is its result line.
    std::u16string Line(const std::u16string& key) { return result.Documents().at(key).first; }

    CSVConvResult result;

private:
    TempDir m_dir;
    CLCAccDefinition m_definition;
    std::vector<std::unique_ptr<CLCAccCsvAccReport>> m_csv;
};

// Creator in column 5, holder name in 15, amount in 30 and total in 31; every other column comes
// from Record.
std::string Holder(const std::string& name, const std::string& amount,
                   const std::string& total = "", const std::string& creator = "") {
    return Record({{5, creator}, {15, name}, {30, amount}, {31, total}});
}

// Puts a backslash before each regex special character so the host name matches literally; $& in
// the replacement is the matched character.
std::string RegexEscape(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

}  // namespace

TEST(CLCAccDataDefReport, NewDocumentStartsWithStylesheetAndRootTag) {
    FreshStore store;
    Writer writer;
    // The soft and creator names hold <, > and &, which must come out as &lt;, &gt; and &amp; in
    // the attributes.
    EXPECT_EQ(writer.Write(Holder("A", "1", "", "col5"), u"S<1>", u"a&b"), (std::vector<int>{1}));
    const std::string host = RegexEscape(VS_XML_HOST);
    const std::regex head(
        R"re(<\?xml-stylesheet type="text/xsl" href="https://)re" + host +
        R"re(/xsl/1\.0/CMTEG204-001\.xsl" \?><TEG204 VR="1\.0" id="TEG204(\d{2})(\d{4})\d{11}" )re"
        R"re(page="1" sakuseiDay="\d{2}(\d{2})-(\d{2})-(\d{2})" sakuseiNM="a&amp;b" )re"
        R"re(softNM="S&lt;1&gt;" xmlns="http://)re" +
        host + R"re(/XSD/kyotsu" xmlns:gen="http://)re" + host +
        R"re(/XSD/general" xmlns:kyo="http://)re" + host + R"re(/XSD/kyotsu">)re");
    // With the key columns empty, holder A's document has the key A0000000.
    const std::string xml = deftest::Utf8(writer.Xml(u"A0000000"));
    std::smatch match;
    ASSERT_TRUE(std::regex_search(xml, match, head)) << xml;
    // The stylesheet instruction must be the very first thing in the document.
    EXPECT_EQ(match.position(0), 0);
    // The six digits after TEG204 in the id must equal the last two digits of sakuseiDay's year,
    // then its month and day.
    EXPECT_EQ(match[1].str() + match[2].str(), match[3].str() + match[4].str() + match[5].str());
    EXPECT_EQ(Body(writer.Xml(u"A0000000")),
              u"<HEAD><NAME>A</NAME></HEAD><ZLG00000><AMT>1</AMT></ZLG00000>"
              u"<ZLH00000><TOTAL></TOTAL></ZLH00000>");
}

TEST(CLCAccDataDefReport, LaterRecordsOfAHolderAddTheirSectionsBeforeTheLastMarker) {
    FreshStore store;
    Writer writer;
    // Kanji (code page 932) in the sections: the marker is found, and the sections inserted, at
    // the right place of the stored text, where characters and bytes differ.
    EXPECT_EQ(writer.Write(Holder("A", "1\x8E\x52", "10") + Holder("B", "2", "20")),
              (std::vector<int>{1, 1}));
    const std::u16string headOfA = writer.Xml(u"A0000000");
    // A second Write goes on with the same result: A's records 3 and 4 join the document from the
    // first call, and B gets nothing new.
    EXPECT_EQ(writer.Write(Holder("A", "3\x93\x63", "30") + Holder("A", "4", "40")),
              (std::vector<int>{1, 1}));
    // Keys stay in the order the documents were opened, and A's later records add none.
    EXPECT_EQ(writer.result.Keys(), (std::vector<std::u16string>{u"A0000000", u"B0000000"}));
    const std::u16string a = writer.Xml(u"A0000000");
    // The head, the document id and the totals come from the holder's first record.
    EXPECT_EQ(a.substr(0, headOfA.find(u"<HEAD>")), headOfA.substr(0, headOfA.find(u"<HEAD>")));
    EXPECT_EQ(Body(a),
              u"<HEAD><NAME>A</NAME></HEAD><ZLG00000><AMT>1山</AMT></ZLG00000>"
              u"<ZLG00000><AMT>3田</AMT></ZLG00000><ZLG00000><AMT>4</AMT></ZLG00000>"
              u"<ZLH00000><TOTAL>10</TOTAL></ZLH00000>");
    // A's line carries 00001 and B's 00002, in the order their documents were opened.
    EXPECT_EQ(writer.Line(u"A0000000"),
              u"\"00001\",\"-\",\"A\",\"特定口座年間取引報告書_00001_A.xml\"");
    EXPECT_EQ(writer.Line(u"B0000000"),
              u"\"00002\",\"-\",\"B\",\"特定口座年間取引報告書_00002_B.xml\"");

    // Closing twice must not add a second root end tag: the first </TEG204> found is the
    // document's last 9 bytes.
    EXPECT_EQ(writer.Node().AddClosingTag(writer.result), 1);
    EXPECT_EQ(writer.Node().AddClosingTag(writer.result), 1);
    for (const auto& [key, document] : writer.result.Documents()) {
        EXPECT_TRUE(document.second.ends_with("</ZLH00000></TEG204>"));
        EXPECT_EQ(document.second.find("</TEG204>"), document.second.size() - 9);
    }
    EXPECT_TRUE(StoreFindings().empty());
}

TEST(CLCAccDataDefReport, LaterSectionsLongerThanTheFirstStillJoinTheDocument) {
    // A new document keeps room for its holder's later records, sized from the first record's
    // section: later sections far longer than that must still be merged whole and in order.
    FreshStore store;
    Writer writer;
    // Records 3 and 5 each add more than 5,000 bytes while A's first section holds a one-character
    // amount, and B's record comes between A's, so A's document is added to after B's is opened.
    const std::string longAmount(5000, '9');
    EXPECT_EQ(writer.Write(Holder("A", "1", "10") + Holder("B", "2") + Holder("A", longAmount) +
                           Holder("A", "3") + Holder("A", longAmount + "8")),
              (std::vector<int>{1, 1, 1, 1, 1}));
    const std::u16string longText(longAmount.begin(), longAmount.end());
    EXPECT_EQ(Body(writer.Xml(u"A0000000")),
              u"<HEAD><NAME>A</NAME></HEAD><ZLG00000><AMT>1</AMT></ZLG00000>"
              u"<ZLG00000><AMT>" +
                  longText +
                  u"</AMT></ZLG00000>"
                  u"<ZLG00000><AMT>3</AMT></ZLG00000>"
                  u"<ZLG00000><AMT>" +
                  longText +
                  u"8</AMT></ZLG00000>"
                  u"<ZLH00000><TOTAL>10</TOTAL></ZLH00000>");
    // B's document holds only its own record, untouched by A's long sections.
    EXPECT_EQ(Body(writer.Xml(u"B0000000")),
              u"<HEAD><NAME>B</NAME></HEAD><ZLG00000><AMT>2</AMT></ZLG00000>"
              u"<ZLH00000><TOTAL></TOTAL></ZLH00000>");
    EXPECT_TRUE(StoreFindings().empty());
}

TEST(CLCAccDataDefReport, TheFormSelectsSectionTagMarkerAndStylesheet) {
    FreshStore store;
    const std::string items = R"(<item type="Normal" id="ZGF00000" parent="TEG203"/>
<item type="Normal" id="AMT" parent="ZGF00000" column="30"/>
<item type="Normal" id="ZLG00000" parent="TEG203"/>
<item type="Normal" id="ZGG00000" parent="TEG203" column="31"/>
)";
    // 198 columns, so the node's 198-column flag is set for this form.
    Writer writer(items, Report("TEG203", 198, 50));
    const std::string records = deftest::Record({{15, "A"}, {30, "1"}, {31, "t"}}, 198) +
                                deftest::Record({{15, "A"}, {30, "2"}, {31, "u"}}, 198);
    // Both records belong to holder A in column 15, so both go to one document.
    EXPECT_EQ(writer.Write(records), (std::vector<int>{1, 1}));
    const std::u16string xml = writer.Xml(u"A0000000");
    EXPECT_NE(xml.find(u"/xsl/1.0/CMTEG203-001.xsl\" ?><TEG203 VR=\"1.0\" id=\"TEG203"),
              std::u16string::npos);
    // <ZLG00000> does not open a section of this form: only the ZGF00000 element is added.
    EXPECT_EQ(Body(xml),
              u"<ZGF00000><AMT>1</AMT></ZGF00000><ZLG00000></ZLG00000>"
              u"<ZGF00000><AMT>2</AMT></ZGF00000><ZGG00000>t</ZGG00000>");
}

TEST(CLCAccDataDefReport, AnEnclosedSectionRepeatsTheWholeChildElement) {
    FreshStore store;
    const std::string items = R"(<item type="Normal" id="BODY" parent="TEG204"/>
<item type="Normal" id="ZLG00000" parent="BODY"/>
<item type="Normal" id="AMT" parent="ZLG00000" column="30"/>
<item type="Normal" id="ZLH00000" parent="BODY" column="31"/>
)";
    Writer writer(items);
    EXPECT_EQ(writer.Write(Holder("A", "1", "x") + Holder("A", "2", "y")),
              (std::vector<int>{1, 1}));
    // The second record's whole BODY, with its own ZLH00000, goes before the first record's
    // <ZLH00000>, so it nests inside the first BODY.
    EXPECT_EQ(Body(writer.Xml(u"A0000000")),
              u"<BODY><ZLG00000><AMT>1</AMT></ZLG00000>"
              u"<BODY><ZLG00000><AMT>2</AMT></ZLG00000><ZLH00000>y</ZLH00000></BODY>"
              u"<ZLH00000>x</ZLH00000></BODY>");
}

TEST(CLCAccDataDefReport, MaxOccursLimitsTheRecordsOfEachHolder) {
    struct Case {
        int maxOccurs;
        size_t sectionsOfA;
    };
    // maxOccurs 0 and 1 both keep only the first record; -1 sets no limit, so all four of A's
    // records are written.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {-1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxOccurs);
        FreshStore store;
        Writer writer(kItems204, Report("TEG204", 224, c.maxOccurs));
        const std::vector<int> results =
            writer.Write(Holder("A", "1") + Holder("A", "2") + Holder("B", "9") + Holder("A", "3") +
                         Holder("A", "4") + Holder("B", "8"));
        EXPECT_EQ(results, std::vector<int>(6, 1));  // a left-out record is not a failure
        const std::u16string a = writer.Xml(u"A0000000");
        size_t sections = 0;
        for (size_t at = a.find(u"<ZLG00000>"); at != std::u16string::npos;
             at = a.find(u"<ZLG00000>", at + 1)) {
            ++sections;
        }
        EXPECT_EQ(sections, c.sectionsOfA);
        EXPECT_NE(a.find(u"<AMT>1</AMT>"), std::u16string::npos);
        // B's second record, amount 8, is written only when the limit allows two records or there
        // is none.
        EXPECT_EQ(writer.Xml(u"B0000000").find(u"<AMT>8</AMT>") != std::u16string::npos,
                  c.maxOccurs != 0 && c.maxOccurs != 1);
        EXPECT_TRUE(StoreFindings().empty());
    }
}

TEST(CLCAccDataDefReport, HolderKeyJoinsNumbersWrittenDifferently) {
    struct Case {
        const char* name;
        std::map<int, std::string> first;
        std::map<int, std::string> second;
        bool sameDocument;
    };
    // Leading zeros, and the split of digits between name and number, do not change the key; empty
    // equals zero; columns 18 and 26 are in the key and column 21 is not.
    const Case cases[] = {
        {"leading zeros", {{15, "AB"}, {17, "07"}}, {{15, "AB"}, {17, "7"}}, true},
        {"digits moved into the name", {{15, "AB"}, {17, "12"}}, {{15, "AB1"}, {17, "2"}}, true},
        {"empty and zero", {{15, "AB"}, {26, ""}}, {{15, "AB"}, {26, "0"}}, true},
        {"another branch", {{15, "AB"}, {18, "1"}}, {{15, "AB"}, {18, "2"}}, false},
        {"last key column", {{15, "AB"}, {26, "1"}}, {{15, "AB"}, {26, "-1"}}, false},
        {"a column outside the key", {{15, "AB"}, {21, "1"}}, {{15, "AB"}, {21, "2"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore store;
        Writer writer;
        EXPECT_EQ(writer.Write(Record(c.first) + Record(c.second)), (std::vector<int>{1, 1}));
        EXPECT_EQ(writer.result.Keys().size(), c.sameDocument ? 1u : 2u);
    }
    FreshStore store;
    Writer writer;
    writer.Write(Record({{15, "AB"}, {17, "-07"}, {25, "x9"}, {26, "12abc"}}));
    // Letters in key columns do not reach the key: neither the x nor the abc shows in AB-70000012.
    EXPECT_EQ(writer.result.Keys(), (std::vector<std::u16string>{u"AB-70000012"}));
}

TEST(CLCAccDataDefReport, ResultLineQuotesTheHolderAndCleansTheFileName) {
    FreshStore store;
    Writer writer;
    // The holder is stored in code-page bytes, as the CSV records carry it.
    const std::string holder = codepage::WideToAnsi(u"山\"田/太:郎*");
    writer.Write(Holder(holder, "1", "", "first") + Holder("B", "2", "", "second") +
                 Holder(holder, "3", "", "later"));
    const std::u16string key = std::u16string(u"山\"田/太:郎*") + u"0000000";
    EXPECT_EQ(
        writer.Line(key),
        u"\"00001\",\"-\",\"山\"\"田/太:郎*\",\"特定口座年間取引報告書_00001_山_田_太_郎_.xml\"");
    // Without a creator name from the host, each document takes column 5 of its first record.
    EXPECT_NE(writer.Xml(key).find(u"sakuseiNM=\"first\""), std::u16string::npos);
    // B's document takes "second" from its own first record, not from the first record of the
    // file.
    EXPECT_NE(writer.Xml(u"B0000000").find(u"sakuseiNM=\"second\""), std::u16string::npos);

    FreshStore again;
    Writer named;
    // A creator name from the host replaces column 5 for every document.
    named.Write(Holder("A", "1", "", "first") + Holder("B", "2", "", "second"), u"soft", u"host");
    EXPECT_NE(named.Xml(u"A0000000").find(u"sakuseiNM=\"host\""), std::u16string::npos);
    EXPECT_NE(named.Xml(u"B0000000").find(u"sakuseiNM=\"host\""), std::u16string::npos);
}

TEST(CLCAccDataDefReport, AValueThatCannotBeMadeEmptiesTheDocuments) {
    // A node that cannot make its value empties every document made so far; a record too
    // short for its holder key fails before any document is touched.
    FreshStore store;
    Writer writer;
    // "385,x" has no column 15, so it fails on the holder key and A's document stays.
    EXPECT_EQ(writer.Write(Holder("A", "1") + "385,x\r\n"), (std::vector<int>{1, 0}));
    EXPECT_EQ(StoreFindings(), deftest::kInternalError);
    EXPECT_EQ(writer.result.Keys().size(), 1u);
    // 29 columns hold the key columns but not column 30, so AMT cannot be made and every document
    // goes, A's among them.
    EXPECT_EQ(writer.Write(Record({{15, "B"}}, 29)), (std::vector<int>{0}));
    EXPECT_EQ(StoreFindings(), deftest::kInternalError);
    EXPECT_TRUE(writer.result.Keys().empty());
    EXPECT_TRUE(writer.result.Documents().empty());
}

TEST(CLCAccDataDefReport, AListenerIsToldOfEachDocumentAtItsHoldersLastRecord) {
    // A listener that notes what each document holds when it is reported complete.
    struct Listener : DocumentListener {
        // Each entry is a copy of the document, taken at the moment it is reported complete.
        std::vector<CSVConvResult::Document> completed;  // line, text
        int cleared = 0;
        void DocumentComplete(const CSVConvResult::Document& document) override {
            completed.push_back(document);
        }
        void DocumentsCleared() override { ++cleared; }
    };
    FreshStore store;
    Writer writer(kItems204, Report("TEG204", 224, 2));
    Listener listener;
    // The listener is set on the node before any record is written.
    writer.Node().listener = &listener;
    // A takes records 1 and 3 (its third is beyond maxOccurs), B record 2, C record 4.
    EXPECT_EQ(writer.Write(Holder("A", "1") + Holder("B", "2") + Holder("A", "3") +
                           Holder("C", "4") + Holder("A", "5")),
              (std::vector<int>{1, 1, 1, 1, 1}));
    // Order B, A, C: each document is reported at the last record it takes, so A, whose record 5
    // is left out, is reported at record 3, before C.
    ASSERT_EQ(listener.completed.size(), 3u);
    const std::u16string names[] = {u"B", u"A", u"C"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(listener.completed[i].first.find(u"\",\"" + names[i] + u"\","),
                  std::u16string::npos);
    }
    // Complete means final: closing the documents at the end changes none of them.
    EXPECT_EQ(writer.Node().AddClosingTag(writer.result), 1);
    // Each reported document is found again by its result line and must still hold exactly the
    // text it was reported with.
    for (const auto& [line, text] : listener.completed) {
        const auto& document =
            *std::find_if(writer.result.Documents().begin(), writer.result.Documents().end(),
                          [&](const auto& entry) { return entry.second.first == line; });
        EXPECT_EQ(document.second.second, text);
        // The reported text already holds its single root end tag, at its end.
        EXPECT_EQ(text.find("</TEG204>"), text.size() - 9);
    }
    // A's document ends with the closing root tag, which its report already had.
    EXPECT_EQ(Body(writer.Xml(u"A0000000")),
              u"<HEAD><NAME>A</NAME></HEAD><ZLG00000><AMT>1</AMT></ZLG00000>"
              u"<ZLG00000><AMT>3</AMT></ZLG00000><ZLH00000><TOTAL></TOTAL></ZLH00000></TEG204>");

    // The request that carries the listener tells it before it empties the documents.
    CSVConvRequest request;
    request.documentListener = &listener;
    // ClearDocuments calls DocumentsCleared once, then empties the result.
    request.ClearDocuments(writer.result);
    EXPECT_EQ(listener.cleared, 1);
    EXPECT_TRUE(writer.result.Documents().empty());
}

// The document writing of both report nodes is one: each kind fails alike.
namespace {

// One report kind as a table of functions, so the failure tests run through both node types alike.
struct ReportKind {
    const char* name;
    std::unique_ptr<CLCAccDefinition> (*make)();
    std::string report;        // report attributes
    std::string sectionItems;  // a template of the repeating section alone: no insertion marker
    std::unique_ptr<CLCAccCsvAccReport> (*parse)(const std::string&);
    // A record of document X or Y with an amount.
    std::string (*record)(const std::string& document, const std::string& amount);
    std::u16string keyOfX;
    std::u16string bodyOfX1;  // X's document with its first record
    int (*write)(CLCAccDefinition&, CSVConvResult&, CLCAccGeneric*, int32_t);
    int (*close)(CLCAccDefinition&, CSVConvResult&);
};

// The two kinds differ in definition class, parser, record layout and how their report node is
// reached.
const ReportKind kReportKinds[] = {
    {"specific account", [] { return std::make_unique<CLCAccDefinition>(); },
     Report("TEG204", 224, 50),
     R"(<item type="Normal" id="ZLG00000" parent="TEG204"/>
<item type="Normal" id="AMT" parent="ZLG00000" column="30"/>
)",
     deftest::ParseCsv,
     [](const std::string& document, const std::string& amount) {
         return Holder(document, amount);
     },
     u"X0000000", u"<ZLG00000><AMT>1</AMT></ZLG00000>",
     [](CLCAccDefinition& d, CSVConvResult& result, CLCAccGeneric* view, int32_t i) {
         return d.ReportNodes().at(0)->WriteNode(result, view, i, u"soft", u"");
     },
     [](CLCAccDefinition& d, CSVConvResult& result) {
         return d.ReportNodes().at(0)->AddClosingTag(result);
     }},
    {"balance certificate",
     []() -> std::unique_ptr<CLCAccDefinition> { return std::make_unique<CLCAccDefinitionCob>(); },
     Report("TEG900", 48, 10),
     R"(<item type="Normal" id="WIA00040" parent="TEG900"/>
<item type="Normal" id="AMT" parent="WIA00040" column="10"/>
)",
     deftest::ParseCsvCob,
     [](const std::string& document, const std::string& amount) {
         return Record({{2, document}, {4, "A"}, {10, amount}}, 48, "001");
     },
     u"X", u"<WIA00040><AMT>1</AMT></WIA00040>",
     [](CLCAccDefinition& d, CSVConvResult& result, CLCAccGeneric* view, int32_t i) {
         // This cast holds because this kind's make builds a CLCAccDefinitionCob.
         auto& cob = static_cast<CLCAccDefinitionCob&>(d);
         return cob.ReportNodesCob().at(0)->WriteNode(result, view, i, u"soft", u"");
     },
     [](CLCAccDefinition& d, CSVConvResult& result) {
         auto& cob = static_cast<CLCAccDefinitionCob&>(d);
         return cob.ReportNodesCob().at(0)->AddClosingTag(result);
     }},
};

// The kind's template loaded from items; the results of writing every record of csvText.
struct KindWriter {
    // Unlike Writer, this leaves the node's column count as CreateDefinition set it.
    KindWriter(const ReportKind& reportKind, const std::string& items)
        : kind(reportKind), definition(reportKind.make()) {
        int columnNum = 0;
        definition->InitializeParser();
        EXPECT_EQ(definition->CreateDefinition(dir.Write("t.xml", Definition(kind.report, items)),
                                               2, nullptr, columnNum, 0),
                  1);
        definition->TerminateParser();
    }
    std::vector<int> Write(const std::string& csvText) {
        // Each Write replaces the earlier parser; the tests here call it once per writer.
        csv = kind.parse(csvText);
        csv->CopyRecords();
        std::vector<int> results;
        for (int32_t i = 0; i < csv->GetRecordNum(); ++i) {
            results.push_back(kind.write(*definition, result, csv->GetAccReport(), i));
        }
        return results;
    }
    const ReportKind& kind;
    TempDir dir;
    std::unique_ptr<CLCAccDefinition> definition;
    std::unique_ptr<CLCAccCsvAccReport> csv;
    CSVConvResult result;
};

}  // namespace

TEST(CLCAccDataDefReportKinds, FailuresAreInternalErrors) {
    for (const ReportKind& kind : kReportKinds) {
        SCOPED_TRACE(kind.name);
        {
            // A later record without the insertion marker in its document.
            FreshStore store;
            // X's second record comes after Y's document was opened, and its document has no
            // marker, so that record fails while X's first body and Y's document stay.
            KindWriter writer(kind, kind.sectionItems);
            EXPECT_EQ(
                writer.Write(kind.record("X", "1") + kind.record("Y", "2") + kind.record("X", "3")),
                (std::vector<int>{1, 1, 0}));
            EXPECT_EQ(StoreFindings(), deftest::kInternalError);
            EXPECT_EQ(Body(writer.result.Documents().at(kind.keyOfX).second), kind.bodyOfX1);
            EXPECT_EQ(writer.result.Keys().size(), 2u);
        }
        {
            FreshStore store;
            // A template with no items cannot write even a first record.
            KindWriter writer(kind, R"(<note/>)");
            EXPECT_EQ(writer.Write(kind.record("X", "1")), (std::vector<int>{0}));
            EXPECT_EQ(StoreFindings(), deftest::kInternalError);
        }
        {
            FreshStore store;
            KindWriter writer(kind, kind.sectionItems);
            // Closing before any document was written fails with an internal error.
            EXPECT_EQ(kind.close(*writer.definition, writer.result), 0);
            EXPECT_EQ(StoreFindings(), deftest::kInternalError);
            // The store is emptied so that the next check sees only its own finding.
            CLCValidResult::DeleteInstance();
            // Writing with no record view fails the same way.
            EXPECT_EQ(kind.write(*writer.definition, writer.result, nullptr, 0), 0);
            EXPECT_EQ(StoreFindings(), deftest::kInternalError);
        }
    }
}
