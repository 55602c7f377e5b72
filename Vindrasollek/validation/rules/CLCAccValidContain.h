#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "validation/CLCAccValidItem.h"

// "contain": a non-empty value must equal, byte for byte in CP932, one of the blank-separated
// codes of the list.
class CLCAccValidContain : public CLCAccValidItem {
public:
    CLCAccValidContain(int32_t column, int32_t messageId, std::u16string_view codes);

    using CLCAccValidItem::_validate;
    RuleResult _validate(std::string_view cell) override;
    RuleResult _validate(std::u16string_view value) override;

private:
    std::string m_codeList;                 // CP932
    std::vector<std::string> m_codeTokens;  // split once when the rule is created
    std::string m_narrowBuffer;             // argument text in CP932, reused
};
