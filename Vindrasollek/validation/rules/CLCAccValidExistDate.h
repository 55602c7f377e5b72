#pragma once

#include <string>
#include <string_view>

#include "validation/CLCAccValidItem.h"

// "existDate" (cells only, main rules only): the four cells from the rule's column (era code as
// the CSV writes it, era year, month, day) must form a real day within the span of the era.
// The rule reads its record through `csvReport` and `row`; its own cell text is not used.
class CLCAccValidExistDate : public CLCAccValidItem {
public:
    CLCAccValidExistDate(int32_t column, int32_t messageId);

    using CLCAccValidItem::_validate;
    RuleResult _validate(std::string_view cell) override;
    bool CanServeAsCondition() const override { return false; }

    // Builds the date text (CP932 era name followed by "%02d/%02d/%02d" of the leading-number
    // values of year, month and day) from the cells of record `row`; empty when the era is
    // unknown and the year, month and day cells are empty.
    void GetDateString(std::string& out);

    // Judges a date text made by GetDateString: 0 or the message id.
    RuleResult _validateDate(std::string_view dateText);

private:
    std::string m_dateText;  // reused per cell
    std::string m_dayText;   // reused per cell
};
