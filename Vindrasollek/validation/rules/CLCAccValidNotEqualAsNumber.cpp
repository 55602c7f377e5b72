#include "validation/rules/CLCAccValidNotEqualAsNumber.h"

#include "diagnostics/InternalError.h"
#include "platform/CodePage.h"
#include "validation/NumberText.h"

CLCAccValidNotEqualAsNumber::CLCAccValidNotEqualAsNumber(int32_t column, int32_t messageId,
                                                         std::u16string_view value)
    : CLCAccValidItem(column, messageId), comparisonText(codepage::WideToAnsi(value)) {
    comparisonValid = numbertext::ToInt64(comparisonText, comparisonValue);
}

RuleResult CLCAccValidNotEqualAsNumber::_validate(std::string_view cell) {
    if (cell.empty()) return kPass;
    int64_t value = 0;
    if (!numbertext::ToInt64(cell, value) || !comparisonValid) {
        internalerror::Trace("CLCAccValidNotEqualAsNumber::_validate", internalerror::kUnexpected);
        return kInternalFailure;
    }
    return value == comparisonValue ? MessageIdOr(kInternalFailure) : kPass;
}
