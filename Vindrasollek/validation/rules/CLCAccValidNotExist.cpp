/*
 * Passes only empty values, for both cells and arguments.
 */
#include "validation/rules/CLCAccValidNotExist.h"

CLCAccValidNotExist::CLCAccValidNotExist(int32_t column, int32_t messageId)
    : CLCAccValidItem(column, messageId) {}

RuleResult CLCAccValidNotExist::_validate(std::string_view cell) {
    return cell.empty() ? kPass : MessageIdOr(kInternalFailure);
}

RuleResult CLCAccValidNotExist::_validate(std::u16string_view value) {
    return value.empty() ? kPass : MessageIdOr(kInternalFailure);
}
