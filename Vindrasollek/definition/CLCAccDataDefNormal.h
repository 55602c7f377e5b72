#pragma once

#include "definition/CLCAccDataDefineNode.h"

// An element-producing item ("Normal") of a specific-account definition: writes its element, with
// its own text and its children's elements, for one record.
class CLCAccDataDefNormal : public CLCAccDataDefineNode {
public:
    CLCAccDataDefNormal() { isNormal = true; }
    ~CLCAccDataDefNormal() override = default;

    // "<id>" own text, children's elements "</id>"; empty when the element is left out
    // (rejectEmpty with no text) or on failure (ok set to 0).
    std::u16string WriteNode(CLCAccGeneric* view, int32_t record, int& ok) override;
};
