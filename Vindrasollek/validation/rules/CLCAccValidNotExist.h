#pragma once

#include "validation/CLCAccValidItem.h"

// "notExist": the value must be empty. Fails with the message id, or the internal failure when
// none is set.
class CLCAccValidNotExist : public CLCAccValidItem {
public:
    CLCAccValidNotExist(int32_t column, int32_t messageId);

    using CLCAccValidItem::_validate;
    RuleResult _validate(std::string_view cell) override;
    RuleResult _validate(std::u16string_view value) override;
};
