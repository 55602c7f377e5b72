#pragma once

#include <string>
#include <string_view>

#include "validation/CLCAccValidItem.h"

// "tvnString": every UTF-16 unit must lie in the character ranges that the national e-filing
// service accepts. A failing value reports the message id; with id 0 it passes.
class CLCAccValidTvnstring : public CLCAccValidItem {
public:
    CLCAccValidTvnstring(int32_t column, int32_t messageId);

    using CLCAccValidItem::_validate;
    RuleResult _validate(std::string_view cell) override;
    RuleResult _validate(std::u16string_view value) override;

    // True when the unit lies in one of the accepted ranges.
    static bool IsAllowedUnit(char16_t unit);
};
