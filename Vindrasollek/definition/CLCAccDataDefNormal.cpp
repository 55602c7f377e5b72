#include "definition/CLCAccDataDefNormal.h"

#include "definition/NodeTree.h"
#include "diagnostics/InternalError.h"

std::u16string CLCAccDataDefNormal::WriteNode(CLCAccGeneric* view, int32_t record, int& ok) {
    std::u16string text;
    try {
        nodetree::ElementScratch<CLCAccDataDefineNode> scratch;
        if (!nodetree::AppendElement<CLCAccDataDefineNode>(*this, view, record, ok, text,
                                                           scratch)) {
            return {};
        }
    } catch (...) {
        internalerror::Record("CLCAccDataDefNormal::WriteNode");
        ok = 0;
        return {};
    }
    return text;
}
