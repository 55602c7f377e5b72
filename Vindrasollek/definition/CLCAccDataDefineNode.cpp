#include "definition/CLCAccDataDefineNode.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "common/CLCAccCommon.h"
#include "common/CLCXDom.h"
#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccGeneric.h"
#include "definition/CLCAccDataDefNormal.h"
#include "definition/NodeTree.h"
#include "validation/CLCAccValidator.h"
#include "validation/NumberText.h"

namespace {

// A value cannot be made: a needed column reference is missing, a column lies outside the record,
// or a number does not convert. MakeNodeValue records it as an internal error.
struct ValueFailure : std::runtime_error {
    ValueFailure() : std::runtime_error("node value") {}
};

// The text of column k of the record; a column outside the record (or none) fails the value.
std::string_view Column(const CLCAccGeneric* view, int32_t record, int32_t column) {
    if (column < 0) throw ValueFailure();
    const char* text = view->GetColumnValue(record, column);
    if (text == nullptr) throw ValueFailure();
    return text;
}

// Column k holds exactly the text 1.
bool IsOne(const CLCAccGeneric* view, int32_t record, int32_t column) {
    return Column(view, record, column) == "1";
}

// n(x): leading blanks, an optional sign and digits; no digits give 0.
int32_t Number(std::string_view text) { return numbertext::LeadingNumber(text); }

// The values of the year, month and day columns from column on; false when any is empty.
bool ThreeColumns(const CLCAccGeneric* view, int32_t record, int32_t column, int32_t& year,
                  int32_t& month, int32_t& day) {
    const std::string_view y = Column(view, record, column);
    const std::string_view m = Column(view, record, column + 1);
    const std::string_view d = Column(view, record, column + 2);
    if (y.empty() || m.empty() || d.empty()) return false;
    year = Number(y);
    month = Number(m);
    day = Number(d);
    return true;
}

}  // namespace

CLCAccDataDefineNode::CLCAccDataDefineNode() = default;

CLCAccDataDefineNode::~CLCAccDataDefineNode() { nodetree::DestroyChildren(children); }

int CLCAccDataDefineNode::ValidateCsv(CLCAccCsvAccReport* report, int32_t record) {
    return nodetree::ValidateSubtree(*this, report, record);
}

std::u16string CLCAccDataDefineNode::WriteNode(CLCAccGeneric*, int32_t, int&) { return {}; }

CLCAccDataDefineNode::NodePtr CLCAccDataDefineNode::CreateNode(CLCXDom* dom,
                                                               CLCAccCsvAccReport* report,
                                                               int withRules) {
    static constexpr char kFunction[] = "CLCAccDataDefineNode::CreateNode";
    try {
        if (dom == nullptr || dom->GetAttribute(u"type") != u"Normal") {
            nodetree::RecordInternalError(kFunction);
            return nullptr;
        }
        NodePtr node;
        try {
            node = std::make_unique<CLCAccDataDefNormal>();
        } catch (const std::bad_alloc&) {
            nodetree::RecordInternalError(kFunction, nodetree::kNewFailed);
            return nullptr;
        }
        if (node->Initialize(dom, report, withRules) == 0) return nullptr;
        return node;
    } catch (...) {
        nodetree::RecordInternalError(kFunction);
        return nullptr;
    }
}

