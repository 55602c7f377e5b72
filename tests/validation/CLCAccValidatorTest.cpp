/*
 * Checks CLCAccValidator in its two set-up modes. Initialize with a rule-set number builds fixed
 * rules for one argument. Validate then returns the first failing rule's id and records it at row
 * 99999 and the column given. Initialize with a column, a CLCXDom whose cursor is on an item
 * element, and a report loads one rule for each valid element, and ValidateCsv runs those rules on
 * a record. Every failed set-up returns 0 and leaves only the HCD6000E finding.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ValidationTestSupport.h"
#include "common/CLCXDom.h"
#include "diagnostics/MessageCatalog.h"
#include "validation/CLCAccValidator.h"

namespace {

using support::Finding;
using support::StoreFindings;
using support::TempDir;
using valtest::ParseReport;
using valtest::ResetStore;
using valtest::WriteFile;

const std::vector<Finding> kUnexpected = {{0, 0, msg::HCD6000E}};

TEST(CLCAccValidator, ArgumentRuleSetsReportTheirFirstFinding) {
    const TempDir temp;
    const std::string dir = support::Utf8(temp.path());
    const std::u16string folder = temp.wide();
    // data.csv holds one record. empty.txt has no bytes, and the CSV path set reports it with the
    // same HCD6013E as a missing file.
    WriteFile(temp, "data.csv", "385,1\r\n");
    WriteFile(temp, "empty.txt", "");
    const std::u16string data = folder + u"/data.csv";
    const std::u16string missing = folder + u"/missing.csv";
    // Thirty full-width ideographs pass the character rule and sit exactly at the 30-character
    // software-name limit.
    const std::u16string name30(30, u'名');
    const std::u16string name100(100, u'a');
    struct Case {
        const char* name;
        int set;
        DocumentKind kind;
        std::u16string value;
        int32_t column;
        RuleResult expected;  // the message id recorded at row 99999, or kPass
    };
    using V = CLCAccValidator;
    // Each set runs its rules in order and stops at the first failure. A 31-character name ending
    // in half-width katakana yields HCD6017E, not HCD6032E, so the character check comes before
    // length. "a.Csv" fails the extension check, so that check is case-sensitive. Which document
    // type code passes depends on the kind set by SetDocumentKind.
    const Case cases[] = {
        {"csv: empty path", V::CsvFilePath, SpecificAccount, u"", 1, msg::HCD6010E},
        {"csv: mixed-case extension", V::CsvFilePath, SpecificAccount, folder + u"/a.Csv", 1,
         msg::HCD6012E},
        {"csv: missing", V::CsvFilePath, SpecificAccount, missing, 1, msg::HCD6013E},
        {"csv: empty file", V::CsvFilePath, SpecificAccount, folder + u"/empty.txt", 1,
         msg::HCD6013E},
        {"csv: a file", V::CsvFilePath, SpecificAccount, data, 1, kPass},
        {"type 385 for reports", V::DocumentTypeCode, SpecificAccount, u"385", 2, kPass},
        {"type 001 for reports", V::DocumentTypeCode, SpecificAccount, u"001", 2, msg::HCD6072E},
        {"type 001 for certificates", V::DocumentTypeCode, CertificateOfBalance, u"001", 2, kPass},
        {"type 385 for certificates", V::DocumentTypeCode, CertificateOfBalance, u"385", 2,
         msg::HCD6135E},
        {"version empty", V::FormVersion, SpecificAccount, u"", 3, msg::HCD6073E},
        {"version", V::FormVersion, SpecificAccount, u"1.0", 3, kPass},
        {"validation definition missing", V::ValidationDefinitionFile, SpecificAccount, missing, 3,
         msg::HCD6020E},
        {"template definition is a folder", V::TemplateDefinitionFile, SpecificAccount, folder, 3,
         msg::HCD6020E},
        {"template definition", V::TemplateDefinitionFile, SpecificAccount, data, 3, kPass},
        {"property folder empty", V::PropertyFolder, SpecificAccount, u"", 4, msg::HCD6011E},
        {"property folder missing", V::PropertyFolder, SpecificAccount, missing, 4, msg::HCD6020E},
        {"property folder", V::PropertyFolder, SpecificAccount, folder, 4, kPass},
        {"software empty", V::SoftwareName, SpecificAccount, u"", 5, msg::HCD6031E},
        {"software 30 characters", V::SoftwareName, SpecificAccount, name30, 5, kPass},
        {"software 31 characters", V::SoftwareName, SpecificAccount, name30 + u"x", 5,
         msg::HCD6032E},
        {"software character before length", V::SoftwareName, SpecificAccount, name30 + u"ｱ", 5,
         msg::HCD6017E},
        {"creator empty", V::CreatorName, SpecificAccount, u"", 6, kPass},
        {"creator 100 characters", V::CreatorName, SpecificAccount, name100, 6, kPass},
        {"creator 101 characters", V::CreatorName, SpecificAccount, name100 + u"a", 6,
         msg::HCD6066E},
        {"creator control character", V::CreatorName, SpecificAccount, u"a\u0001", 6,
         msg::HCD6017E},
        {"output folder missing", V::OutputFolder, SpecificAccount, missing, 7, msg::HCD6016E},
        {"output folder is a file", V::OutputFolder, SpecificAccount, data, 7, msg::HCD6018E},
        {"output folder", V::OutputFolder, SpecificAccount, folder, 7, kPass},
    };
    CLCAccValidator validator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStore();
        // One validator is reused for every case, and the document kind is set before each
        // Initialize.
        validator.SetDocumentKind(c.kind);
        // Initialize returns 1 when the set is known.
        ASSERT_EQ(validator.Initialize(c.set), 1);
        EXPECT_EQ(validator.Validate(c.value, c.column), c.expected);
        const std::vector<Finding> expected =
            c.expected == kPass ? std::vector<Finding>{}
                                : std::vector<Finding>{{99999, c.column, c.expected}};
        EXPECT_EQ(StoreFindings(), expected);
        // Clear must leave no items, so the next Initialize starts empty.
        validator.Clear();
        EXPECT_TRUE(validator.GetItems().empty());
    }
    // The folder still holds only its two files, so checking the output folder left no file
    // behind.
    EXPECT_EQ(temp.Files().size(), 2u) << "no trial file left behind";
}

TEST(CLCAccValidator, NumbersThatAreNoRuleSetFail) {
    CLCAccValidator validator;
    // After a known set has loaded, an unknown number returns 0, drops the items already loaded
    // and records HCD6000E.
    for (int set : {0, 5, 7, 12, -1}) {
        SCOPED_TRACE(set);
        ResetStore();
        ASSERT_EQ(validator.Initialize(CLCAccValidator::SoftwareName), 1);
        EXPECT_EQ(validator.Initialize(set), 0);
        EXPECT_TRUE(validator.GetItems().empty());
        EXPECT_EQ(StoreFindings(), kUnexpected);
    }
}

// A parsed definition with the cursor on the first item element.
class Definition {
public:
    // Wraps the items in a root element, parses the text as UTF-8 and moves the cursor to the
    // root's first child. ok is true only when all three steps succeed: Initialize and Parse
    // return 1 on success, while MoveToFirstChild returns 0.
    explicit Definition(const std::string& items) {
        xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Vindrasollek>" + items +
              "</Vindrasollek>";
        ok = dom.Initialize() == 1 && dom.Parse(xml.c_str(), u"Vindrasollek", u"UTF-8") == 1 &&
             dom.MoveToFirstChild() == 0;
    }
    std::string xml;
    CLCXDom dom;
    bool ok = false;
};

TEST(CLCAccValidator, LoadsTheValidElementsOfAnItem) {
    Definition definition(R"(
      <item type="Normal" column="5">
        <valid id="exist" messageId="HCD6034E"/>
        <note id="exist"/>
        <valid id="length" max="3" column="12" messageId="HCD9999E"/>
        <valid id="contain" value="1 3" column="0" messageId="HCD6041E">
          <outer id="exist" column="2" messageId="HCD6034E"/>
          <outer id="exist" messageId="HCD6034E"/>
          <outer id="exist" column="0"/>
          <outer id="exist" column="-1"/>
          <other id="exist" column="3"/>
        </valid>
      </item>
      <item type="Normal" column="6"/>)");
    ASSERT_TRUE(definition.ok);
    ResetStore();
    auto report = ParseReport("a,b\n");
    CLCAccValidator validator;
    // The first argument is the item's zero-based column. The valid without a column gets 4, and
    // column "12" becomes 11, so definition columns are one-based.
    ASSERT_EQ(validator.Initialize(4, &definition.dom, report.get()), 1);
    EXPECT_EQ(definition.dom.GetNodeName(), u"item");
    EXPECT_EQ(definition.dom.GetAttribute(u"column"), u"5") << "cursor back on the item";
    // The cursor can still step to the second item, so loading did not move it past the first.
    EXPECT_EQ(definition.dom.MoveToNextSibling(), 0);
    EXPECT_EQ(definition.dom.GetAttribute(u"column"), u"6");

    const auto& items = validator.GetItems();
    // Only the three valid elements become rules. The note element and the other element are
    // ignored.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->GetColumn(), 4) << "no column: the item's";
    EXPECT_EQ(items[0]->GetMessageId(), msg::HCD6034E);
    EXPECT_EQ(items[1]->GetColumn(), 11);
    EXPECT_EQ(items[1]->GetMessageId(), 0) << "code not in the catalogue";
    EXPECT_EQ(items[2]->GetColumn(), 4) << "column 0: the item's";
    EXPECT_EQ(items[2]->GetMessageId(), msg::HCD6041E);
    for (const auto& item : items) EXPECT_EQ(item->GetCsvReport(), report.get());
    ASSERT_EQ(items[2]->GetOuterItems().size(), 1u) << "conditions without a column are skipped";
    // Of the four outer elements only the one with column "2" is kept, stored as column 1. Those
    // with no column, 0 or -1 are dropped.
    EXPECT_EQ(items[2]->GetOuterItems()[0]->GetColumn(), 1);
    // Conditions are not bound to the report, unlike the rules themselves.
    EXPECT_EQ(items[2]->GetOuterItems()[0]->GetCsvReport(), nullptr);
    EXPECT_TRUE(StoreFindings().empty());
}

TEST(CLCAccValidator, ItemWithoutElementsGetsNoRules) {
    // A comment child is no valid element, so loading succeeds with no rules and leaves the cursor
    // on the item.
    Definition definition("<item type=\"Normal\" column=\"2\">\n  <!-- none -->\n</item>");
    ASSERT_TRUE(definition.ok);
    CLCAccValidator validator;
    EXPECT_EQ(validator.Initialize(1, &definition.dom, nullptr), 1);
    EXPECT_TRUE(validator.GetItems().empty());
    EXPECT_EQ(definition.dom.GetNodeName(), u"item");
}

TEST(CLCAccValidator, BadRuleElementsFailTheLoadWithTheCursorOnTheItem) {
    // Each load fails: an unknown valid keyword after a good one, an unknown outer keyword, either
    // date class used as a condition, and a valid element without an id.
    const char* cases[] = {
        R"(<item><valid id="exist"/><valid id="Exist"/></item>)",
        R"(<item><valid id="exist"><outer id="contains" column="2"/></valid></item>)",
        R"(<item><valid id="exist"><outer id="existDate" column="2"/></valid></item>)",
        R"(<item><valid id="exist"><outer id="existDate2" column="2"/></valid></item>)",
        R"(<item><valid/></item>)",
    };
    for (const char* items : cases) {
        SCOPED_TRACE(items);
        Definition definition(items);
        ASSERT_TRUE(definition.ok);
        ResetStore();
        CLCAccValidator validator;
        EXPECT_EQ(validator.Initialize(0, &definition.dom, nullptr), 0);
        EXPECT_EQ(StoreFindings(), kUnexpected);
        EXPECT_EQ(definition.dom.GetNodeName(), u"item");
    }
}

// Rules run in definition order. A warning is recorded and the next rule still runs, but the first
// error stops the item.
TEST(CLCAccValidator, WarningsGoOnAndTheFirstErrorStopsTheItem) {
    Definition definition(R"(
      <item type="Normal" column="2">
        <valid id="notExistOrZero" messageId="HCD6040E"/>
        <valid id="charSet" value="numeral" messageId="HCD6041E"/>
        <valid id="length" max="1" messageId="HCD6042E"/>
      </item>)");
    ASSERT_TRUE(definition.ok);
    auto report = ParseReport("r,0\nr,00\nr,a\nr,\n");
    CLCAccValidator validator;
    ASSERT_EQ(validator.Initialize(1, &definition.dom, report.get()), 1);
    struct Case {
        int32_t record;
        RuleResult expected;
        std::vector<Finding> findings;
    };
    // For "0" the warning is recorded and both later rules pass. For "00" the warning is recorded,
    // numeral passes and max 1 fails. For "a" notExistOrZero fails first, so HCD6041E is never
    // recorded. An empty cell passes all three.
    const Case cases[] = {
        {0, kPass, {{1, 2, msg::HCD6132W}}},
        {1, msg::HCD6042E, {{2, 2, msg::HCD6132W}, {2, 2, msg::HCD6042E}}},
        {2, msg::HCD6040E, {{3, 2, msg::HCD6040E}}},
        {3, kPass, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        ResetStore();
        EXPECT_EQ(validator.ValidateCsv(report.get(), c.record), c.expected);
        EXPECT_EQ(StoreFindings(), c.findings);
    }
}

TEST(CLCAccValidator, DateRulesOfADefinitionReadTheirRecord) {
    Definition definition(R"(
      <item type="Normal" column="2">
        <valid id="existDate" messageId="HCD6051E"/>
      </item>)");
    ASSERT_TRUE(definition.ok);
    // The two records share cells 0 to 2 and differ only in cells 3 and 4, and only the second
    // fails. So the existDate rule reads cells of its record other than its own.
    auto report = ParseReport("r,4,31,4,30\nr,4,31,5,1\n");
    CLCAccValidator validator;
    ASSERT_EQ(validator.Initialize(1, &definition.dom, report.get()), 1);
    ResetStore();
    EXPECT_EQ(validator.ValidateCsv(report.get(), 0), kPass);
    EXPECT_EQ(validator.ValidateCsv(report.get(), 1), msg::HCD6051E);
    EXPECT_EQ(StoreFindings(), (std::vector<Finding>{{2, 2, msg::HCD6051E}}));
}

}  // namespace
