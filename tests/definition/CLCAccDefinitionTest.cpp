/*
 * Tests how CLCAccDefinition loads its XML definitions and runs its record loops. A validation
 * definition loads at placement 1 with the rules flag set and becomes a flat list of items with
 * validators. A template loads at placement 2 and nests its items by parent. Each load runs
 * between InitializeParser and TerminateParser and may reuse a parse that GetReportVR made, handed
 * over with TakeParser and UseParsedFile. ValidateCsv, ValidateCsvMakeData and MakeData run over
 * both document kinds through the Kind table, with findings read from the store that FreshStore
 * empties.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "DefinitionTestSupport.h"
#include "common/CLCXDom.h"
#include "common/CommonTestSupport.h"
#include "definition/CLCAccDefinition.h"
#include "definition/CLCAccDefinitionCob.h"
#include "diagnostics/CSVConvResult.h"
#include "validation/CLCAccValidator.h"

using deftest::Definition;
using deftest::ProgressCallback;
using deftest::Record;
using support::FreshStore;
using support::StoreFindings;
using support::TempDir;

namespace {

// columnNum="224" is the upper bound of every column and refcol check in these loads.
// maxOccurs="50" is the per-holder record limit, as the maxOccurs="1" test further down shows.
const std::string kReport = R"(reportId="TEG204" reportVR="1.0" columnNum="224" maxOccurs="50")";

// Column 15 must be present.
const std::string kVldItems = R"(<item type="Normal" id="NAME" parent="TEG204" column="15">
  <valid id="exist" messageId="HCD6034E"/>
</item>
)";

// One document per holder: the head, one ZLG00000 section per record, the ZLH00000 totals.
const std::string kTplItems = R"(<item type="Normal" id="HEAD" parent="TEG204"/>
<item type="Normal" id="NAME" parent="HEAD" column="15"/>
<item type="Normal" id="ZLG00000" parent="TEG204"/>
<item type="Normal" id="AMT" parent="ZLG00000" column="30"/>
<item type="Normal" id="ZLH00000" parent="TEG204"/>
<item type="Normal" id="TOTAL" parent="ZLH00000" column="31"/>
)";

// Loads the two definitions as a file conversion does; both loads must succeed.
struct Loaded {
    // Each load gets its own parser session. Placement 1 with rules flag 1 builds the validation
    // tree; placement 2 with flag 0 builds the template tree. Both write into the same columnNum.
    explicit Loaded(const std::string& vld = Definition(kReport, kVldItems),
                    const std::string& tpl = Definition(kReport, kTplItems)) {
        int columnNum = 0;
        definition.InitializeParser();
        EXPECT_EQ(
            definition.CreateDefinition(dir.Write("x_vld.xml", vld), 1, nullptr, columnNum, 1), 1);
        definition.TerminateParser();
        definition.InitializeParser();
        EXPECT_EQ(
            definition.CreateDefinition(dir.Write("x_tpl.xml", tpl), 2, nullptr, columnNum, 0), 1);
        definition.TerminateParser();
    }
    TempDir dir;
    CLCAccDefinition definition;
};

// A record of holder `name` with the amount and total columns. Column 27 (withholding account)
// and a zero transfer amount in column 79 keep the built-in cross-field rules quiet.
std::string Holder(const std::string& name, const std::string& amount, const std::string& total) {
    // Columns are numbered here as in the definitions, where column="15" is the holder's name; the
    // loads store them zero-based.
    return Record({{15, name}, {27, "1"}, {30, amount}, {31, total}, {79, "0"}});
}

}  // namespace

TEST(CLCAccDefinition, ValidationLoadReadsTheReportAndAFlatListOfItems) {
    FreshStore store;
    TempDir dir;
    // NESTED sits inside NAME and note is not an item, so the validation load keeps neither. PLAIN
    // lands directly under the report despite parent="NAME".
    const std::string items = R"(<item type="Normal" id="NAME" parent="TEG204" column="15">
  <valid id="exist" messageId="HCD6034E"/>
  <item type="Normal" id="NESTED" column="3"/>
</item>
<note id="ignored"/>
<item type="Normal" id="PLAIN" parent="NAME"/>
)";
    CLCAccDefinition definition;
    int columnNum = 0;
    definition.InitializeParser();
    // maxOccurs="-1" is accepted and kept as it is.
    ASSERT_EQ(
        definition.CreateDefinition(
            dir.Write(
                "v.xml",
                Definition(R"(reportId="TEG203" reportVR="2.1" columnNum="198" maxOccurs="-1")",
                           items)),
            1, nullptr, columnNum, 1),
        1);
    definition.TerminateParser();
    // The load reports columnNum both through the out parameter and through ColumnNum().
    EXPECT_EQ(columnNum, 198);
    EXPECT_EQ(definition.ColumnNum(), 198);
    EXPECT_EQ(definition.MaxOccurs(), -1);
    EXPECT_EQ(definition.ReportId(), u"TEG203");
    EXPECT_EQ(definition.ReportVR(), u"2.1");
    ASSERT_EQ(definition.ReportNodes().size(), 1u);
    const CLCAccDataDefReport& report = *definition.ReportNodes()[0];
    EXPECT_EQ(report.id, u"TEG203");
    EXPECT_EQ(report.reportVR, u"2.1");
    EXPECT_EQ(report.maxOccurs, -1);
    ASSERT_EQ(report.children.size(), 2u);
    EXPECT_EQ(report.children[0]->id, u"NAME");
    // column="15" is stored zero-based as 14; PLAIN, which has no column, gets -1.
    EXPECT_EQ(report.children[0]->column, 14);
    ASSERT_NE(report.children[0]->validator, nullptr);
    // The validator holds one rule item, from NAME's single valid element.
    EXPECT_EQ(report.children[0]->validator->GetItems().size(), 1u);
    EXPECT_EQ(report.children[1]->id, u"PLAIN");
    EXPECT_EQ(report.children[1]->parent, u"NAME");
    EXPECT_EQ(report.children[1]->column, -1);
    EXPECT_EQ(report.children[1]->validator, nullptr);
    EXPECT_TRUE(StoreFindings().empty());
}

TEST(CLCAccDefinition, TemplateLoadNestsByParentReadsAttributesAndSkipsNoTag) {
    FreshStore store;
    // SKIPPED is NoTag, so the template load drops it without reading its rule. NAME sets every
    // flag and refcol the template reads, with refcol5 wrapped in blanks.
    const std::string items = R"(<item type="Normal" id="HEAD" parent="TEG204"/>
<item type="NoTag" id="SKIPPED" parent="TEG204"><valid id="nonsense"/></item>
<item type="Normal" id="NAME" parent="HEAD" column="15" value="v" zeroSuppress="1"
      removeLeadingPlusSign="true" refcol="3" refval="x" rejectEmpty="1" getEra1="1" getEra2="0"
      hankana="1" getTel3="1" rejectEmptyInCaseOf5="1" refcol5=" 7 ">
  <valid id="exist"/>
</item>
<item type="Normal" id="D" parent="TEG204"/>
<item type="Normal" id="D" parent="HEAD"/>
<item type="Normal" id="E" parent="D"/>
)";
    Loaded loaded(Definition(kReport, kVldItems), Definition(kReport, items));
    const auto& nodes = loaded.definition.ReportNodes();
    ASSERT_EQ(nodes.size(), 2u);  // the validation tree first, then the template
    const CLCAccDataDefReport& tpl = *nodes[1];
    // HEAD and the first D; SKIPPED leaves no node.
    ASSERT_EQ(tpl.children.size(), 2u);
    const CLCAccDataDefineNode& head = *tpl.children[0];
    // HEAD holds NAME and the second D.
    ASSERT_EQ(head.children.size(), 2u);
    const CLCAccDataDefineNode& name = *head.children[0];
    EXPECT_EQ(name.id, u"NAME");
    EXPECT_EQ(name.value, u"v");
    EXPECT_EQ(name.column, 14);
    EXPECT_TRUE(name.zeroSuppress);
    EXPECT_FALSE(name.removeLeadingPlusSign);  // only the text "1" sets a flag
    // refcol="3" is stored zero-based as 2, like column.
    EXPECT_EQ(name.refcol, 2);
    EXPECT_EQ(name.refval, u"x");
    // Each attribute given as "1" sets its flag, while getEra2="0" and the absent flags stay
    // false.
    EXPECT_TRUE(name.rejectEmpty && name.getEra1 && name.hankana && name.getTel3);
    EXPECT_FALSE(name.getEra2 || name.getTel1 || name.rejectEmptyInCaseOf1);
    EXPECT_TRUE(name.rejectEmptyInCaseOf5);
    // A refcol that is absent is -1.
    EXPECT_EQ(name.refcol2, -1);
    EXPECT_EQ(name.refcol3, -1);
    EXPECT_EQ(name.refcol4, -1);
    // refcol5=" 7 " reads as 7 despite its blanks and is stored as 6.
    EXPECT_EQ(name.refcol5, 6);
    EXPECT_EQ(name.validator, nullptr);  // a template has no rules
    // "E" names the id of two items: the last branch of the report is searched first.
    const CLCAccDataDefineNode& lastD = *tpl.children[1];
    ASSERT_EQ(lastD.children.size(), 1u);
    EXPECT_EQ(lastD.children[0]->id, u"E");
    // The D added later under HEAD gets no child.
    EXPECT_TRUE(head.children[1]->children.empty());
    EXPECT_TRUE(StoreFindings().empty());
}

// Every case must return 0 from CreateDefinition and leave exactly the internal error finding.
TEST(CLCAccDefinition, BadDefinitionsFailTheLoadWithAnInternalError) {
    struct Case {
        const char* name;
        const char* content;  // null: no file
        int placement;
        // The last argument of CreateDefinition, 1 only for the validation loads.
        int withRules;
    };
    const std::string ok = Definition(kReport, kTplItems);
    // A definition with the given report attributes and one valid item, so only the attributes can
    // fail.
    const auto report = [](const char* attributes) {
        return Definition(attributes, R"(<item type="Normal" id="A" parent="TEG204"/>)");
    };
    const std::string noId = report(R"(reportVR="1" columnNum="224" maxOccurs="50")");
    const std::string emptyVR = report(R"(reportId="T" reportVR="" columnNum="224" maxOccurs="1")");
    const std::string noColumns = report(R"(reportId="T" reportVR="1" maxOccurs="50")");
    const std::string noMax = report(R"(reportId="T" reportVR="1" columnNum="224")");
    const std::string badType =
        Definition(kReport, R"(<item type="normal" id="A" parent="TEG204"/>)");
    // orphan names a parent that no item has. later names a parent that is defined only after its
    // child, so parents must come before their children.
    const std::string orphan = Definition(kReport, R"(<item type="Normal" id="A" parent="B"/>)");
    const std::string later = Definition(kReport, R"(<item type="Normal" id="A" parent="B"/>
<item type="Normal" id="B" parent="TEG204"/>)");
    const std::string unknownRule =
        Definition(kReport, R"(<item type="Normal" id="A" column="1"><valid id="nope"/></item>)");
    // The root's child is named reports, not report.
    const std::string otherRoot =
        "<?xml version=\"1.0\"?><Vindrasollek><reports reportId=\"T\" reportVR=\"1\" "
        "columnNum=\"1\" maxOccurs=\"1\"/></Vindrasollek>";
    // The valid template with an extra element added after its report, just before the root's
    // closing tag.
    const std::string secondNotReport =
        ok.substr(0, ok.rfind("</Vindrasollek>")) + "<extra/></Vindrasollek>";
    // NoTag fails in the validation load, though the template load skips it. The unknown rule
    // keyword is tested in the validation load, which reads rules. Placements 1 and 2 are the only
    // ones that load, so 3 fails even on a valid file.
    const Case cases[] = {
        {"missing file", nullptr, 2, 0},
        {"empty file", "", 2, 0},
        {"not well-formed", "<?xml version=\"1.0\"?><Vindrasollek><report>", 2, 0},
        {"reportId absent", noId.c_str(), 2, 0},
        {"reportVR empty", emptyVR.c_str(), 2, 0},
        {"columnNum absent", noColumns.c_str(), 2, 0},
        {"maxOccurs absent", noMax.c_str(), 2, 0},
        {"item type not Normal", badType.c_str(), 2, 0},
        {"NoTag in the validation load",
         R"(<?xml version="1.0"?><V><report reportId="T" reportVR="1" columnNum="1" maxOccurs="1"><item type="NoTag" id="A"/></report></V>)",
         1, 1},
        {"parent of no item", orphan.c_str(), 2, 0},
        {"parent defined later", later.c_str(), 2, 0},
        {"unknown rule keyword", unknownRule.c_str(), 1, 1},
        {"root child not named report", otherRoot.c_str(), 2, 0},
        {"second root child not named report", secondNotReport.c_str(), 2, 0},
        {"placement 3", ok.c_str(), 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore store;
        TempDir dir;
        // A null content means the file is never written, so the path names a missing file.
        const std::u16string path =
            c.content != nullptr ? dir.Write("d.xml", c.content) : dir.PathOf("missing.xml");
        CLCAccDefinition definition;
        int columnNum = 0;
        // InitializeParser returns 1 when the parser is ready.
        ASSERT_EQ(definition.InitializeParser(), 1);
        EXPECT_EQ(definition.CreateDefinition(path, c.placement, nullptr, columnNum, c.withRules),
                  0);
        definition.TerminateParser();
        EXPECT_EQ(StoreFindings(), deftest::kInternalError);
    }
}

// Every number of a definition must be a whole number within what it can mean (columns 1 to the
// report's columnNum, lengths from 0, range bounds in order, ...): read as the shell reads it,
// text would give 0 and 2^31 would wrap, silently emptying an element or skipping a rule. The
// load fails with the internal error and a trace entry naming the element.
TEST(CLCAccDefinition, NumbersThatAreNoNumbersInRangeFailTheLoad) {
    struct Case {
        const char* name;
        int placement;  // 1 validation (with rules), 2 template
        std::string content;
        const char16_t* trace;  // what the trace entry says after the usual message
    };
    // An item under TEG204 in a kReport definition, with the given attributes and rule elements,
    // so its column bound is 224.
    const auto item = [](const std::string& attributes, const std::string& rules = "") {
        return Definition(kReport, "<item type=\"Normal\" id=\"A\" parent=\"TEG204\" " +
                                       attributes + ">" + rules + "</item>");
    };
    // Column 3 is valid, so only the rule's own numbers can fail.
    const auto rule = [&](const std::string& valid) { return item("column=\"3\"", valid); };
    // A report without items, so columnNum and maxOccurs are tested alone.
    const auto report = [](const std::string& attributes) {
        return Definition("reportId=\"T\" reportVR=\"1\" " + attributes, "");
    };
    // Columns and refcols are checked against 1 to columnNum in both loads, and lengths against 0
    // to 2147483647. Range bounds and comparison numbers are checked against the 64-bit range,
    // where a leading blank is refused. A range without max is reported with max as empty. Each
    // trace names the chain of elements down to the attribute at fault.
    const Case cases[] = {
        {"column 0", 1, item(R"(column="0")"),
         u"item id=\"A\": column=\"0\" is not a whole number from 1 to 224"},
        {"column -1", 1, item(R"(column="-1")"),
         u"item id=\"A\": column=\"-1\" is not a whole number from 1 to 224"},
        {"column abc", 1, item(R"(column="abc")"),
         u"item id=\"A\": column=\"abc\" is not a whole number from 1 to 224"},
        {"column 2^31", 1, item(R"(column="2147483648")"),
         u"item id=\"A\": column=\"2147483648\" is not a whole number from 1 to 224"},
        {"column past columnNum", 1, item(R"(column="225")"),
         u"item id=\"A\": column=\"225\" is not a whole number from 1 to 224"},
        {"column with a tail", 1, item(R"(column="5x")"),
         u"item id=\"A\": column=\"5x\" is not a whole number from 1 to 224"},
        {"template column 0", 2, item(R"(column="0")"),
         u"item id=\"A\": column=\"0\" is not a whole number from 1 to 224"},
        {"template refcol abc", 2, item(R"(refcol="abc" value="v")"),
         u"item id=\"A\": refcol=\"abc\" is not a whole number from 1 to 224"},
        {"template refcol5 2^31", 2, item(R"(column="3" refcol5="2147483648")"),
         u"item id=\"A\": refcol5=\"2147483648\" is not a whole number from 1 to 224"},
        {"rule column 0", 1, rule(R"(<valid id="exist" column="0"/>)"),
         u"item id=\"A\", valid id=\"exist\": column=\"0\" is not a whole number from 1 to 224"},
        {"condition column abc", 1,
         rule(R"(<valid id="exist"><outer id="contain" value="1" column="abc"/></valid>)"),
         u"item id=\"A\", valid id=\"exist\", outer id=\"contain\": column=\"abc\" is not a whole "
         u"number from 1 to 224"},
        {"negative maximum length", 1, rule(R"(<valid id="length" max="-1"/>)"),
         u"item id=\"A\", valid id=\"length\": max=\"-1\" is not a whole number from 0 to "
         u"2147483647"},
        {"exact length abc", 1, rule(R"(<valid id="length" value="abc"/>)"),
         u"item id=\"A\", valid id=\"length\": value=\"abc\" is not a whole number from 0 to "
         u"2147483647"},
        {"length without a length", 1, rule(R"(<valid id="length"/>)"),
         u"item id=\"A\", valid id=\"length\": neither value nor max is given"},
        {"range bound abc", 1, rule(R"(<valid id="range" min="abc" max="9"/>)"),
         u"item id=\"A\", valid id=\"range\": min=\"abc\" is not a whole number from "
         u"-9223372036854775808 to 9223372036854775807"},
        {"range bound absent", 1, rule(R"(<valid id="range" min="0"/>)"),
         u"item id=\"A\", valid id=\"range\": max=\"\" is not a whole number from "
         u"-9223372036854775808 to 9223372036854775807"},
        {"range bound with a blank", 1, rule(R"(<valid id="range" min=" 0" max="9"/>)"),
         u"item id=\"A\", valid id=\"range\": min=\" 0\" is not a whole number from "
         u"-9223372036854775808 to 9223372036854775807"},
        {"range bounds reversed", 1, rule(R"(<valid id="range" min="10" max="1"/>)"),
         u"item id=\"A\", valid id=\"range\": min=\"10\" is above max=\"1\""},
        {"condition range bounds reversed", 1,
         rule(R"(<valid id="exist"><outer id="range" min="2" max="1" column="4"/></valid>)"),
         u"item id=\"A\", valid id=\"exist\", outer id=\"range\": min=\"2\" is above max=\"1\""},
        {"comparison number 1.5", 1, rule(R"(<valid id="notEqualAsNumber" value="1.5"/>)"),
         u"item id=\"A\", valid id=\"notEqualAsNumber\": value=\"1.5\" is not a whole number from "
         u"-9223372036854775808 to 9223372036854775807"},
        {"columnNum 0", 2, report(R"(columnNum="0" maxOccurs="1")"),
         u"report reportId=\"T\": columnNum=\"0\" is not a whole number from 1 to 2147483647"},
        {"columnNum abc", 1, report(R"(columnNum="abc" maxOccurs="1")"),
         u"report reportId=\"T\": columnNum=\"abc\" is not a whole number from 1 to 2147483647"},
        {"maxOccurs 2^31", 2, report(R"(columnNum="5" maxOccurs="2147483648")"),
         u"report reportId=\"T\": maxOccurs=\"2147483648\" is not a whole number from "
         u"-2147483648 to 2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore store;
        TempDir dir;
        // Collects the trace output so that the entry for this case can be searched.
        support::TraceFolder trace("definition_numbers");
        CLCAccDefinition definition;
        int columnNum = 0;
        ASSERT_EQ(definition.InitializeParser(), 1);
        // Placement 1 runs with rules, placement 2 without.
        EXPECT_EQ(definition.CreateDefinition(dir.Write("d.xml", c.content), c.placement, nullptr,
                                              columnNum, c.placement == 1 ? 1 : 0),
                  0);
        definition.TerminateParser();
        EXPECT_EQ(StoreFindings(), deftest::kInternalError);
        // The trace entry is the usual internal-error message, CRLF, then the case's text, CRLF.
        const std::u16string expected =
            u"想定しないエラーが発生しました。\r\n" + std::u16string(c.trace) + u"\r\n";
        // On failure the whole trace is printed, converted to UTF-8.
        EXPECT_NE(trace.TraceText().find(expected), std::u16string::npos)
            << codepage::WideToUtf8(trace.TraceText());
    }
}

// The edges of each range load, and so do blanks around a 32-bit number, a sign and leading
// zeros; numbers that only one load reads are left alone by the other.
TEST(CLCAccDefinition, NumbersAtTheEdgesOfTheirRangesLoad) {
    FreshStore store;
    // columnNum=" 0224 " reads as 224, because blanks around a 32-bit number and leading zeros are
    // allowed. maxOccurs is -2147483648, the lowest 32-bit value.
    const std::string report =
        R"(reportId="TEG204" reportVR="1.0" columnNum=" 0224 " maxOccurs="-2147483648")";
    // Validation edges: a column equal to columnNum, lengths 0 and 2147483647, the full 64-bit
    // range, a + sign, -0, and a condition column of +1. Item B's refcol="abc" passes because the
    // validation load does not read it.
    const std::string vld =
        Definition(report, R"(<item type="Normal" id="A" parent="TEG204" column="224">
  <valid id="length" value="0" max="2147483647"/>
  <valid id="range" min="-9223372036854775808" max="9223372036854775807"/>
  <valid id="range" min="+7" max="7" column="1"/>
  <valid id="notEqualAsNumber" value="-0"/>
  <valid id="exist"><outer id="exist"/><outer id="length" max="0" column="+1"/></valid>
</item>
<item type="Normal" id="B" parent="TEG204" refcol="abc"/>
)");
    // The template reads refcols, with their own blanks, zeros and signs, but not rules, so the
    // range rule with min="x" is left unchecked.
    const std::string tpl =
        Definition(report, R"(<item type="Normal" id="A" parent="TEG204" column="1"
  refcol="224" refcol2=" 1" refcol3="001" refcol4="+2" refcol5="3">
  <valid id="range" min="x"/>
</item>
)");
    Loaded loaded(vld, tpl);
    EXPECT_EQ(loaded.definition.ColumnNum(), 224);
    EXPECT_EQ(loaded.definition.MaxOccurs(), -2147483648);
    // at(1) is the template tree, which comes after the validation tree.
    const CLCAccDataDefineNode& a = *loaded.definition.ReportNodes().at(1)->children.at(0);
    // Each refcol is stored zero-based: 224 becomes 223, " 1" and "001" become 0, and "+2" becomes
    // 1.
    EXPECT_EQ(a.refcol, 223);
    EXPECT_EQ(a.refcol2, 0);
    EXPECT_EQ(a.refcol3, 0);
    EXPECT_EQ(a.refcol4, 1);
    EXPECT_TRUE(StoreFindings().empty());
}

// A definition of the given size in bytes: a template padded with a comment.
std::string DefinitionOfSize(size_t size) {
    // Pads the empty comment with spaces between "<!--" and "-->" until the text is exactly size
    // bytes. size must be at least the unpadded length, because size - text.size() is unsigned.
    std::string text = Definition(kReport, kTplItems + "<!---->\n");
    text.insert(text.find("<!--") + 4, size - text.size(), ' ');
    return text;
}

TEST(CLCAccDefinition, FilesLargerThanTheLimitAreNotRead) {
    const std::string atLimit = DefinitionOfSize(CLCAccDefinition::kMaxFileSize);
    const std::string larger = DefinitionOfSize(CLCAccDefinition::kMaxFileSize + 1);
    // The padded text is exactly kMaxFileSize long, so this pins the limit at 2 MiB.
    ASSERT_EQ(atLimit.size(), 2u * 1024 * 1024);
    for (const std::string* text : {&atLimit, &larger}) {
        // A file of exactly kMaxFileSize bytes loads; one byte more fails with the internal error.
        const bool loads = text == &atLimit;
        SCOPED_TRACE(loads ? "at the limit" : "one byte more");
        FreshStore store;
        TempDir dir;
        CLCAccDefinition definition;
        int columnNum = 0;
        ASSERT_EQ(definition.InitializeParser(), 1);
        EXPECT_EQ(definition.CreateDefinition(dir.Write("t.xml", *text), 2, nullptr, columnNum, 0),
                  loads ? 1 : 0);
        definition.TerminateParser();
        EXPECT_EQ(StoreFindings(),
                  loads ? std::vector<support::Finding>{} : deftest::kInternalError);
    }
}

// A cancel stops a load in its parse or, with a document handed over already parsed, in the walk
// over its items; either way without a finding, so that the operation ends as cancelled.
TEST(CLCAccDefinition, ACancelStopsALoadWithoutAFinding) {
    FreshStore store;
    TempDir dir;
    const std::u16string vld = dir.Write("x_vld.xml", Definition(kReport, kVldItems));
    // The flag is set before the load starts, so each load is cancelled.
    std::atomic<bool> cancel{true};
    for (const bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver ? "walk" : "parse");
        CLCAccDefinition definition;
        // GetReportVR parses the file, and TakeParser moves that parse out of lookup.
        // UseParsedFile gives it to definition for the same path, so CreateDefinition skips its
        // own parse and meets the cancel in the walk over items.
        if (handedOver) {
            CLCAccDefinition lookup;
            lookup.InitializeParser();
            std::u16string vr;
            std::u16string id;
            ASSERT_EQ(lookup.GetReportVR(vld, vr, id), 1);
            definition.UseParsedFile(lookup.TakeParser(), vld);
        }
        definition.SetCancelFlag(&cancel);
        int columnNum = 0;
        ASSERT_EQ(definition.InitializeParser(), 1);
        // A cancelled load returns 0 like a failure, but it builds no report node and records no
        // finding.
        EXPECT_EQ(definition.CreateDefinition(vld, 1, nullptr, columnNum, 1), 0);
        definition.TerminateParser();
        EXPECT_TRUE(definition.ReportNodes().empty());
        EXPECT_TRUE(StoreFindings().empty());
    }
}

TEST(CLCAccDefinition, DefinitionWithoutReportLoadsButCannotMakeRecords) {
    // A root with only whitespace, and a comment before a root that holds a report; as the test
    // shows, neither yields a report node.
    const char* contents[] = {
        "<?xml version=\"1.0\"?><Vindrasollek> </Vindrasollek>",
        "<?xml version=\"1.0\"?><!-- before the root --><Vindrasollek><report reportId=\"T\" "
        "reportVR=\"1\" columnNum=\"1\" maxOccurs=\"1\"/></Vindrasollek>",
    };
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        FreshStore store;
        TempDir dir;
        CLCAccDefinition definition;
        // -7 shows that the load leaves columnNum untouched when it builds no report.
        int columnNum = -7;
        definition.InitializeParser();
        EXPECT_EQ(
            definition.CreateDefinition(dir.Write("t.xml", content), 2, nullptr, columnNum, 0), 1);
        definition.TerminateParser();
        EXPECT_TRUE(definition.ReportNodes().empty());
        EXPECT_EQ(columnNum, -7);

        CSVConvRequest request;
        CSVConvResult result;
        auto none = deftest::ParseCsv("");
        // With no records MakeData writes nothing and returns 0. With one record and no template
        // tree it returns 1 and leaves the internal error.
        EXPECT_EQ(definition.MakeData(result, none.get(), u"soft", u"", request), 0);
        auto csv = deftest::ParseCsv(Holder("A", "1", "2"));
        EXPECT_EQ(definition.MakeData(result, csv.get(), u"soft", u"", request), 1);
        EXPECT_EQ(StoreFindings(), deftest::kInternalError);
    }
}

// GetReportVR reads reportVR and reportId from the first element under the root without building
// any report tree.
TEST(CLCAccDefinition, GetReportVRReadsOnlyTheFirstReportElement) {
    FreshStore store;
    TempDir dir;
    CLCAccDefinition definition;
    definition.InitializeParser();
    std::u16string vr;
    std::u16string id;
    EXPECT_EQ(definition.GetReportVR(dir.Write("v.xml", Definition(kReport, kVldItems)), vr, id),
              1);
    EXPECT_EQ(vr, u"1.0");
    EXPECT_EQ(id, u"TEG204");
    EXPECT_TRUE(definition.ReportNodes().empty());
    EXPECT_TRUE(StoreFindings().empty());

    const std::string notReport =
        "<?xml version=\"1.0\"?><V><other reportId=\"T\" reportVR=\"1\"/></V>";
    const std::string noVR = "<?xml version=\"1.0\"?><V><report reportId=\"T\"/></V>";
    // A first element not named report, or a report without reportVR, gives 0 and the internal
    // error. The same object is reused for each file without TerminateParser.
    for (const std::string& content : {notReport, noVR}) {
        FreshStore fresh;
        EXPECT_EQ(definition.GetReportVR(dir.Write("bad.xml", content), vr, id), 0);
        EXPECT_EQ(StoreFindings(), deftest::kInternalError);
    }
}

TEST(CLCAccDefinition, AHandedOverParseServesOnlyTheNextLoadOfItsOwnFile) {
    FreshStore store;
    TempDir dir;
    const std::u16string vld = dir.Write("x_vld.xml", Definition(kReport, kVldItems));
    const std::string tplReport =
        R"(reportId="TEG204" reportVR="2.0" columnNum="224" maxOccurs="50")";
    const std::u16string tpl = dir.Write("x_tpl.xml", Definition(tplReport, kTplItems));

    // The version lookup's parse of the validation definition, as the pipeline hands it over.
    auto lookupParse = [&] {
        CLCAccDefinition lookup;
        lookup.InitializeParser();
        std::u16string vr;
        std::u16string id;
        EXPECT_EQ(lookup.GetReportVR(vld, vr, id), 1);
        auto parser = lookup.TakeParser();
        lookup.TerminateParser();
        return parser;
    };
    // Runs one load in its own parser session; the rules flag is 1 only for placement 1.
    auto load = [](CLCAccDefinition& definition, const std::u16string& path, int placement) {
        int columnNum = 0;
        definition.InitializeParser();
        const int loaded =
            definition.CreateDefinition(path, placement, nullptr, columnNum, placement == 1);
        definition.TerminateParser();
        return loaded;
    };

    struct Case {
        const char* name;
        bool templateFirst;
    } cases[] = {{"validation load first, as the pipeline does", false},
                 {"another file first: the handed-over document is not used later", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLCAccDefinition definition;
        // The handed-over parse belongs to the validation file. When the template loads first, the
        // later validation load does not use the parse and still loads the file itself.
        definition.UseParsedFile(lookupParse(), vld);
        if (c.templateFirst) {
            ASSERT_EQ(load(definition, tpl, 2), 1);
            // Each load sets ReportVR to that of the file it read: 2.0 from the template, 1.0 from
            // the validation file.
            EXPECT_EQ(definition.ReportVR(), u"2.0");
        }
        ASSERT_EQ(load(definition, vld, 1), 1);
        EXPECT_EQ(definition.ReportVR(), u"1.0");
        EXPECT_EQ(definition.ColumnNum(), 224);
        if (!c.templateFirst) {
            ASSERT_EQ(load(definition, tpl, 2), 1);
            EXPECT_EQ(definition.ReportVR(), u"2.0");
        }
        // Both trees are kept whichever order the loads ran in.
        ASSERT_EQ(definition.ReportNodes().size(), 2u);
        EXPECT_TRUE(StoreFindings().empty());
    }
}

// A chain of 30000 items, each the parent of the next, must load, be written by MakeData and be
// destroyed when its block ends, with no finding.
TEST(CLCAccDefinition, DeepParentChainLoadsWritesAndIsDeleted) {
    FreshStore store;
    constexpr int kDepth = 30000;
    std::string items = R"(<item type="Normal" id="L0" parent="TEG204"/>)";
    for (int i = 1; i < kDepth; ++i) {
        // Only the deepest item, L29999, has a column: 30, the amount column that Holder fills.
        items += "<item type=\"Normal\" id=\"L" + std::to_string(i) + "\" parent=\"L" +
                 std::to_string(i - 1) + "\"" + (i == kDepth - 1 ? " column=\"30\"" : "") + "/>\n";
    }
    TempDir dir;
    {
        CLCAccDefinition definition;
        int columnNum = 0;
        definition.InitializeParser();
        ASSERT_EQ(definition.CreateDefinition(dir.Write("deep.xml", Definition(kReport, items)), 2,
                                              nullptr, columnNum, 0),
                  1);
        definition.TerminateParser();

        CSVConvRequest request;
        CSVConvResult result;
        auto csv = deftest::ParseCsv(Holder("A", "9", ""));
        // MakeData returns 0 on success, while CreateDefinition returns 1.
        ASSERT_EQ(definition.MakeData(result, csv.get(), u"soft", u"", request), 0);
        ASSERT_EQ(result.Keys().size(), 1u);
        const std::u16string body = deftest::Body(result.Documents().begin()->second.second);
        EXPECT_EQ(body.substr(0, 8), u"<L0><L1>");
        // The amount 9 lands in the deepest element, inside L29998.
        EXPECT_NE(body.find(u"<L29999>9</L29999></L29998>"), std::u16string::npos);
        EXPECT_TRUE(body.ends_with(u"</L1></L0></TEG204>"));
    }
    EXPECT_TRUE(StoreFindings().empty());
}

TEST(CLCAccDefinition, ValidateCsvMakeDataKeepsWarningsOfRecordsBeyondMaxOccurs) {
    // Beyond maxOccurs a holder's record gets HCD6122W and is left out of the document.
    FreshStore store;
    // With maxOccurs="1" each holder's document takes one record.
    const std::string report = R"(reportId="TEG204" reportVR="1.0" columnNum="224" maxOccurs="1")";
    Loaded loaded(Definition(report, kVldItems), Definition(report, kTplItems));
    auto csv = deftest::ParseCsv(Holder("A", "1", "10") + Holder("A", "2", "10"));
    CSVConvRequest request;
    CSVConvResult result;
    // The warning does not fail the run: the result is 0, and A's document keeps only its first
    // record, amount 1, with the total 10.
    EXPECT_EQ(loaded.definition.ValidateCsvMakeData(result, csv.get(), u"s", u"", request), 0);
    // The warning is for record 2 with column 0.
    EXPECT_EQ(StoreFindings(), (std::vector<support::Finding>{{2, 0, msg::HCD6122W}}));
    ASSERT_EQ(result.Keys().size(), 1u);
    EXPECT_EQ(deftest::Body(result.Documents().begin()->second.second),
              u"<HEAD><NAME>A</NAME></HEAD><ZLG00000><AMT>1</AMT></ZLG00000>"
              u"<ZLH00000><TOTAL>10</TOTAL></ZLH00000></TEG204>");
}

// Both MakeData and ValidateCsvMakeData call DocumentComplete once per document as it completes,
// in the order of result.Keys(). They call DocumentsCleared when a cancel empties the documents.
TEST(CLCAccDefinition, BothGenerationsTellTheRequestsListenerOfCompleteAndClearedDocuments) {
    struct Listener : DocumentListener {
        std::vector<std::u16string> completed;  // result-list lines
        int cleared = 0;
        void DocumentComplete(const CSVConvResult::Document& document) override {
            completed.push_back(document.first);
        }
        void DocumentsCleared() override { ++cleared; }
    };
    FreshStore store;
    Loaded loaded;
    for (const bool validate : {true, false}) {
        SCOPED_TRACE(validate ? "ValidateCsvMakeData" : "MakeData");
        Listener listener;
        CSVConvRequest request;
        // The listener is reached only through the request.
        request.documentListener = &listener;
        const auto generate = [&](CSVConvResult& result, const std::string& records) {
            auto csv = deftest::ParseCsv(records);
            return validate ? loaded.definition.ValidateCsvMakeData(result, csv.get(), u"s", u"",
                                                                    request)
                            : loaded.definition.MakeData(result, csv.get(), u"s", u"", request);
        };
        // A's two records, then B's: A is complete at its second record, B at the last.
        CSVConvResult result;
        ASSERT_EQ(generate(result, Holder("A", "1", "10") + Holder("A", "2", "10") +
                                       Holder("B", "3", "30")),
                  0);
        ASSERT_EQ(result.Keys().size(), 2u);
        ASSERT_EQ(listener.completed.size(), 2u);
        EXPECT_EQ(listener.completed[0], result.Documents().at(result.Keys()[0]).first);
        EXPECT_EQ(listener.completed[1], result.Documents().at(result.Keys()[1]).first);
        EXPECT_EQ(listener.cleared, 0);

        // A cancel empties the documents, and the listener hears of it first.
        std::atomic<bool> cancel{true};
        // The flag is already set, so this run is cancelled, yet it still returns 0.
        request.cancelFlag = &cancel;
        CSVConvResult cancelled;
        EXPECT_EQ(generate(cancelled, Holder("C", "4", "40")), 0);
        EXPECT_EQ(listener.cleared, 1);
        EXPECT_TRUE(cancelled.Documents().empty());
    }
}

// The record loops are written once for both document kinds: every test below runs them over
// the definitions and records of each kind.
namespace {

// One document kind: how to make and load its definition, how to parse and build its records, and
// what its documents must look like, so the loop tests run unchanged for both kinds.
struct Kind {
    const char* name;
    // Returns the definition as the base class, which is how CLCAccDefinitionCob is used below.
    std::unique_ptr<CLCAccDefinition> (*make)();
    std::string report;  // report attributes
    std::string vldItems;
    std::string tplItems;
    // Parses CSV text into the kind's report.
    std::unique_ptr<CLCAccCsvAccReport> (*parse)(const std::string&);
    // A record of document X or Y with the holder's name (empty: the holder's rule fails) and
    // an amount.
    std::string (*record)(const std::string& document, const std::string& holder,
                          const std::string& amount);
    int32_t holderColumn;  // 1-based
    // The keys the kind gives the documents of X and Y, in order of their first record.
    std::vector<std::u16string> keysOfXAndY;
    std::u16string bodyOfX13;         // X named, amounts 1 and 3
    std::u16string bodyOfY2;          // Y named, amount 2
    std::u16string bodyOfUnnamed123;  // one document without holder, amounts 1, 2 and 3
};

// Specific account keys its documents by holder and ignores the record's document argument.
// Balance certificate keys them by the Debtor group, X or Y, and its validation item has no parent
// attribute.
const Kind kKinds[] = {
    {"specific account",
     [] { return std::make_unique<CLCAccDefinition>(); },
     kReport,
     kVldItems,
     kTplItems,
     deftest::ParseCsv,
     // The document is the holder's; the total is the same in all of a holder's records.
     [](const std::string&, const std::string& holder, const std::string& amount) {
         // X's total is 10, any other named holder's is 20, and an unnamed record's total is
         // empty.
         return Holder(holder, amount, holder.empty() ? "" : holder == "X" ? "10" : "20");
     },
     15,
     {u"X0000000", u"Y0000000"},
     u"<HEAD><NAME>X</NAME></HEAD><ZLG00000><AMT>1</AMT></ZLG00000>"
     u"<ZLG00000><AMT>3</AMT></ZLG00000><ZLH00000><TOTAL>10</TOTAL></ZLH00000></TEG204>",
     u"<HEAD><NAME>Y</NAME></HEAD><ZLG00000><AMT>2</AMT></ZLG00000>"
     u"<ZLH00000><TOTAL>20</TOTAL></ZLH00000></TEG204>",
     u"<HEAD><NAME></NAME></HEAD><ZLG00000><AMT>1</AMT></ZLG00000>"
     u"<ZLG00000><AMT>2</AMT></ZLG00000><ZLG00000><AMT>3</AMT></ZLG00000>"
     u"<ZLH00000><TOTAL></TOTAL></ZLH00000></TEG204>"},
    {"balance certificate",
     []() -> std::unique_ptr<CLCAccDefinition> { return std::make_unique<CLCAccDefinitionCob>(); },
     R"(reportId="TEG900" reportVR="3.0" columnNum="48" maxOccurs="2")",
     R"(<item type="Normal" id="NAME" column="4"><valid id="exist" messageId="HCD6034E"/></item>
)",
     R"(<item type="Normal" id="WIA00000" parent="TEG900"/>
<item type="Normal" id="NAME" parent="WIA00000" column="4"/>
<item type="Normal" id="WIA00040" parent="WIA00000"/>
<item type="Normal" id="AMT" parent="WIA00040" column="10"/>
)",
     deftest::ParseCsvCob,
     deftest::Debtor,
     4,
     {u"X", u"Y"},
     u"<WIA00000><NAME>X</NAME><WIA00040><AMT>1</AMT></WIA00040>"
     u"<WIA00040><AMT>3</AMT></WIA00040></WIA00000></TEG900>",
     u"<WIA00000><NAME>Y</NAME><WIA00040><AMT>2</AMT></WIA00040></WIA00000></TEG900>",
     u"<WIA00000><NAME></NAME><WIA00040><AMT>1</AMT></WIA00040><WIA00040><AMT>2</AMT></WIA00040>"
     u"<WIA00040><AMT>3</AMT></WIA00040></WIA00000></TEG900>"},
};

// The kind's definition with its validation (unless templateOnly) and template trees loaded.
std::unique_ptr<CLCAccDefinition> LoadKind(const Kind& kind, TempDir& dir,
                                           bool templateOnly = false) {
    // templateOnly skips the validation load and leaves no rules, which MakeData alone needs. Both
    // loads share columnNum.
    auto definition = kind.make();
    int columnNum = 0;
    if (!templateOnly) {
        definition->InitializeParser();
        EXPECT_EQ(
            definition->CreateDefinition(dir.Write("v.xml", Definition(kind.report, kind.vldItems)),
                                         1, nullptr, columnNum, 1),
            1);
        definition->TerminateParser();
    }
    definition->InitializeParser();
    EXPECT_EQ(
        definition->CreateDefinition(dir.Write("t.xml", Definition(kind.report, kind.tplItems)), 2,
                                     nullptr, columnNum, 0),
        1);
    definition->TerminateParser();
    return definition;
}

// One run of a kind's loops: a fresh error store, the kind's definitions loaded, and a request
// that reports to callback (which cancels after cancelAfter records; 0: never).
struct KindRun {
    // dir is declared before definition, so it already exists when LoadKind writes the files in
    // the initializer. The callback is attached in the body, once request is built.
    explicit KindRun(const Kind& kind, uint32_t cancelAfter = 0, bool templateOnly = false)
        : definition(LoadKind(kind, dir, templateOnly)), callback(cancelAfter) {
        callback.Attach(request);
    }
    FreshStore store;
    TempDir dir;
    std::unique_ptr<CLCAccDefinition> definition;
    CSVConvRequest request;
    ProgressCallback callback;
    CSVConvResult result;
};

}  // namespace

TEST(CLCAccDefinitionKinds, ValidateCsvReportsProgressTheLastRuleResultAndStopsAtCancel) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        KindRun run(kind);
        // The second record's holder is empty, so its exist rule fails at the kind's holder
        // column.
        auto csv = kind.parse(kind.record("X", "X", "1") + kind.record("Y", "", "2") +
                              kind.record("Y", "Y", "3"));
        EXPECT_EQ(run.definition->ValidateCsv(csv.get(), run.request), msg::HCD6034E);
        EXPECT_EQ(run.callback.calls, deftest::ProgressUpTo(3, 3));
        EXPECT_FALSE(run.callback.badStatus);
        EXPECT_EQ(StoreFindings(),
                  (std::vector<support::Finding>{{2, kind.holderColumn, msg::HCD6034E}}));

        FreshStore again;
        ProgressCallback none;
        // Attached to the same request, none gets no call for an empty CSV, and the result is 0.
        none.Attach(run.request);
        auto empty = kind.parse("");
        EXPECT_EQ(run.definition->ValidateCsv(empty.get(), run.request), 0);
        EXPECT_TRUE(none.calls.empty());

        // A cancel drops the findings; the result is the last rule result before it.
        FreshStore cancelled;
        // Record 1 fails and record 2 passes. The callback cancels after the second record, so the
        // result is record 1's HCD6034E.
        auto four = kind.parse(kind.record("X", "", "1") + kind.record("X", "X", "2") +
                               kind.record("Y", "", "3") + kind.record("Y", "Y", "4"));
        ProgressCallback cancelling(/*cancelAfter=*/2);
        cancelling.Attach(run.request);
        EXPECT_EQ(run.definition->ValidateCsv(four.get(), run.request), msg::HCD6034E);
        EXPECT_EQ(cancelling.calls, deftest::ProgressUpTo(2, 4));
        EXPECT_TRUE(StoreFindings().empty());
    }
}

