/*
 * Checks the normal item of the specific-account family: how MakeNodeValue turns one record into
 * text under each template attribute, and which bad setups it reports as internal errors. It also
 * covers how WriteNode nests own text and children and drops rejected empties, how a report places
 * nodes by parent id, and that 100000-level chains are handled. Each test builds a FreshStore and
 * a one-record view and configures items through their public fields. ok starts at 1 so that a 0
 * can only come from the call under test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "DefinitionTestSupport.h"
#include "csv/CLCAccGeneric.h"
#include "definition/CLCAccDataDefNormal.h"
#include "definition/CLCAccDataDefReport.h"
#include "definition/CLCAccDataDefineNode.h"

using deftest::Record;
using support::FreshStore;

namespace {

// A record view over one record of the given columns.
struct OneRecord {
    // Parses one record, copies it before taking the view and marks the view as screen data when
    // asked; several cases show that this flag changes the era, year and katakana results.
    explicit OneRecord(const std::map<int, std::string>& columns, bool screen = false)
        : report(deftest::ParseCsv(Record(columns))) {
        report->CopyRecords();
        view = report->GetAccReport();
        view->SetScreenData(screen);
    }
    // Held for the fixture's lifetime because view is taken from it.
    std::unique_ptr<CLCAccCsvAccReport> report;
    CLCAccGeneric* view = nullptr;
};

// Encodes wide text into the narrow code page, so a cell carries the bytes the parser reads.
std::string Sjis(const std::u16string& text) { return codepage::WideToAnsi(text); }

struct ValueCase {
    const char* name;
    std::function<void(CLCAccDataDefineNode&)> setUp;
    std::map<int, std::string> columns;
    bool screen;
    std::u16string expected;
};

// Item reading column 30 / referring to columns from 31 on (1-based).
constexpr int32_t kColumn = 29;
// kColumn reads key 30 and kRef makes refcol, or refcol2, read key 31; for example, with key 31
// holding "2" and refval "2", the value "1" is written.
constexpr int32_t kRef = 30;

}  // namespace

TEST(CLCAccDataDefineNode, MakeNodeValueFollowsTheTemplateAttributes) {
    const ValueCase cases[] = {
        {"plus sign and zeros dropped",
         [](auto& n) { n.column = kColumn, n.removeLeadingPlusSign = n.zeroSuppress = true; },
         {{30, "+000120"}},
         false,
         u"120"},
        {"zeros only become empty",
         [](auto& n) { n.column = kColumn, n.zeroSuppress = true; },
         {{30, "000"}},
         false,
         u""},
        {"negative unchanged",
         [](auto& n) { n.column = kColumn, n.removeLeadingPlusSign = n.zeroSuppress = true; },
         {{30, "-5"}},
         false,
         u"-5"},
        {"plus kept without the flag",
         [](auto& n) { n.column = kColumn; },
         {{30, "+05"}},
         false,
         u"+05"},
        {"column text escaped",
         [](auto& n) { n.column = kColumn; },
         {{30, "a<b&\"c'>"}},
         false,
         u"a&lt;b&amp;&quot;c&apos;&gt;"},
        // Each character that needs escaping alone in a cell, among others that do not.
        {"ampersand alone escaped", [](auto& n) { n.column = kColumn; }, {{30, "1&2"}}, false,
         u"1&amp;2"},
        {"less-than alone escaped", [](auto& n) { n.column = kColumn; }, {{30, "1<2"}}, false,
         u"1&lt;2"},
        {"greater-than alone escaped", [](auto& n) { n.column = kColumn; }, {{30, "1>2"}}, false,
         u"1&gt;2"},
        {"double quote alone escaped", [](auto& n) { n.column = kColumn; }, {{30, "1\"2"}}, false,
         u"1&quot;2"},
        {"apostrophe alone escaped", [](auto& n) { n.column = kColumn; }, {{30, "1'2"}}, false,
         u"1&apos;2"},
        {"column text converted from Shift-JIS",
         [](auto& n) { n.column = kColumn; },
         {{30, Sjis(u"山田　太郎")}},
         false,
         u"山田　太郎"},
        {"value written as it is", [](auto& n) { n.value = u"<&"; }, {}, false, u"<&"},
        {"no column, value or flag", [](auto&) {}, {}, false, u""},
        {"value when the reference column holds refval",
         [](auto& n) { n.value = u"1", n.refval = u"2", n.refcol = kRef; },
         {{31, "2"}},
         false,
         u"1"},
        {"no value when it does not",
         [](auto& n) { n.value = u"1", n.refval = u"2", n.refcol = kRef; },
         {{31, "3"}},
         false,
         u""},
        {"era1 of era year 1",
         [](auto& n) { n.getEra1 = true, n.refcol = kRef; },
         {{31, "1"}},
         false,
         u"5"},
        {"era1 of era year 26",
         [](auto& n) { n.getEra1 = true, n.refcol = kRef; },
         {{31, "26"}},
         false,
         u"4"},
        {"era1 without an era",
         [](auto& n) { n.getEra1 = true, n.refcol = kRef; },
         {{31, "33"}},
         false,
         u""},
        {"era1 of screen data",
         [](auto& n) { n.getEra1 = true, n.refcol = kRef; },
         {{31, "431"}},
         true,
         u"4"},
        {"era2 of a date",
         [](auto& n) { n.getEra2 = true, n.refcol = kRef; },
         {{31, "1"}, {32, "5"}, {33, "1"}},
         false,
         u"5"},
        {"era2 with an empty month",
         [](auto& n) { n.getEra2 = true, n.refcol = kRef; },
         {{31, "1"}, {33, "1"}},
         false,
         u""},
        {"era3 reorders",
         [](auto& n) { n.getEra3 = true, n.refcol = kRef; },
         {{31, "1"}},
         false,
         u"3"},
        {"era3 of screen data",
         [](auto& n) { n.getEra3 = true, n.refcol = kRef; },
         {{31, "1"}},
         true,
         u"1"},
        {"yy1 of a file",
         [](auto& n) { n.getYy1 = true, n.refcol = kRef; },
         {{31, "431"}},
         false,
         u"431"},
        {"yy1 of screen data",
         [](auto& n) { n.getYy1 = true, n.refcol = kRef; },
         {{31, "431"}},
         true,
         u"31"},
        {"yy2 of screen data",
         [](auto& n) { n.getYy2 = true, n.refcol = kRef; },
         {{31, "431"}, {32, "4"}, {33, "1"}},
         true,
         u"31"},
        {"yy2 with an empty day",
         [](auto& n) { n.getYy2 = true, n.refcol = kRef; },
         {{31, "431"}, {32, "4"}},
         true,
         u""},
        {"tel1",
         [](auto& n) { n.getTel1 = true, n.refcol = kRef; },
         {{31, "(03)1234-5678"}},
         false,
         u"03"},
        {"tel2",
         [](auto& n) { n.getTel2 = true, n.refcol = kRef; },
         {{31, "03-1234-5678"}},
         false,
         u"1234"},
        {"tel3",
         [](auto& n) { n.getTel3 = true, n.refcol = kRef; },
         {{31, "03-1234-5678"}},
         false,
         u"5678"},
        {"tel of a number in one piece",
         [](auto& n) { n.getTel1 = true, n.refcol = kRef; },
         {{31, "0312345678"}},
         false,
         u""},
        {"half-width katakana widened",
         [](auto& n) { n.hankana = true, n.refcol = kRef; },
         {{31, "\xB6\xDE\xB7\xDE \xCA\xDF"}},
         false,
         u"ガギ　パ"},
        {"katakana of screen data unchanged",
         [](auto& n) { n.hankana = true, n.refcol = kRef; },
         {{31, "\xB6\xDE"}},
         true,
         u"ｶﾞ"},
        {"refval takes precedence over a conversion",
         [](auto& n) { n.value = u"X", n.refval = u"1", n.getEra1 = true, n.refcol = kRef; },
         {{31, "1"}},
         false,
         u"X"},
        {"zero written when refcol2 holds 1",
         [](auto& n) { n.column = kColumn, n.rejectEmptyInCaseOf2 = true, n.refcol2 = kRef; },
         {{30, "0"}, {31, "1"}},
         false,
         u"0"},
        {"zero empty when refcol2 holds 2",
         [](auto& n) { n.column = kColumn, n.rejectEmptyInCaseOf2 = true, n.refcol2 = kRef; },
         {{30, "0"}, {31, "2"}},
         false,
         u""},
        {"zero empty when refcol2 is empty",
         [](auto& n) { n.column = kColumn, n.rejectEmptyInCaseOf2 = true, n.refcol2 = kRef; },
         {{30, "0"}},
         false,
         u""},
        {"amount written whatever refcol2 holds",
         [](auto& n) { n.column = kColumn, n.rejectEmptyInCaseOf2 = true, n.refcol2 = kRef; },
         {{30, "15"}, {31, "2"}},
         false,
         u"15"},
        {"signed zero is zero",
         [](auto& n) { n.column = kColumn, n.rejectEmptyInCaseOf1 = true; },
         {{30, "-0"}},
         false,
         u""},
        {"empty amount is not a number to check",
         [](auto& n) { n.column = kColumn, n.rejectEmptyInCaseOf2 = true; },
         {},
         false,
         u""},
        {"case 3 kept by refcol2 and refcol5",
         [](auto& n) {
             // Here the refcols are set directly: refcol2 = 30 reads key 31, refcol3 = 31 reads
             // key 32 and refcol5 = 33 reads key 34. The zero in key 30 is kept while keys 31 and
             // 34 hold 1.
             n.column = kColumn, n.rejectEmptyInCaseOf3 = true;
             n.refcol2 = 30, n.refcol3 = 31, n.refcol5 = 33;
         },
         {{30, "0"}, {31, "1"}, {34, "1"}},
         false,
         u"0"},
        {"case 3 emptied without refcol5",
         [](auto& n) {
             // With key 34 missing, the zero is emptied; leaving refcol5 unset instead is an
             // internal error, as the next test shows.
             n.column = kColumn, n.rejectEmptyInCaseOf3 = true;
             n.refcol2 = 30, n.refcol3 = 31, n.refcol5 = 33;
         },
         {{30, "0"}, {31, "1"}},
         false,
         u""},
        {"case 4 kept by refcol3",
         [](auto& n) {
             // Key 32, read by refcol3, holds 1 while key 31, read by refcol2, is empty, and the
             // zero is still kept.
             n.column = kColumn, n.rejectEmptyInCaseOf4 = true, n.refcol2 = 30, n.refcol3 = 31;
         },
         {{30, "0"}, {32, "1"}},
         false,
         u"0"},
        {"case 5 emptied when refcol5 is not 1",
         [](auto& n) {
             // refcol4 = 32 reads key 33 and refcol5 = 33 reads key 34; because key 34 holds 2
             // rather than 1, the zero is emptied.
             n.column = kColumn, n.rejectEmptyInCaseOf5 = true, n.refcol4 = 32, n.refcol5 = 33;
         },
         {{30, "0"}, {33, "1"}, {34, "2"}},
         false,
         u""},
        {"case 5 kept when both are 1",
         [](auto& n) {
             n.column = kColumn, n.rejectEmptyInCaseOf5 = true, n.refcol4 = 32, n.refcol5 = 33;
         },
         {{30, "0"}, {33, "1"}, {34, "1"}},
         false,
         u"0"},
    };
    // Every case here must succeed: ok stays 1 and the store gains no findings, even when the
    // expected text is empty.
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore store;
        OneRecord record(c.columns, c.screen);
        CLCAccDataDefNormal node;
        c.setUp(node);
        int ok = 1;
        EXPECT_EQ(node.MakeNodeValue(record.view, 0, ok), c.expected);
        EXPECT_EQ(ok, 1);
        EXPECT_TRUE(support::StoreFindings().empty());
    }
}

TEST(CLCAccDataDefineNode, ValuesThatCannotBeMadeAreInternalErrors) {
    const ValueCase cases[] = {
        {"amount of letters under rejectEmptyInCaseOf",
         [](auto& n) { n.column = kColumn, n.rejectEmptyInCaseOf1 = true; },
         {{30, "abc"}},
         false,
         u""},
        {"zero amount without refcol2",
         [](auto& n) { n.column = kColumn, n.rejectEmptyInCaseOf2 = true; },
         {{30, "0"}},
         false,
         u""},
        {"case 3 without refcol5",
         [](auto& n) {
             n.column = kColumn, n.rejectEmptyInCaseOf3 = true, n.refcol2 = 30, n.refcol3 = 31;
         },
         {{30, "0"}, {31, "1"}},
         false,
         u""},
        {"conversion without refcol", [](auto& n) { n.getEra1 = true; }, {{31, "1"}}, false, u""},
        {"refval without refcol", [](auto& n) { n.value = u"1", n.refval = u"1"; }, {}, false, u""},
        {"column outside the record", [](auto& n) { n.column = 300; }, {}, false, u""},
        {"reference column outside the record",
         [](auto& n) { n.getEra2 = true, n.refcol = 222; },
         {},
         false,
         u""},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore store;
        OneRecord record(c.columns, c.screen);
        CLCValidResult::GetInstance()->AddError(msg::HCD6034E, 1, 2);  // replaced by the error
        CLCAccDataDefNormal node;
        c.setUp(node);
        int ok = 1;
        // Failure always yields empty text, even when a value was set with refval but no refcol.
        EXPECT_EQ(node.MakeNodeValue(record.view, 0, ok), u"");
        EXPECT_EQ(ok, 0);
        // The whole finding list is compared, so the error added before the call must not survive
        // beside the internal error.
        EXPECT_EQ(support::StoreFindings(), deftest::kInternalError);
    }
}

namespace {

// Builds a normal item from an id, a 0-based column and the rejectEmpty flag; a column of -1 reads
// nothing, as the F and W items show.
std::unique_ptr<CLCAccDataDefNormal> Item(const std::u16string& id, int32_t column = -1,
                                          bool rejectEmpty = false) {
    auto node = std::make_unique<CLCAccDataDefNormal>();
    node->id = id;
    node->column = column;
    node->rejectEmpty = rejectEmpty;
    return node;
}

}  // namespace

TEST(CLCAccDataDefineNode, WriteNodeWritesOwnTextThenChildrenAndLeavesOutRejectedEmpties) {
    FreshStore store;
    // Keys 30 and 31 hold "7" and "x&y", so A (column 29) writes 7 and B (column 30) writes
    // x&amp;y, while items on column 31 read the empty key 32.
    OneRecord record({{30, "7"}, {31, "x&y"}});
    auto top = Item(u"A", kColumn);
    top->children.push_back(Item(u"B", 30));
    // EMPTY has no text and rejectEmpty, so it is left out, while KEPT, equally empty but without
    // the flag, is written as an empty element.
    top->children.push_back(Item(u"EMPTY", 31, /*rejectEmpty=*/true));
    top->children.push_back(Item(u"KEPT", 31));
    // W has rejectEmpty and only a rejected child, so the whole W subtree disappears.
    auto wrapper = Item(u"W", -1, /*rejectEmpty=*/true);
    wrapper->children.push_back(Item(u"GONE", 31, true));
    top->children.push_back(std::move(wrapper));
    auto holder = Item(u"H", -1, /*rejectEmpty=*/true);
    holder->children.push_back(Item(u"E", 31));  // an empty element is text for its parent
    top->children.push_back(std::move(holder));

    int ok = 1;
    EXPECT_EQ(top->WriteNode(record.view, 0, ok),
              u"<A>7<B>x&amp;y</B><KEPT></KEPT><H><E></E></H></A>");
    EXPECT_EQ(ok, 1);

    // A rejected empty top gives empty text while ok stays 1, so leaving an item out is not a
    // failure.
    auto lone = Item(u"L", 31, /*rejectEmpty=*/true);
    EXPECT_EQ(lone->WriteNode(record.view, 0, ok), u"");
    EXPECT_EQ(ok, 1);
}

