#include "definition/CLCAccDataDefNormalCob.h"

#include "definition/NodeTree.h"
#include "diagnostics/InternalError.h"

std::u16string CLCAccDataDefNormalCob::WriteNode(CLCAccGeneric* view, int32_t record, int& ok) {
    std::u16string text;
    try {
        nodetree::ElementScratch<CLCAccDataDefineNodeCob> scratch;
        if (!nodetree::AppendElement<CLCAccDataDefineNodeCob>(*this, view, record, ok, text,
                                                              scratch)) {
            return {};
        }
    } catch (...) {
        internalerror::Record("CLCAccDataDefNormalCob::WriteNode");
        ok = 0;
        return {};
    }
    return text;
}