TEST(CLCAccDefinitionKinds, ValidateCsvMakeDataWritesWhileNoErrorIsHeld) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        {
            KindRun run(kind);
            // X's records 1 and 3 go into one document, even though Y's record lies between them.
            auto csv = kind.parse(kind.record("X", "X", "1") + kind.record("Y", "Y", "2") +
                                  kind.record("X", "X", "3"));
            EXPECT_EQ(run.definition->ValidateCsvMakeData(run.result, csv.get(), u"soft", u"me",
                                                          run.request),
                      0);
            EXPECT_EQ(run.callback.calls, deftest::ProgressUpTo(3, 3));
            EXPECT_TRUE(StoreFindings().empty());
            // Documents are keyed in order of their first record: X, then Y.
            ASSERT_EQ(run.result.Keys(), kind.keysOfXAndY);
            EXPECT_EQ(deftest::Body(run.result.Documents().at(kind.keysOfXAndY[0]).second),
                      kind.bodyOfX13);
            EXPECT_EQ(deftest::Body(run.result.Documents().at(kind.keysOfXAndY[1]).second),
                      kind.bodyOfY2);
        }
        {
            // An error drops every document, and none is written after it.
            KindRun run(kind);
            // Record 2 fails after X's document was begun.
            auto csv = kind.parse(kind.record("X", "X", "1") + kind.record("Y", "", "2") +
                                  kind.record("Y", "Y", "3"));
            EXPECT_EQ(
                run.definition->ValidateCsvMakeData(run.result, csv.get(), u"s", u"", run.request),
                msg::HCD6034E);
            // The loop still visits all three records after the error.
            EXPECT_EQ(run.callback.calls, deftest::ProgressUpTo(3, 3));
            EXPECT_TRUE(run.result.Keys().empty());
            EXPECT_TRUE(run.result.Documents().empty());
            EXPECT_EQ(StoreFindings(),
                      (std::vector<support::Finding>{{2, kind.holderColumn, msg::HCD6034E}}));
        }
    }
}

