#pragma once

#include "validation/CLCAccValidItem.h"

// "notExistOrZero" (cells only): the cell should be empty. A cell holding the number 0 gives the
// warning HCD6132W (a zero is not written to the documents); any other text fails with the
// message id, or the internal failure when none is set.
class CLCAccValidNotExistOrZero : public CLCAccValidItem {
public:
    CLCAccValidNotExistOrZero(int32_t column, int32_t messageId);

    using CLCAccValidItem::_validate;
    RuleResult _validate(std::string_view cell) override;
};
