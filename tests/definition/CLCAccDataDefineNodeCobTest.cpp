/*
 * Runs the same value and tree-writing checks against two node families, each described by a
 * struct that names its item class, its node base and how to parse one record. ExpectValues gives
 * each case a fresh store and a parsed, copied report. It configures a default item through the
 * case's lambda, then compares the text from MakeNodeValue, the ok flag and whether the store
 * gained findings. The typed suite covers what the families share, and the last test covers the
 * balance-certificate rule that a constant depends on refcol even without refval.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "DefinitionTestSupport.h"
#include "csv/CLCAccGeneric.h"
#include "definition/CLCAccDataDefNormal.h"
#include "definition/CLCAccDataDefNormalCob.h"
#include "definition/CLCAccDataDefineNodeCob.h"

using support::FreshStore;

namespace {

// The item class of each node family, and one record of its form (column 10 and on free).
struct SpecificAccountItems {
    using Normal = CLCAccDataDefNormal;
    using Node = CLCAccDataDefineNode;
    // Builds one record whose 1-based column keys come from the map and parses it with the
    // specific-account parser.
    static std::unique_ptr<CLCAccCsvAccReport> Parse(const std::map<int, std::string>& columns) {
        return deftest::ParseCsv(deftest::Record(columns));
    }
};
struct BalanceCertificateItems {
    using Normal = CLCAccDataDefNormalCob;
    using Node = CLCAccDataDefineNodeCob;
    static std::unique_ptr<CLCAccCsvAccReport> Parse(const std::map<int, std::string>& columns) {
        // Same record shape, parsed by the balance-certificate parser, with the extra Record
        // arguments passed as they stand.
        return deftest::ParseCsvCob(deftest::Record(columns, 48, "001"));
    }
};

template <class Items>
class BothNodeFamilies : public ::testing::Test {};
using Families = ::testing::Types<SpecificAccountItems, BalanceCertificateItems>;
TYPED_TEST_SUITE(BothNodeFamilies, Families);

template <class Normal>
struct Case {
    const char* name;
    std::function<void(Normal&)> setUp;
    std::map<int, std::string> columns;
    std::u16string expected;
    int ok;
};

// Each case's value made by a node of the family's item class over one record.
template <class Items, class Cases>
void ExpectValues(const Cases& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore store;
        auto report = Items::Parse(c.columns);
        report->CopyRecords();
        typename Items::Normal node;
        c.setUp(node);
        // ok starts at 1, so a 0 afterwards can only come from MakeNodeValue.
        int ok = 1;
        EXPECT_EQ(node.MakeNodeValue(report->GetAccReport(), 0, ok), c.expected);
        EXPECT_EQ(ok, c.ok);
        // Findings must appear exactly when the case expects failure, so a success that also logs
        // an error fails the case.
        EXPECT_EQ(support::StoreFindings().empty(), c.ok == 1);
    }
}

}  // namespace

// What the two families make alike: a column's text, and a constant conditional on refcol.
TYPED_TEST(BothNodeFamilies, MakeNodeValueOfAColumnOrAConditionalConstant) {
    using Normal = typename TypeParam::Normal;
    // The values are moved in: assigning the literals makes GCC 12 warn falsely.
    const Case<Normal> cases[] = {
        {"plus sign and zeros dropped",
         [](auto& n) { n.column = 9, n.removeLeadingPlusSign = n.zeroSuppress = true; },
         {{10, "+0042"}},
         u"42",
         1},
        {"column text escaped", [](auto& n) { n.column = 9; }, {{10, "<a>"}}, u"&lt;a&gt;", 1},
        {"value when refcol holds refval",
         [](auto& n) { n.value = std::u16string(u"1"), n.refval = u"2", n.refcol = 10; },
         {{11, "2"}},
         u"1",
         1},
        {"no value when it does not",
         [](auto& n) { n.value = std::u16string(u"1"), n.refval = u"2", n.refcol = 10; },
         {{11, "3"}},
         u"",
         1},
        {"column outside the record fails", [](auto& n) { n.column = 300; }, {}, u"", 0},
    };
    // Item columns count from 0 and record keys from 1: column = 9 reads key 10, so "+0042" with
    // both flags set becomes 42, and refcol = 10 compares key 11 with refval.
    ExpectValues<TypeParam>(cases);
}

TYPED_TEST(BothNodeFamilies, ADeepTreeIsWrittenAndDeletedThroughTheBase) {
    using Normal = typename TypeParam::Normal;
    FreshStore store;
    auto report = TypeParam::Parse({{10, "5"}});
    report->CopyRecords();
    // Every node is made as the family's item class but owned through the base NodePtr, so writing
    // and the final reset go through the base type.
    typename TypeParam::Node::NodePtr top = std::make_unique<Normal>();
    top->id = u"WIA00040";
    typename TypeParam::Node* tail = top.get();
    // Every level sets rejectEmpty, yet only the innermost item has text, from key 10, which is
    // "5"; the output is still expected to open with the top and a C element.
    for (int i = 0; i < 100000; ++i) {
        tail->children.push_back(std::make_unique<Normal>());
        tail = tail->children.back().get();
        tail->id = u"C";
        tail->rejectEmpty = true;
    }
    tail->column = 9;
    int ok = 1;
    const std::u16string text = top->WriteNode(report->GetAccReport(), 0, ok);
    EXPECT_EQ(ok, 1);
    // 13 is the length of "<WIA00040>" (10) plus "<C>" (3).
    EXPECT_EQ(text.substr(0, 13), u"<WIA00040><C>");
    EXPECT_NE(text.find(u"<C>5</C>"), std::u16string::npos);
    top.reset();  // every node is deleted as the class it was made as
}

// The balance-certificate family's constants are always conditional on refcol.
TEST(CLCAccDataDefineNodeCob, AConstantIsConditionalEvenWithoutRefval) {
    // With no refval, refcol = 10 yields the value only while key 11 is empty, and a value with no
    // refcol is a failure.
    const Case<CLCAccDataDefNormalCob> cases[] = {
        {"value without refval only for an empty column",
         [](auto& n) { n.value = std::u16string(u"1"), n.refcol = 10; },
         {},
         u"1",
         1},
        {"value without refval, column filled",
         [](auto& n) { n.value = std::u16string(u"1"), n.refcol = 10; },
         {{11, "0"}},
         u"",
         1},
        {"no value", [](auto& n) { n.refcol = 10; }, {{11, "0"}}, u"", 1},
        {"value without refcol fails", [](auto& n) { n.value = std::u16string(u"1"); }, {}, u"", 0},
        {"column outside the record fails", [](auto& n) { n.column = 60; }, {}, u"", 0},
    };
    ExpectValues<BalanceCertificateItems>(cases);
}
