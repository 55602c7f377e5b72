/*
 * Checks that an integer cell lies between bounds that are parsed once when the rule is built.
 */
#include "validation/rules/CLCAccValidRange.h"

#include "diagnostics/InternalError.h"
#include "platform/CodePage.h"
#include "validation/NumberText.h"

namespace {
constexpr const char* kFunction = "CLCAccValidRange::_validate";
}

CLCAccValidRange::CLCAccValidRange(int32_t column, int32_t messageId, std::u16string_view min,
                                   std::u16string_view max)
    : CLCAccValidItem(column, messageId),
      m_minimum(codepage::WideToAnsi(min)),
      m_maximum(codepage::WideToAnsi(max)) {
    // The bounds never change: convert them once rather than for every cell.
    m_minimumValid = numbertext::ToInt64(m_minimum, m_minimumValue);
    m_maximumValid = numbertext::ToInt64(m_maximum, m_maximumValue);
}

RuleResult CLCAccValidRange::_validate(std::string_view cell) {
    // A missing bound is traced. An empty cell then fails, while a non-empty cell goes on to the
    // checks below.
    if (m_minimum.empty() || m_maximum.empty()) {
        internalerror::Trace(kFunction, internalerror::kUnexpected);
        if (cell.empty()) return kInternalFailure;
    } else if (cell.empty()) {
        return kPass;
    }
    int64_t value = 0;
    // Not a number: the message id as it stands (with id 0 the text passes).
    if (!numbertext::ToInt64(cell, value)) return m_messageId;
    // Unparsable or reversed bounds make the rule itself faulty.
    if (!m_minimumValid || !m_maximumValid || m_minimumValue > m_maximumValue) {
        internalerror::Trace(kFunction, internalerror::kUnexpected);
        return kInternalFailure;
    }
    // Both bounds are inclusive: with min 1 and max 10, the value 10 passes and 11 fails.
    if (value < m_minimumValue || value > m_maximumValue) return MessageIdOr(kInternalFailure);
    return kPass;
}
