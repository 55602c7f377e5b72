#pragma once

#include "validation/CLCAccValidItem.h"

// "exist": the value must not be empty. Fails with the message id, or HCD6034E when none is set.
class CLCAccValidExist : public CLCAccValidItem {
public:
    CLCAccValidExist(int32_t column, int32_t messageId);

    using CLCAccValidItem::_validate;
    RuleResult _validate(std::string_view cell) override;
    RuleResult _validate(std::u16string_view value) override;
};
