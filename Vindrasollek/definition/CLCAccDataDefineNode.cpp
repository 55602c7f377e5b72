/*
 * Base node of a specific-account definition tree. It reads its conversion flags and reference
 * columns from its definition item, owns its children, and builds its value for one record. A node
 * with its own column writes that column's text, left out when a reject-empty condition holds for
 * a zero amount. A node without one writes a conversion of a reference column (era, year,
 * telephone, kana), a conditional constant or its fixed value. Validation, creation and placing
 * under a parent go to the shared nodetree and nodesetup helpers.
 */
#include "definition/CLCAccDataDefineNode.h"

#include <string_view>

#include "common/CLCAccCommon.h"
#include "common/CLCXDom.h"
#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccGeneric.h"
#include "definition/CLCAccDataDefNormal.h"
#include "definition/NodeSetUp.h"
#include "definition/NodeTree.h"
#include "validation/CLCAccValidator.h"
#include "validation/NumberText.h"

namespace {

using nodesetup::Column;
using nodesetup::ValueFailure;

// Column k holds exactly the text 1.
bool IsOne(const CLCAccGeneric* view, int32_t record, int32_t column) {
    // The comparison is exact: "01" or " 1" are not one.
    return Column(view, record, column) == "1";
}

// n(x): leading blanks, an optional sign and digits; no digits give 0.
int32_t Number(std::string_view text) { return numbertext::LeadingNumber(text); }

// The values of the year, month and day columns from column on; false when any is empty.
bool ThreeColumns(const CLCAccGeneric* view, int32_t record, int32_t column, int32_t& year,
                  int32_t& month, int32_t& day) {
    // All three columns are read before any is checked for emptiness.
    const std::string_view y = Column(view, record, column);
    const std::string_view m = Column(view, record, column + 1);
    const std::string_view d = Column(view, record, column + 2);
    if (y.empty() || m.empty() || d.empty()) return false;
    // A non-empty column without digits, such as "ab", still counts and gives 0; " 07" gives 7.
    year = Number(y);
    month = Number(m);
    day = Number(d);
    return true;
}

}  // namespace

CLCAccDataDefineNode::CLCAccDataDefineNode() = default;

// The children are owned by this node and go with it.
CLCAccDataDefineNode::~CLCAccDataDefineNode() { nodetree::DestroyChildren(children); }

int CLCAccDataDefineNode::ValidateCsv(CLCAccCsvAccReport* report, int32_t record) {
    return nodetree::ValidateSubtree(*this, report, record);
}

// The base node makes no element and leaves ok as it is; the Normal classes override this.
std::u16string CLCAccDataDefineNode::WriteNode(CLCAccGeneric*, int32_t, int&) { return {}; }

CLCAccDataDefineNode::NodePtr CLCAccDataDefineNode::CreateNode(CLCXDom* dom,
                                                               CLCAccCsvAccReport* report,
                                                               int withRules) {
    return nodesetup::CreateNode<CLCAccDataDefineNode, CLCAccDataDefNormal>(
        dom, report, withRules, "CLCAccDataDefineNode::CreateNode");
}

