#pragma once

#include <cstdint>
#include <string>

#include "validation/CLCAccValidItem.h"

// "notEqualAsNumber" (cells only): a non-empty cell must not equal the comparison number as a
// signed 64-bit integer. A text that is not an integer is an internal failure.
class CLCAccValidNotEqualAsNumber : public CLCAccValidItem {
public:
    CLCAccValidNotEqualAsNumber(int32_t column, int32_t messageId, std::u16string_view value);

    using CLCAccValidItem::_validate;
    RuleResult _validate(std::string_view cell) override;

private:
    // The comparison number as CP932 text, converted once when the rule is created.
    std::string m_comparisonText;
    bool m_comparisonValid = false;
    int64_t m_comparisonValue = 0;
};
