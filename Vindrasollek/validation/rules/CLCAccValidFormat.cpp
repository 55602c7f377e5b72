/*
 * Checks a cell as a corporate number or a telephone number, as chosen by the format name given
 * when the rule is built. _validate rejects an empty name, lets empty cells pass and dispatches to
 * CheckDijit_Hojin or PhoneNumberFormat. A failing value gives the message id, or the internal
 * failure when the id is 0.
 */
#include "validation/rules/CLCAccValidFormat.h"

#include "common/CLCAccCommon.h"
#include "diagnostics/InternalError.h"

namespace {

constexpr const char* kFunction = "CLCAccValidFormat::_validate";
constexpr size_t kCorporateNumberDigits = 13;

}  // namespace

CLCAccValidFormat::CLCAccValidFormat(int32_t column, int32_t messageId,
                                     std::u16string_view formatName)
    : CLCAccValidItem(column, messageId), m_formatName(formatName) {
    // The name is classified once here, so each cell only switches on the enum.
    if (formatName.empty()) {
        m_format = Format::Empty;
    } else if (formatName == u"checkDigits") {
        m_format = Format::CheckDigits;
    } else if (formatName == u"phoneNumber") {
        m_format = Format::PhoneNumber;
    } else {
        m_format = Format::Unknown;
    }
}

RuleResult CLCAccValidFormat::_validate(std::string_view cell) {
    if (m_format == Format::Empty) {
        internalerror::Trace(kFunction, internalerror::kUnexpected);
        return kInternalFailure;
    }
    // An empty cell passes both checks.
    if (cell.empty()) return kPass;
    switch (m_format) {
        case Format::CheckDigits:
            return CheckDijit_Hojin(cell);
        case Format::PhoneNumber:
            return PhoneNumberFormat(cell);
        case Format::Empty:
        case Format::Unknown:
            break;
    }
    internalerror::Trace(kFunction, internalerror::kUnexpected);
    return kInternalFailure;
}

RuleResult CLCAccValidFormat::CheckDijit_Hojin(std::string_view text) const {
    // Only the first 13 bytes are read, so a longer text is judged by its leading 13.
    if (text.size() < kCorporateNumberDigits) {
        internalerror::Trace("CLCAccValidFormat::CheckDijit_Hojin", internalerror::kUnexpected);
        return kInternalFailure;
    }
    // A byte that is not a digit weighs as 0 instead of failing.
    auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : 0; };
    // The first digit checks the twelve after it, weighted 2, 1, 2, 1, ... from the second.
    int sum = 0;
    // Odd positions 1, 3, … 11 weigh 2 and even positions weigh 1.
    for (size_t i = 1; i < kCorporateNumberDigits; ++i) sum += digit(i) * (i % 2 == 1 ? 2 : 1);
    // 9 - sum % 9 lies in 1..9, so a leading 0 never passes. For example, a sum of 20 leaves 2 and
    // needs a first digit of 7.
    return digit(0) == 9 - sum % 9 ? kPass : MessageIdOr(kInternalFailure);
}

RuleResult CLCAccValidFormat::PhoneNumberFormat(std::string_view text) const {
    try {
        // An exception from the phone test is traced as an internal failure.
        return CLCAccCommon::IsPhoneNumberThreeElements(text) ? kPass
                                                              : MessageIdOr(kInternalFailure);
    } catch (...) {
        internalerror::Trace("CLCAccValidFormat::PhoneNumberFormat", internalerror::kUnexpected);
        return kInternalFailure;
    }
}