TEST(CLCAccDefinitionKinds, MakeDataWritesWithTheTemplateAloneAndChecksNothing) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        KindRun run(kind, 0, /*templateOnly=*/true);
        // dataMode is set on the request; after MakeData the parsed report reads as screen data.
        run.request.dataMode = true;
        auto empty = kind.parse("");
        // An empty CSV gives 0, no key and no progress call.
        EXPECT_EQ(run.definition->MakeData(run.result, empty.get(), u"s", u"", run.request), 0);
        EXPECT_TRUE(run.result.Keys().empty());
        EXPECT_TRUE(run.callback.calls.empty());

        // All three records lack a holder, which the template-only load does not check, so none is
        // refused and they share one unnamed document.
        auto csv = kind.parse(kind.record("X", "", "1") + kind.record("X", "", "2") +
                              kind.record("X", "", "3"));
        EXPECT_EQ(run.definition->MakeData(run.result, csv.get(), u"s", u"", run.request), 0);
        EXPECT_EQ(run.callback.calls, deftest::ProgressUpTo(3, 3));
        EXPECT_TRUE(csv->GetAccReport()->IsScreenData());
        ASSERT_EQ(run.result.Keys().size(), 1u);
        EXPECT_EQ(deftest::Body(run.result.Documents().begin()->second.second),
                  kind.bodyOfUnnamed123);
        EXPECT_TRUE(StoreFindings().empty());
    }
}