TEST(CLCAccDataDefineNode, WriteNodePutsEachOwnTextBeforeItsChildrenAtEveryLevel) {
    FreshStore store;
    OneRecord record({{30, "7"}, {31, "x&y"}});
    // Own texts on grouping items at several levels, beside children that are left out, and an
    // own text made after a sibling subtree that had one too.
    auto top = Item(u"A", kColumn);
    // B has its own text, then a left-out child, then C; the expected output puts B's and C's
    // texts right after their start tags, ahead of any child.
    auto b = Item(u"B", 30);
    b->children.push_back(Item(u"GONE", -1, /*rejectEmpty=*/true));
    auto c = Item(u"C", kColumn);
    c->children.push_back(Item(u"D", 30));
    b->children.push_back(std::move(c));
    top->children.push_back(std::move(b));
    auto e = Item(u"E", 30);
    e->children.push_back(Item(u"F", -1));
    top->children.push_back(std::move(e));
    top->children.push_back(Item(u"G", kColumn));

    int ok = 1;
    EXPECT_EQ(top->WriteNode(record.view, 0, ok),
              u"<A>7<B>x&amp;y<C>7<D>x&amp;y</D></C></B><E>x&amp;y<F></F></E><G>7</G></A>");
    EXPECT_EQ(ok, 1);

    // A chain with an own text on every level: each text right after its own start tag.
    constexpr int kDepth = 2000;
    // 2000 levels, each with text 7, give 2000 copies of "<N>7" followed by 2000 "</N>", 16000
    // characters in all.
    auto chain = Item(u"N", kColumn);
    CLCAccDataDefineNode* tail = chain.get();
    for (int i = 1; i < kDepth; ++i) {
        tail->children.push_back(Item(u"N", kColumn));
        tail = tail->children.back().get();
    }
    std::u16string expected;
    for (int i = 0; i < kDepth; ++i) expected += u"<N>7";
    for (int i = 0; i < kDepth; ++i) expected += u"</N>";
    EXPECT_EQ(chain->WriteNode(record.view, 0, ok), expected);
    EXPECT_EQ(ok, 1);
}