int CLCAccDataDefineNode::Initialize(CLCXDom* dom, CLCAccCsvAccReport* report, int withRules) {
    // The era, year, telephone and kana conversions, and the conditions under which a zero
    // amount is written as empty.
    const auto readOwn = [this](CLCXDom& item) {
        using nodetree::ReadColumn;
        using nodetree::ReadFlag;
        // Several conversion flags may be read as set; AppendConvertedValue uses only the first in
        // the order getEra1, getEra2, getEra3, getYy1, getYy2, getTel1, getTel2, getTel3, hankana.
        getEra1 = ReadFlag(item.GetAttribute(u"getEra1"));
        getEra2 = ReadFlag(item.GetAttribute(u"getEra2"));
        getEra3 = ReadFlag(item.GetAttribute(u"getEra3"));
        getYy1 = ReadFlag(item.GetAttribute(u"getYy1"));
        getYy2 = ReadFlag(item.GetAttribute(u"getYy2"));
        hankana = ReadFlag(item.GetAttribute(u"hankana"));
        getTel1 = ReadFlag(item.GetAttribute(u"getTel1"));
        getTel2 = ReadFlag(item.GetAttribute(u"getTel2"));
        getTel3 = ReadFlag(item.GetAttribute(u"getTel3"));
        // RejectEmptyInCaseOf applies only the first set flag, in the order 1 to 5.
        rejectEmptyInCaseOf1 = ReadFlag(item.GetAttribute(u"rejectEmptyInCaseOf1"));
        rejectEmptyInCaseOf2 = ReadFlag(item.GetAttribute(u"rejectEmptyInCaseOf2"));
        rejectEmptyInCaseOf3 = ReadFlag(item.GetAttribute(u"rejectEmptyInCaseOf3"));
        rejectEmptyInCaseOf4 = ReadFlag(item.GetAttribute(u"rejectEmptyInCaseOf4"));
        rejectEmptyInCaseOf5 = ReadFlag(item.GetAttribute(u"rejectEmptyInCaseOf5"));
        // These columns serve only the reject-empty conditions; a negative one makes a condition
        // that needs it fail with ValueFailure.
        refcol2 = ReadColumn(item.GetAttribute(u"refcol2"));
        refcol3 = ReadColumn(item.GetAttribute(u"refcol3"));
        refcol4 = ReadColumn(item.GetAttribute(u"refcol4"));
        refcol5 = ReadColumn(item.GetAttribute(u"refcol5"));
    };
    return nodesetup::Initialize(*this, dom, report, withRules, readOwn,
                                 "CLCAccDataDefineNode::Initialize");
}

// Ownership moves into children; a null node adds nothing and gives 0.
int CLCAccDataDefineNode::LocateNodeForValidate(NodePtr node) {
    if (!node) return 0;
    children.push_back(std::move(node));
    return 1;
}

// A null node or a failed placement passes result through unchanged, so an earlier success is
// kept.
int CLCAccDataDefineNode::LocateNodeForMake(NodePtr& node, int result) {
    if (!node) return result;
    if (nodetree::PlaceUnderParent(*this, node) == 1) return 1;
    return result;
}

std::u16string CLCAccDataDefineNode::MakeNodeValue(CLCAccGeneric* view, int32_t record, int& ok) {
    std::u16string made;
    AppendNodeValue(view, record, ok, made);
    return made;
}

void CLCAccDataDefineNode::AppendNodeValue(CLCAccGeneric* view, int32_t record, int& ok,
                                           std::u16string& made) {
    // The lambda runs under nodesetup::AppendValue, which is handed ok and this function's name.
    nodesetup::AppendValue(view, made, ok, "CLCAccDataDefineNode::MakeNodeValue", [&] {
        if (column >= 0) {
            const std::string_view text = nodesetup::ColumnValue(*this, view, record);
            // The reject test runs only when some reject flag is set; returning before the append
            // leaves made unchanged, so the value is empty.
            if ((rejectEmptyInCaseOf1 || rejectEmptyInCaseOf2 || rejectEmptyInCaseOf3 ||
                 rejectEmptyInCaseOf4 || rejectEmptyInCaseOf5) &&
                RejectEmptyInCaseOf(view, record)) {
                return;
            }
            nodetree::AppendColumnText(text, made);
            return;
        }
        // Without its own column, the value comes from refcol or from the fixed value.
        AppendConvertedValue(view, record, made);
    });
}

