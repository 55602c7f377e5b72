/*
 * Tests the balance-certificate definition. It loads a validation definition at placement 1 with
 * rules, then a template at placement 2, into its own pair of report trees. It checks the numbers
 * in those definitions and validates debtor records in groups. Each load runs between
 * InitializeParser and TerminateParser, and findings go to the error store that FreshStore empties
 * and StoreFindings reads.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DefinitionTestSupport.h"
#include "definition/CLCAccDefinitionCob.h"
#include "diagnostics/CSVConvResult.h"

using deftest::Body;
using deftest::Definition;
using deftest::ProgressCallback;
using support::FreshStore;
using support::StoreFindings;
using support::TempDir;

namespace {

// columnNum="48" bounds the column checks of both loads, and maxOccurs="2" is what MaxOccurs()
// returns once both trees are loaded.
const std::string kReport = R"(reportId="TEG900" reportVR="3.0" columnNum="48" maxOccurs="2")";

// Column 4 (the holder) must be present.
const std::string kVldItems = R"(<item type="Normal" id="NAME" column="4">
  <valid id="exist" messageId="HCD6034E"/>
</item>
)";

const std::string kTplItems = R"(<item type="Normal" id="WIA00000" parent="TEG900"/>
<item type="NoTag" id="IGNORED" parent="TEG900"/>
<item type="Normal" id="NAME" parent="WIA00000" column="4"/>
<item type="Normal" id="WIA00040" parent="WIA00000"/>
<item type="Normal" id="AMT" parent="WIA00040" column="10"/>
)";

// Loads both definitions into one object, validation first and then template, with one shared
// columnNum. Only the validation load gets 1 as its last argument, the rules flag. After both
// loads, columnNum must read 48.
struct LoadedCob {
    LoadedCob() {
        int columnNum = 0;
        definition.InitializeParser();
        EXPECT_EQ(definition.CreateDefinition(dir.Write("v.xml", Definition(kReport, kVldItems)), 1,
                                              nullptr, columnNum, 1),
                  1);
        definition.TerminateParser();
        definition.InitializeParser();
        EXPECT_EQ(definition.CreateDefinition(dir.Write("t.xml", Definition(kReport, kTplItems)), 2,
                                              nullptr, columnNum, 0),
                  1);
        definition.TerminateParser();
        EXPECT_EQ(columnNum, 48);
    }
    TempDir dir;
    CLCAccDefinitionCob definition;
};

using deftest::Debtor;

}  // namespace

TEST(CLCAccDefinitionCob, LoadsBothTreesWithTheBalanceCertificateNodes) {
    FreshStore store;
    LoadedCob loaded;
    // This family fills ReportNodesCob and leaves the ReportNodes of the base class empty.
    EXPECT_TRUE(loaded.definition.ReportNodes().empty());
    const auto& nodes = loaded.definition.ReportNodesCob();
    // The validation tree comes first, then the template tree.
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->id, u"TEG900");
    EXPECT_EQ(nodes[1]->reportVR, u"3.0");
    ASSERT_EQ(nodes[0]->children.size(), 1u);
    // Only the validation tree's item carries a validator, built from its exist rule.
    EXPECT_NE(nodes[0]->children[0]->validator, nullptr);
    // The template's NoTag item is not kept, so WIA00000 is the only child, holding NAME and
    // WIA00040.
    ASSERT_EQ(nodes[1]->children.size(), 1u);
    EXPECT_EQ(nodes[1]->children[0]->children.size(), 2u);
    EXPECT_EQ(loaded.definition.ColumnNum(), 0);  // only returned to the caller
    EXPECT_EQ(loaded.definition.MaxOccurs(), 2);
}

// The numbers of this family's definitions are checked as the other family's are, its columns
// against its own columnNum; attributes that it does not read are not checked.
TEST(CLCAccDefinitionCob, NumbersThatAreNoNumbersInRangeFailTheLoad) {
    struct Case {
        const char* name;
        int placement;
        const char* items;
        // The expected CreateDefinition result: 1 for a load, 0 for a failure.
        int loaded;
    } cases[] = {
        {"column past columnNum", 1,
         R"(<item type="Normal" id="A" column="49"><valid id="exist"/></item>)", 0},
        {"refcol 0", 2, R"(<item type="Normal" id="A" parent="TEG900" value="v" refcol="0"/>)", 0},
        {"refcol2, not read", 2,
         R"(<item type="Normal" id="A" parent="TEG900" column="48" refcol2="abc"/>)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore store;
        TempDir dir;
        CLCAccDefinitionCob definition;
        int columnNum = 0;
        definition.InitializeParser();
        // The rules flag is 1 only for the validation placement. Column 49 is refused because it
        // lies past columnNum="48".
        EXPECT_EQ(definition.CreateDefinition(dir.Write("d.xml", Definition(kReport, c.items)),
                                              c.placement, nullptr, columnNum, c.placement == 1),
                  c.loaded);
        definition.TerminateParser();
        // A failed load leaves exactly the internal error; a good one leaves no finding.
        EXPECT_EQ(StoreFindings(),
                  c.loaded == 1 ? std::vector<support::Finding>{} : deftest::kInternalError);
    }
}

TEST(CLCAccDefinitionCob, ValidateCsvRunsColumnAndGroupRulesWithProgress) {
    FreshStore store;
    LoadedCob loaded;
    // Four records of group G; the second has an empty holder in column 4 and so fails the exist
    // rule.
    auto csv = deftest::ParseCsvCob(Debtor("G", "A", "1") + Debtor("G", "", "2") +
                                    Debtor("G", "A", "3") + Debtor("G", "A", "4"));
    CSVConvRequest request;
    ProgressCallback callback;
    callback.Attach(request);
    // The record with an error takes no part in its group: the fourth is the third of the group.
    // The result is the last rule result.
    const int hcd6136e = MessageIdFromCode(u"HCD6136E");
    EXPECT_EQ(loaded.definition.ValidateCsv(csv.get(), request), hcd6136e);
    // Progress is reported for every record, up to 4 of 4.
    EXPECT_EQ(callback.calls, deftest::ProgressUpTo(4, 4));
    // Findings are record, column and message: the holder rule at record 2, column 4, and the
    // group rule at record 4 with column 0.
    EXPECT_EQ(StoreFindings(),
              (std::vector<support::Finding>{{2, 4, msg::HCD6034E}, {4, 0, hcd6136e}}));

    FreshStore again;
    // This callback cancels after the third record. The result is then record 2's HCD6034E, and
    // the findings made so far are dropped.
    ProgressCallback cancelling(/*cancelAfter=*/3);
    cancelling.Attach(request);
    EXPECT_EQ(loaded.definition.ValidateCsv(csv.get(), request), msg::HCD6034E);
    EXPECT_EQ(cancelling.calls, deftest::ProgressUpTo(3, 4));
    EXPECT_TRUE(StoreFindings().empty());
}
