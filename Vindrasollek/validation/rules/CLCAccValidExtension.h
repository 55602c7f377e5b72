#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "validation/CLCAccValidItem.h"

// "extension" (arguments only): the extension of the path's file name (from its last dot, dot
// included) must equal one of the blank-separated entries of the list, case-sensitively. A
// failure always reports HCD6012E; a message id of the definition is ignored.
class CLCAccValidExtension : public CLCAccValidItem {
public:
    CLCAccValidExtension(int32_t column, std::u16string_view extensions);

    using CLCAccValidItem::_validate;
    RuleResult _validate(std::u16string_view value) override;

private:
    std::u16string m_extensionList;
    std::vector<std::u16string> m_extensionTokens;  // split once when the rule is created
};