int CLCAccDataDefineNode::Initialize(CLCXDom* dom, CLCAccCsvAccReport* report, int withRules) {
    static constexpr char kFunction[] = "CLCAccDataDefineNode::Initialize";
    try {
        if (dom == nullptr) {
            nodetree::RecordInternalError(kFunction);
            return 0;
        }
        csvReport = report;
        id = dom->GetAttribute(u"id");
        parent = dom->GetAttribute(u"parent");
        value = dom->GetAttribute(u"value");
        if (withRules == 0) {
            using nodetree::ReadColumn;
            using nodetree::ReadFlag;
            removeLeadingPlusSign = ReadFlag(dom->GetAttribute(u"removeLeadingPlusSign"));
            zeroSuppress = ReadFlag(dom->GetAttribute(u"zeroSuppress"));
            refcol = ReadColumn(dom->GetAttribute(u"refcol"));
            refval = dom->GetAttribute(u"refval");
            rejectEmpty = ReadFlag(dom->GetAttribute(u"rejectEmpty"));
            getEra1 = ReadFlag(dom->GetAttribute(u"getEra1"));
            getEra2 = ReadFlag(dom->GetAttribute(u"getEra2"));
            getEra3 = ReadFlag(dom->GetAttribute(u"getEra3"));
            getYy1 = ReadFlag(dom->GetAttribute(u"getYy1"));
            getYy2 = ReadFlag(dom->GetAttribute(u"getYy2"));
            hankana = ReadFlag(dom->GetAttribute(u"hankana"));
            getTel1 = ReadFlag(dom->GetAttribute(u"getTel1"));
            getTel2 = ReadFlag(dom->GetAttribute(u"getTel2"));
            getTel3 = ReadFlag(dom->GetAttribute(u"getTel3"));
            rejectEmptyInCaseOf1 = ReadFlag(dom->GetAttribute(u"rejectEmptyInCaseOf1"));
            rejectEmptyInCaseOf2 = ReadFlag(dom->GetAttribute(u"rejectEmptyInCaseOf2"));
            rejectEmptyInCaseOf3 = ReadFlag(dom->GetAttribute(u"rejectEmptyInCaseOf3"));
            rejectEmptyInCaseOf4 = ReadFlag(dom->GetAttribute(u"rejectEmptyInCaseOf4"));
            rejectEmptyInCaseOf5 = ReadFlag(dom->GetAttribute(u"rejectEmptyInCaseOf5"));
            refcol2 = ReadColumn(dom->GetAttribute(u"refcol2"));
            refcol3 = ReadColumn(dom->GetAttribute(u"refcol3"));
            refcol4 = ReadColumn(dom->GetAttribute(u"refcol4"));
            refcol5 = ReadColumn(dom->GetAttribute(u"refcol5"));
        }
        column = nodetree::ReadColumn(dom->GetAttribute(u"column"));
        if (withRules == 1 && dom->HasChildNodes()) {
            try {
                validator = std::make_unique<CLCAccValidator>();
            } catch (const std::bad_alloc&) {
                nodetree::RecordInternalError(kFunction, nodetree::kNewFailed);
                return 0;
            }
            return validator->Initialize(column, dom, report);
        }
        return 1;
    } catch (...) {
        nodetree::RecordInternalError(kFunction);
        return 0;
    }
}

int CLCAccDataDefineNode::LocateNodeForValidate(NodePtr node) {
    if (!node) return 0;
    children.push_back(std::move(node));
    return 1;
}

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
    static constexpr char kFunction[] = "CLCAccDataDefineNode::MakeNodeValue";
    const size_t start = made.size();
    try {
        if (view == nullptr) throw ValueFailure();
        if (column >= 0) {
            std::string_view text = Column(view, record, column);
            if (removeLeadingPlusSign && !text.empty() && text.front() == '+') {
                text.remove_prefix(1);
            }
            if (zeroSuppress) {
                while (!text.empty() && text.front() == '0') text.remove_prefix(1);
            }
            if ((rejectEmptyInCaseOf1 || rejectEmptyInCaseOf2 || rejectEmptyInCaseOf3 ||
                 rejectEmptyInCaseOf4 || rejectEmptyInCaseOf5) &&
                RejectEmptyInCaseOf(view, record)) {
                return;
            }
            nodetree::AppendColumnText(text, made);
            return;
        }

        if (!value.empty() && !refval.empty()) {
            if (CLCAccCommon::ConvertToWide(Column(view, record, refcol)) == refval) made += value;
            return;
        }
        const bool screen = view->IsScreenData();
        std::string converted;
        bool found = true;
        if (getEra1) {
            found = CLCAccCommon::GetEra1(converted, Number(Column(view, record, refcol)), screen);
        } else if (getEra2) {
            int32_t year = 0, month = 0, day = 0;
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
            converted = CLCAccCommon::TrimString(converted);
        } else if (getTel2) {
            CLCAccCommon::GetTel2(converted, Column(view, record, refcol));
            converted = CLCAccCommon::TrimString(converted);
        } else if (getTel3) {
            CLCAccCommon::GetTel3(converted, Column(view, record, refcol));
        } else if (hankana) {
            CLCAccCommon::Hankana2Zenkana(converted, Column(view, record, refcol), screen);
        } else {
            made += value;
            return;
        }
        if (found) made += CLCAccCommon::ConvertToWide(converted);
    } catch (...) {
        made.resize(start);
        nodetree::RecordInternalError(kFunction);
        ok = 0;
    }
}

bool CLCAccDataDefineNode::RejectEmptyInCaseOf(CLCAccGeneric* view, int32_t record) {
    if (view == nullptr) throw ValueFailure();
    const std::string_view own = Column(view, record, column);
    if (own.empty()) return false;
    // Amounts are an optional sign and decimal digits; any other notation is not a number here.
    int64_t amount = 0;
    if (!numbertext::ToInt64(own, amount)) throw ValueFailure();
    if (amount != 0) return false;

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
    return false;
}