TEST(CLCAccDefinitionKinds, CancelledGenerationLeavesNoDocumentsAndNoFindings) {
    for (const Kind& kind : kKinds) {
        for (const bool validate : {true, false}) {
            SCOPED_TRACE(std::string(kind.name) +
                         (validate ? ", ValidateCsvMakeData" : ", MakeData"));
            KindRun run(kind, /*cancelAfter=*/2);
            auto csv = kind.parse(kind.record("X", "X", "1") + kind.record("Y", "Y", "2") +
                                  kind.record("X", "X", "3") + kind.record("Y", "", "4"));
            // A finding placed in the store before the run must also be gone after the cancel.
            CLCValidResult::GetInstance()->AddError(msg::HCD6122W, 1, 0);
            const int r =
                validate ? run.definition->ValidateCsvMakeData(run.result, csv.get(), u"s", u"",
                                                               run.request)
                         : run.definition->MakeData(run.result, csv.get(), u"s", u"", run.request);
            // Both loops return 0 when cancelled after two of the four records.
            EXPECT_EQ(r, 0);
            EXPECT_EQ(run.callback.calls, deftest::ProgressUpTo(2, 4));
            EXPECT_TRUE(run.result.Keys().empty());
            EXPECT_TRUE(run.result.Documents().empty());
            EXPECT_TRUE(StoreFindings().empty());
        }
    }
}
