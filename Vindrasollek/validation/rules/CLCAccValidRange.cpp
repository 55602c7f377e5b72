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
      minimum(codepage::WideToAnsi(min)),
      maximum(codepage::WideToAnsi(max)) {
    // The bounds never change: convert them once rather than for every cell.
    minimumValid = numbertext::ToInt64(minimum, minimumValue);
    maximumValid = numbertext::ToInt64(maximum, maximumValue);
}

RuleResult CLCAccValidRange::_validate(std::string_view cell) {
    if (minimum.empty() || maximum.empty()) {
        internalerror::Trace(kFunction, internalerror::kUnexpected);
        if (cell.empty()) return kInternalFailure;
    } else if (cell.empty()) {
        return kPass;
    }
    int64_t value = 0;
    // Not a number: the message id as it stands (with id 0 the text passes).
    if (!numbertext::ToInt64(cell, value)) return messageId;
    if (!minimumValid || !maximumValid || minimumValue > maximumValue) {
        internalerror::Trace(kFunction, internalerror::kUnexpected);
        return kInternalFailure;
    }
    if (value < minimumValue || value > maximumValue) return MessageIdOr(kInternalFailure);
    return kPass;
}