void CLCAccDataDefineNode::AppendConvertedValue(CLCAccGeneric* view, int32_t record,
                                                std::u16string& made) {
    // Conditional constant: value is appended only when refcol's text equals refval exactly,
    // otherwise nothing.
    if (!value.empty() && !refval.empty()) {
        if (CLCAccCommon::ConvertToWide(Column(view, record, refcol)) == refval) made += value;
        return;
    }
    // The screen flag is passed to the era, year and kana conversions.
    const bool screen = view->IsScreenData();
    std::string converted;
    // The year, telephone and kana conversions report no result, so found stays true for them.
    bool found = true;
    if (getEra1) {
        found = CLCAccCommon::GetEra1(converted, Number(Column(view, record, refcol)), screen);
    } else if (getEra2) {
        int32_t year = 0, month = 0, day = 0;
        // A date with any empty column leaves made unchanged.
        if (!ThreeColumns(view, record, refcol, year, month, day)) return;
        found = CLCAccCommon::GetEra2(converted, year, month, day, screen);
    } else if (getEra3) {
        found = CLCAccCommon::GetEra3(converted, Number(Column(view, record, refcol)), screen);
    } else if (getYy1) {
        CLCAccCommon::GetYy1(converted, Number(Column(view, record, refcol)), screen);
    } else if (getYy2) {
        int32_t year = 0, month = 0, day = 0;
        if (!ThreeColumns(view, record, refcol, year, month, day)) return;
        CLCAccCommon::GetYy2(converted, year, month, day, screen);
    } else if (getTel1) {
        CLCAccCommon::GetTel1(converted, Column(view, record, refcol));
        // Telephone forms 1 and 2 are trimmed; form 3 is taken as converted.
        converted = CLCAccCommon::TrimString(converted);
    } else if (getTel2) {
        CLCAccCommon::GetTel2(converted, Column(view, record, refcol));
        converted = CLCAccCommon::TrimString(converted);
    } else if (getTel3) {
        CLCAccCommon::GetTel3(converted, Column(view, record, refcol));
    } else if (hankana) {
        CLCAccCommon::Hankana2Zenkana(converted, Column(view, record, refcol), screen);
    } else {
        // No conversion flag: the fixed value, possibly empty.
        made += value;
        return;
    }
    // An era that is not found appends nothing.
    if (found) made += CLCAccCommon::ConvertToWide(converted);
}

bool CLCAccDataDefineNode::RejectEmptyInCaseOf(CLCAccGeneric* view, int32_t record) {
    if (view == nullptr) throw ValueFailure();
    const std::string_view own = Column(view, record, column);
    // An empty column is never rejected, so AppendNodeValue writes its text.
    if (own.empty()) return false;
    // Amounts are an optional sign and decimal digits; any other notation is not a number here.
    int64_t amount = 0;
    // Text such as "1,000" or "1.5" is no amount and fails the node.
    if (!numbertext::ToInt64(own, amount)) throw ValueFailure();
    // Only a zero amount such as "0", "-0" or "000" can be left out.
    if (amount != 0) return false;

    // Each condition first requires that its reference columns were configured.
    const auto needs = [](std::initializer_list<int32_t> columns) {
        for (const int32_t c : columns) {
            if (c < 0) throw ValueFailure();
        }
    };
    const auto one = [&](int32_t c) { return IsOne(view, record, c); };
    if (rejectEmptyInCaseOf1) return true;
    if (rejectEmptyInCaseOf2) {
        needs({refcol2});
        return !one(refcol2);
    }
    if (rejectEmptyInCaseOf3) {
        needs({refcol2, refcol3, refcol5});
        // With refcol2 "1", refcol3 "" and refcol5 "1": (false && true) || false gives false, so
        // the zero is written.
        return (!one(refcol2) && !one(refcol3)) || !one(refcol5);
    }
    if (rejectEmptyInCaseOf4) {
        needs({refcol2, refcol3});
        return !one(refcol2) && !one(refcol3);
    }
    if (rejectEmptyInCaseOf5) {
        needs({refcol4, refcol5});
        return !one(refcol4) || !one(refcol5);
    }
    // Not reached from AppendNodeValue, which calls this only when some flag is set.
    return false;
}
