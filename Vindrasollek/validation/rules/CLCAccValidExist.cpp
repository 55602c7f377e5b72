/*
 * Both overloads fail only on an empty value, reporting the rule's id or HCD6034E through
 * MessageIdOr; any other text, even blanks, passes.
 */
#include "validation/rules/CLCAccValidExist.h"

#include "diagnostics/MessageCatalog.h"

CLCAccValidExist::CLCAccValidExist(int32_t column, int32_t messageId)
    : CLCAccValidItem(column, messageId) {}

RuleResult CLCAccValidExist::_validate(std::string_view cell) {
    return cell.empty() ? MessageIdOr(msg::HCD6034E) : kPass;
}

RuleResult CLCAccValidExist::_validate(std::u16string_view value) {
    return value.empty() ? MessageIdOr(msg::HCD6034E) : kPass;
}
