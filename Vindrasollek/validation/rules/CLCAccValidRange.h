#pragma once

#include <cstdint>
#include <string>

#include "validation/CLCAccValidItem.h"

// "range" (cells only): a numeric cell must lie within [min, max] (inclusive, signed 64-bit).
// A cell that is not an integer fails with the message id unchanged (so passes with id 0).
class CLCAccValidRange : public CLCAccValidItem {
public:
    CLCAccValidRange(int32_t column, int32_t messageId, std::u16string_view min,
                     std::u16string_view max);

    using CLCAccValidItem::_validate;
    RuleResult _validate(std::string_view cell) override;

private:
    // Bounds as CP932 text; converted once when the rule is created.
    std::string m_minimum;
    std::string m_maximum;
    bool m_minimumValid = false;
    bool m_maximumValid = false;
    int64_t m_minimumValue = 0;
    int64_t m_maximumValue = 0;
};
