/*
 * Delegates the element for one record to the shared nodetree::WriteElement, instantiated for the
 * specific-account node type.
 */
#include "definition/CLCAccDataDefNormal.h"

#include "definition/NodeTree.h"

std::u16string CLCAccDataDefNormal::WriteNode(CLCAccGeneric* view, int32_t record, int& ok) {
    return nodetree::WriteElement<CLCAccDataDefineNode>(*this, view, record, ok,
                                                        "CLCAccDataDefNormal::WriteNode");
}
