/*
 * Implements the balance-certificate node family by passing each operation to the shared helpers
 * in nodetree and nodesetup, with this class and CLCAccDataDefNormalCob as their type arguments.
 * CreateNode and Initialize build a node from the parser's current "item" element. The validation
 * load then appends nodes flat through LocateNodeForValidate, while the template load nests them
 * under their parent through LocateNodeForMake. After loading, ValidateCsv walks the subtree for
 * each record, and AppendNodeValue produces a node's text. That text is either the column text or
 * a constant that depends on the refcol column.
 */
#include "definition/CLCAccDataDefineNodeCob.h"

#include "common/CLCAccCommon.h"
#include "common/CLCXDom.h"
#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccGeneric.h"
#include "definition/CLCAccDataDefNormalCob.h"
#include "definition/NodeSetUp.h"
#include "definition/NodeTree.h"
#include "validation/CLCAccValidator.h"

CLCAccDataDefineNodeCob::CLCAccDataDefineNodeCob() = default;

CLCAccDataDefineNodeCob::~CLCAccDataDefineNodeCob() { nodetree::DestroyChildren(children); }

int CLCAccDataDefineNodeCob::ValidateCsv(CLCAccCsvAccReport* report, int32_t record) {
    return nodetree::ValidateSubtree(*this, report, record);
}

std::u16string CLCAccDataDefineNodeCob::WriteNode(CLCAccGeneric*, int32_t, int&) { return {}; }

CLCAccDataDefineNodeCob::NodePtr CLCAccDataDefineNodeCob::CreateNode(CLCXDom* dom,
                                                                     CLCAccCsvAccReport* report,
                                                                     int withRules) {
    return nodesetup::CreateNode<CLCAccDataDefineNodeCob, CLCAccDataDefNormalCob>(
        dom, report, withRules, "CLCAccDataDefineNodeCob::CreateNode");
}

int CLCAccDataDefineNodeCob::Initialize(CLCXDom* dom, CLCAccCsvAccReport* report, int withRules) {
    // The family reads no template attributes of its own.
    return nodesetup::Initialize(
        *this, dom, report, withRules, [](CLCXDom&) {}, "CLCAccDataDefineNodeCob::Initialize");
}

// A null node gives 0 and appends nothing; otherwise the node goes last among the children,
// keeping the flat tree in load order.
int CLCAccDataDefineNodeCob::LocateNodeForValidate(NodePtr node) {
    if (!node) return 0;
    children.push_back(std::move(node));
    return 1;
}

// The incoming result is returned unchanged when the node is null or finds no parent here, so a
// caller can fold several attempts into one value; only a placement yields 1.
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
    // The error name passed is MakeNodeValue's, so a failure reached through either entry point is
    // recorded under one name.
    nodesetup::AppendValue(view, made, ok, "CLCAccDataDefineNodeCob::MakeNodeValue", [&] {
        // A node with a column always writes that column's text and never consults refcol or
        // value.
        if (column >= 0) {
            nodetree::AppendColumnText(nodesetup::ColumnValue(*this, view, record), made);
            return;
        }
        // A constant is always conditional on the reference column (an empty refval matches an
        // empty column).
        if (value.empty()) return;
        const std::string_view reference = nodesetup::Column(view, record, refcol);
        if (CLCAccCommon::ConvertToWide(reference) == refval) made += value;
    });
}
