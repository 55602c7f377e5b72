#include "validation/rules/CLCAccValidNotExistOrZero.h"

#include <cstdint>

#include "diagnostics/MessageCatalog.h"
#include "validation/NumberText.h"

CLCAccValidNotExistOrZero::CLCAccValidNotExistOrZero(int32_t column, int32_t messageId)
    : CLCAccValidItem(column, messageId) {}

RuleResult CLCAccValidNotExistOrZero::_validate(std::string_view cell) {
    if (cell.empty()) return kPass;
    int64_t value = 0;
    // A zero is accepted but not written to the documents: a warning, which does not stop the
    // item's remaining rules.
    if (numbertext::ToInt64(cell, value) && value == 0) return msg::HCD6132W;
    return MessageIdOr(kInternalFailure);
}
