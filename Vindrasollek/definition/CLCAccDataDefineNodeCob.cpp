#include "definition/CLCAccDataDefineNodeCob.h"

#include <new>
#include <stdexcept>

#include "common/CLCAccCommon.h"
#include "common/CLCXDom.h"
#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccGeneric.h"
#include "definition/CLCAccDataDefNormalCob.h"
#include "definition/NodeTree.h"
#include "validation/CLCAccValidator.h"

namespace {

// The text of a column of the record; a column outside the record (or none) cannot be read.
std::string_view Column(const CLCAccGeneric* view, int32_t record, int32_t column) {
    if (column < 0) throw std::runtime_error("no column");
    const char* text = view->GetColumnValue(record, column);
    if (text == nullptr) throw std::runtime_error("column outside the record");
    return text;
}

}  // namespace

CLCAccDataDefineNodeCob::CLCAccDataDefineNodeCob() = default;

CLCAccDataDefineNodeCob::~CLCAccDataDefineNodeCob() { nodetree::DestroyChildren(children); }

int CLCAccDataDefineNodeCob::ValidateCsv(CLCAccCsvAccReport* report, int32_t record) {
    return nodetree::ValidateSubtree(*this, report, record);
}

std::u16string CLCAccDataDefineNodeCob::WriteNode(CLCAccGeneric*, int32_t, int&) { return {}; }

CLCAccDataDefineNodeCob::NodePtr CLCAccDataDefineNodeCob::CreateNode(CLCXDom* dom,
                                                                     CLCAccCsvAccReport* report,
                                                                     int withRules) {
    static constexpr char kFunction[] = "CLCAccDataDefineNodeCob::CreateNode";
    try {
        if (dom == nullptr || dom->GetAttribute(u"type") != u"Normal") {
            nodetree::RecordInternalError(kFunction);
            return nullptr;
        }
        NodePtr node;
        try {
            node = std::make_unique<CLCAccDataDefNormalCob>();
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

int CLCAccDataDefineNodeCob::Initialize(CLCXDom* dom, CLCAccCsvAccReport* report, int withRules) {
    static constexpr char kFunction[] = "CLCAccDataDefineNodeCob::Initialize";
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
            removeLeadingPlusSign = nodetree::ReadFlag(dom->GetAttribute(u"removeLeadingPlusSign"));
            zeroSuppress = nodetree::ReadFlag(dom->GetAttribute(u"zeroSuppress"));
            refcol = nodetree::ReadColumn(dom->GetAttribute(u"refcol"));
            refval = dom->GetAttribute(u"refval");
            rejectEmpty = nodetree::ReadFlag(dom->GetAttribute(u"rejectEmpty"));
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

int CLCAccDataDefineNodeCob::LocateNodeForValidate(NodePtr node) {
    if (!node) return 0;
    children.push_back(std::move(node));
    return 1;
}

int CLCAccDataDefineNodeCob::LocateNodeForMake(NodePtr& node, int result) {
    if (!node) return result;
    if (nodetree::PlaceUnderParent(*this, node) == 1) return 1;
    return result;
}

std::u16string CLCAccDataDefineNodeCob::MakeNodeValue(CLCAccGeneric* view, int32_t record,
                                                      int& ok) {
    std::u16string made;
    AppendNodeValue(view, record, ok, made);
    return made;
}

void CLCAccDataDefineNodeCob::AppendNodeValue(CLCAccGeneric* view, int32_t record, int& ok,
                                              std::u16string& made) {
    const size_t start = made.size();
    try {
        if (view == nullptr) throw std::runtime_error("no record view");
        if (column >= 0) {
            std::string_view text = Column(view, record, column);
            if (removeLeadingPlusSign && !text.empty() && text.front() == '+') {
                text.remove_prefix(1);
            }
            if (zeroSuppress) {
                while (!text.empty() && text.front() == '0') text.remove_prefix(1);
            }
            nodetree::AppendColumnText(text, made);
            return;
        }
        // A constant is always conditional on the reference column (an empty refval matches an
        // empty column).
        if (value.empty()) return;
        if (CLCAccCommon::ConvertToWide(Column(view, record, refcol)) == refval) made += value;
    } catch (...) {
        made.resize(start);
        nodetree::RecordInternalError("CLCAccDataDefineNodeCob::MakeNodeValue");
        ok = 0;
    }
}