TEST(CLCAccDataDefineNode, WriteNodeFailsWhenADescendantFails) {
    FreshStore store;
    OneRecord record({{30, "7"}});
    auto top = Item(u"A", kColumn);
    auto middle = Item(u"M");
    // BAD reads column 400, outside the record; although B was written before it, the whole write
    // returns empty text with ok 0.
    middle->children.push_back(Item(u"BAD", 400));
    top->children.push_back(Item(u"B", kColumn));
    top->children.push_back(std::move(middle));
    int ok = 1;
    EXPECT_EQ(top->WriteNode(record.view, 0, ok), u"");
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(support::StoreFindings(), deftest::kInternalError);

    ok = 1;
    // A null view fails the same way, with no bad column needed.
    EXPECT_EQ(top->WriteNode(nullptr, 0, ok), u"");
    EXPECT_EQ(ok, 0);
}

TEST(CLCAccDataDefineNode, LocateNodeForMakeTakesTheLastPlacedBranchFirst) {
    CLCAccDataDefReport report;
    report.id = u"TEG204";
    const auto place = [&](const std::u16string& id, const std::u16string& parent) {
        CLCAccDataDefineNode::NodePtr node = Item(id);
        node->parent = parent;
        CLCAccDataDefineNode* raw = node.get();
        const int placed = report.LocateNodeForMake(node);
        // On success the call must take the node, leaving node null; on failure the caller must
        // still own it.
        EXPECT_EQ(placed == 1, node == nullptr);
        return placed == 1 ? raw : nullptr;
    };
    CLCAccDataDefineNode* h = place(u"H", u"TEG204");
    CLCAccDataDefineNode* d1 = place(u"D", u"TEG204");
    CLCAccDataDefineNode* d2 = place(u"D", u"H");  // under the first branch
    ASSERT_TRUE(h && d1 && d2);
    // E's parent D matches both the top-level D and the D under H, and E lands on the top-level
    // one, the branch placed last at the top level.
    CLCAccDataDefineNode* e = place(u"E", u"D");
    ASSERT_EQ(d1->children.size(), 1u);
    EXPECT_EQ(d1->children[0].get(), e);
    EXPECT_TRUE(d2->children.empty());
    // An unknown parent places nothing, and the caller keeps the node.
    EXPECT_EQ(place(u"X", u"NOWHERE"), nullptr);
    EXPECT_EQ(place(u"Y", u"teg204"), nullptr);  // case-sensitive

    CLCAccDataDefineNode::NodePtr flat = Item(u"F");
    // LocateNodeForValidate adds F at the top level although no parent was set, beside H and D.
    EXPECT_EQ(report.LocateNodeForValidate(std::move(flat)), 1);
    EXPECT_EQ(report.children.size(), 3u);
}

