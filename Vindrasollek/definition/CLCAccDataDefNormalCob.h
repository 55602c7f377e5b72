#pragma once

#include "definition/CLCAccDataDefineNodeCob.h"

// An element-producing item ("Normal") of a balance-certificate definition.
class CLCAccDataDefNormalCob : public CLCAccDataDefineNodeCob {
public:
    CLCAccDataDefNormalCob() { isNormal = true; }
    ~CLCAccDataDefNormalCob() override = default;

    // "<id>" own text, children's elements "</id>"; empty when left out or on failure (ok 0).
    std::u16string WriteNode(CLCAccGeneric* view, int32_t record, int& ok) override;
};
