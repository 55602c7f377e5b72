/*
 * Tests the balance-certificate report node CLCAccDataDefReportCob. CobWriter loads a template
 * from kReport and kItems, parses CSV text with the balance-certificate parser, and writes each
 * record with WriteNode into one CSVConvResult. Records that share a grouping code, column 2 in
 * Debtor's layout, are merged into one document, and a later record's sections go before that
 * document's last </WIA00000>. Records without a code get documents of their own. AddClosingTag
 * closes the documents after the last record.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DefinitionTestSupport.h"
#include "csv/CLCAccGeneric.h"
#include "definition/CLCAccDataDefReportCob.h"
#include "definition/CLCAccDefinitionCob.h"
#include "diagnostics/CSVConvResult.h"

using deftest::Body;
using deftest::Definition;
using support::FreshStore;
using support::StoreFindings;
using support::TempDir;

namespace {

// columnNum must match the 48-column records that Debtor builds; the constructor checks that
// CreateDefinition reports 48.
const std::string kReport = R"(reportId="TEG900" reportVR="3.0" columnNum="48" maxOccurs="10")";

// One WIA00000 element per document with one WIA00040 section per record, and an element after
// the sections inside WIA00000.
const std::string kItems = R"(<item type="Normal" id="WIA00000" parent="TEG900"/>
<item type="Normal" id="NAME" parent="WIA00000" column="4"/>
<item type="Normal" id="WIA00040" parent="WIA00000"/>
<item type="Normal" id="AMT" parent="WIA00040" column="10" zeroSuppress="1"/>
<item type="Normal" id="TAIL" parent="WIA00000" column="11" rejectEmpty="1"/>
<item type="Normal" id="KIND" parent="TEG900" value="A" refcol="12" refval="1"/>
)";

class CobWriter {
public:
    explicit CobWriter(const std::string& items = kItems) {
        int columnNum = 0;
        // The parser is initialized before CreateDefinition and terminated after it; columnNum is
        // expected back as the columnNum attribute.
        m_definition.InitializeParser();
        EXPECT_EQ(m_definition.CreateDefinition(m_dir.Write("t.xml", Definition(kReport, items)), 2,
                                                nullptr, columnNum, 0),
                  1);
        m_definition.TerminateParser();
        EXPECT_EQ(columnNum, 48);
    }

    CLCAccDataDefReportCob& Node() { return *m_definition.ReportNodesCob().at(0); }

    std::vector<int> Write(const std::string& csvText, std::u16string_view sakuseiNM = u"") {
        m_csv.push_back(deftest::ParseCsvCob(csvText));
        CLCAccCsvAccReport& csv = *m_csv.back();
        // The records are copied before any WriteNode call, as every Write in these tests does.
        csv.CopyRecords();
        std::vector<int> results;
        for (int32_t i = 0; i < csv.GetRecordNum(); ++i) {
            // One result per record, so a test sees which records failed; 1 marks a record
            // written.
            results.push_back(Node().WriteNode(result, csv.GetAccReport(), i, u"soft", sakuseiNM));
        }
        return results;
    }

    const CSVConvResult::Document& Doc(const std::u16string& key) {
        return result.Documents().at(key);
    }

    CSVConvResult result;

private:
    TempDir m_dir;
    CLCAccDefinitionCob m_definition;
    // Each Write adds its parser here rather than replacing one, so every parsed CSV lives as long
    // as the writer.
    std::vector<std::unique_ptr<CLCAccCsvAccReport>> m_csv;
};

// Builds a 48-column record of kind 001 with the grouping code in column 2, holder in 4, amount in
// 10, tail in 11 and creator in 41.
std::string Debtor(const std::string& group, const std::string& holder, const std::string& amount,
                   const std::string& tail = "", const std::string& creator = "") {
    return deftest::Record({{2, group}, {4, holder}, {10, amount}, {11, tail}, {41, creator}}, 48,
                           "001");
}

}  // namespace

TEST(CLCAccDataDefReportCob, OneDocumentPerGroupingCodeWithSectionsMerged) {
    FreshStore store;
    CobWriter writer;
    // Records 1 and 3 share G1 and merge; AMT's zeroSuppress turns "0100" into 100, and G1's first
    // record gives the creator name Bank.
    EXPECT_EQ(writer.Write(Debtor("G1", "Sato", "0100", "t1", "Bank") + Debtor("G2", "Ito", "5") +
                           Debtor("G1", "Sato", "200", "t3")),
              (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(writer.result.Keys(), (std::vector<std::u16string>{u"G1", u"G2"}));
    const std::u16string g1 = deftest::Wide(writer.Doc(u"G1").second);
    EXPECT_NE(g1.find(u"/xsl/1.0/CMTEG900-001.xsl\" ?><TEG900 VR=\"3.0\" id=\"TEG900"),
              std::u16string::npos);
    EXPECT_NE(g1.find(u"sakuseiNM=\"Bank\""), std::u16string::npos);
    // From the later record's first <WIA00040> to its last </WIA00000>, before the document's
    // last </WIA00000>.
    EXPECT_EQ(Body(g1),
              u"<WIA00000><NAME>Sato</NAME><WIA00040><AMT>100</AMT></WIA00040><TAIL>t1</TAIL>"
              u"<WIA00040><AMT>200</AMT></WIA00040><TAIL>t3</TAIL></WIA00000><KIND></KIND>");
    // The result line quotes the code, "-", the holder and a file name made of a fixed prefix, the
    // code and the holder.
    EXPECT_EQ(writer.Doc(u"G1").first, u"\"G1\",\"-\",\"Sato\",\"年末残高等証明書_G1_Sato.xml\"");

    // After closing, each document ends with the root end tag; G2 shows it right after its KIND
    // element.
    EXPECT_EQ(writer.Node().AddClosingTag(writer.result), 1);
    EXPECT_TRUE(writer.Doc(u"G2").second.ends_with("<KIND></KIND></TEG900>"));
    EXPECT_TRUE(StoreFindings().empty());
}

TEST(CLCAccDataDefReportCob, RecordsWithoutGroupingCodeMakeDocumentsOfTheirOwn) {
    FreshStore store;
    CobWriter writer;
    // The fourth debtor's grouping code is the first record's number: it must not join that
    // record's document, nor take the documents of the records without a code.
    writer.Write(Debtor("", "A", "1") + Debtor("", "A", "2") + Debtor("x/y\"z", "B\"", "3") +
                     Debtor("00001", "C", "4") + Debtor("00002", "D", "5"),
                 u"Host");
    std::vector<std::u16string> lines;
    std::vector<std::u16string> bodies;
    for (const std::u16string& key : writer.result.Keys()) {
        lines.push_back(writer.Doc(key).first);
        bodies.push_back(Body(writer.Doc(key).second));
    }
    EXPECT_EQ(lines, (std::vector<std::u16string>{
                         u"\"00001\",\"-\",\"A\",\"年末残高等証明書_00001_A.xml\"",
                         u"\"00002\",\"-\",\"A\",\"年末残高等証明書_00002_A.xml\"",
                         u"\"x/y\"\"z\",\"-\",\"B\"\"\",\"年末残高等証明書_x_y_z_B_.xml\"",
                         u"\"00001\",\"-\",\"C\",\"年末残高等証明書_00001_C.xml\"",
                         u"\"00002\",\"-\",\"D\",\"年末残高等証明書_00002_D.xml\"",
                     }));
    // Five documents: the two records without a code are not merged, even though both have the
    // holder A.
    ASSERT_EQ(bodies.size(), 5u);
    EXPECT_EQ(bodies[0],
              u"<WIA00000><NAME>A</NAME><WIA00040><AMT>1</AMT></WIA00040></WIA00000>"
              u"<KIND></KIND>");
    // The coded 00001 record keeps its own body, C with amount 4, not that of the first record.
    EXPECT_EQ(bodies[3],
              u"<WIA00000><NAME>C</NAME><WIA00040><AMT>4</AMT></WIA00040></WIA00000>"
              u"<KIND></KIND>");
    // The grouping codes themselves stay the keys of their documents.
    EXPECT_EQ(writer.result.Keys()[2], u"x/y\"z");
    EXPECT_EQ(writer.result.Keys()[3], u"00001");
    // The creator name passed to Write is used; column 41 is empty in every record here.
    EXPECT_NE(writer.Doc(writer.result.Keys()[0]).second.find("sakuseiNM=\"Host\""),
              std::string::npos);
}
