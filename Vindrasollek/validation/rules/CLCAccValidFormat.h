#pragma once

#include <string>
#include <string_view>

#include "validation/CLCAccValidItem.h"

// "format" (cells only): "checkDigits" checks the check digit (the first of 13 digits) of a
// corporate number; "phoneNumber" checks that a telephone number splits into area code, local
// code and subscriber number. With message id 0 a failing value is an internal failure.
class CLCAccValidFormat : public CLCAccValidItem {
public:
    CLCAccValidFormat(int32_t column, int32_t messageId, std::u16string_view formatName);

    using CLCAccValidItem::_validate;
    RuleResult _validate(std::string_view cell) override;

    // The corporate-number check: 0, the message id (or 1 when it is 0), or 1 for a text shorter
    // than 13 bytes.
    RuleResult CheckDijit_Hojin(std::string_view text) const;
    // The telephone-number check: 0, the message id (or 1 when it is 0).
    RuleResult PhoneNumberFormat(std::string_view text) const;

private:
    enum class Format { CheckDigits, PhoneNumber, Empty, Unknown };

    std::u16string m_formatName;
    Format m_format;
};
