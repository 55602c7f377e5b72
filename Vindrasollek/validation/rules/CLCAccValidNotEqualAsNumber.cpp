/*
 * Rejects a non-empty integer cell equal to a comparison number that is parsed once when the rule
 * is built.
 */
#include "validation/rules/CLCAccValidNotEqualAsNumber.h"

#include "diagnostics/InternalError.h"
#include "platform/CodePage.h"
#include "validation/NumberText.h"

CLCAccValidNotEqualAsNumber::CLCAccValidNotEqualAsNumber(int32_t column, int32_t messageId,
                                                         std::u16string_view value)
    : CLCAccValidItem(column, messageId), m_comparisonText(codepage::WideToAnsi(value)) {
    // A comparison text that does not parse is only reported when a non-empty cell arrives.
    m_comparisonValid = numbertext::ToInt64(m_comparisonText, m_comparisonValue);
}

RuleResult CLCAccValidNotEqualAsNumber::_validate(std::string_view cell) {
    if (cell.empty()) return kPass;
    int64_t value = 0;
    // A bad cell or a bad comparison text is an internal failure, whatever the message id.
    if (!numbertext::ToInt64(cell, value) || !m_comparisonValid) {
        internalerror::Trace("CLCAccValidNotEqualAsNumber::_validate", internalerror::kUnexpected);
        return kInternalFailure;
    }
    return value == m_comparisonValue ? MessageIdOr(kInternalFailure) : kPass;
}
