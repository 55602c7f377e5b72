/*
 * Delegates the element for one record to the shared nodetree::WriteElement, instantiated for the
 * balance-certificate node type.
 */
#include "definition/CLCAccDataDefNormalCob.h"

#include "definition/NodeTree.h"

std::u16string CLCAccDataDefNormalCob::WriteNode(CLCAccGeneric* view, int32_t record, int& ok) {
    return nodetree::WriteElement<CLCAccDataDefineNodeCob>(*this, view, record, ok,
                                                           "CLCAccDataDefNormalCob::WriteNode");
}