TEST(CLCAccDataDefineNode, DeepChainIsWrittenValidatedAndDeletedWithoutRecursion) {
    FreshStore store;
    OneRecord record({{30, "1"}});
    constexpr int kDepth = 100000;
    auto top = Item(u"N");
    CLCAccDataDefineNode* tail = top.get();
    for (int i = 1; i < kDepth; ++i) {
        tail->children.push_back(Item(u"N", i == kDepth - 1 ? kColumn : -1));
        tail = tail->children.back().get();
    }
    int ok = 1;
    const std::u16string text = top->WriteNode(record.view, 0, ok);
    EXPECT_EQ(ok, 1);
    // Each of the 100000 levels adds "<N>" and "</N>", 7 characters, and only the deepest reads
    // key 30 and adds "1", giving 700001 characters.
    EXPECT_EQ(text.size(), static_cast<size_t>(kDepth) * 7 + 1);
    EXPECT_EQ(text.substr(0, 6), u"<N><N>");
    // The last start tag follows 99999 others of 3 characters each, so it begins at 299997.
    EXPECT_EQ(text.substr(3 * (kDepth - 1), 8), u"<N>1</N>");
    EXPECT_EQ(top->ValidateCsv(record.report.get(), 0), 0);
    // Deleting the top frees the whole chain, so the test passes only if deletion copes with
    // 100000 levels.
    top.reset();
}
