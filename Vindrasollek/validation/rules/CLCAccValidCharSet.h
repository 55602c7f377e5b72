#pragma once

#include <array>
#include <string>
#include <string_view>

#include "validation/CLCAccValidItem.h"

// "charSet": every character must belong to a named set: "latinString", "alphaNumeric",
// "numeral", "nonNegativeInteger", "integer", "phoneNumber", or (cells only, a byte test on CP932)
// "hanKana". A failing value reports the message id; with id 0 it passes.
class CLCAccValidCharSet : public CLCAccValidItem {
public:
    CLCAccValidCharSet(int32_t column, int32_t messageId, std::u16string_view setName);

    using CLCAccValidItem::_validate;
    RuleResult _validate(std::string_view cell) override;
    RuleResult _validate(std::u16string_view value) override;

private:
    // The set test on a wide text, or on a narrow text of ASCII bytes only.
    template <typename Char>
    RuleResult Judge(std::basic_string_view<Char> value) const;

    enum class Set {
        LatinString,
        AlphaNumeric,
        Numeral,
        NonNegativeInteger,
        Integer,
        PhoneNumber,
        HanKana,
        Unknown
    };

    // The ASCII units of the set, anywhere and as the first unit (where a sign may stand).
    using UnitTable = std::array<bool, 0x80>;
    void FillTables();
    static bool Allows(char16_t unit, const UnitTable& table) {
        return unit < 0x80 && table[unit];
    }

    std::u16string m_setName;
    Set m_set;
    UnitTable m_allowed{};
    UnitTable m_allowedFirst{};
};
