#pragma once

#include "csv/CLCAccAccReport.h"

// The record view that a CSV report parser owns and hands to the definition's generation loops.
class CLCAccGeneric : public CLCAccAccReport {
public:
    CLCAccGeneric() = default;
    ~CLCAccGeneric() override;
};
