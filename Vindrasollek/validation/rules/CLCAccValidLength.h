#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "validation/CLCAccValidItem.h"

// "length": the number of characters (UTF-16 units, not bytes) must equal `value` (an empty text
// also passes), or, without `value`, be at most `max`. Neither given: internal failure.
class CLCAccValidLength : public CLCAccValidItem {
public:
    CLCAccValidLength(int32_t column, int32_t messageId, std::u16string_view exactLength,
                      std::u16string_view maxLength);

    using CLCAccValidItem::_validate;
    RuleResult _validate(std::string_view cell) override;
    RuleResult _validate(std::u16string_view value) override;

private:
    // The UTF-16 length of a CP932 cell (codepage::WideLength).
    static size_t CountCharacters(std::string_view cell);
    // The rule on a length in UTF-16 units.
    RuleResult Check(int64_t length) const;

    std::u16string m_exactLength;
    std::u16string m_maxLength;
    int32_t m_exactValue = 0;  // leading-number values, read once
    int32_t m_maxValue = 0;
};
