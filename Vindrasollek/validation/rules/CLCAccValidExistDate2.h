#pragma once

#include <cstdint>
#include <string>

#include "validation/CLCAccValidItem.h"

// "existDate2" (cells only, main rules only): the three cells from the rule's column (era year,
// month, day, without an era code) must name a day inside one of the era windows of the balance
// certificate, and that day must exist. An impossible day reports HCD6051E whatever the
// message id.
class CLCAccValidExistDate2 : public CLCAccValidItem {
public:
    CLCAccValidExistDate2(int32_t column, int32_t messageId);

    using CLCAccValidItem::_validate;
    RuleResult _validate(std::string_view cell) override;
    bool CanServeAsCondition() const override { return false; }

    // Judges era year, month and day (leading-number values): 0, the message id (or 1 when it is
    // 0) when no window holds them, HCD6051E when the day does not exist or lies outside the
    // window's Gregorian span.
    RuleResult _validateDate(int32_t eraYear, int32_t month, int32_t day);

private:
    std::string m_dayText;  // reused per cell
};
