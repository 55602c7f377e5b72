/*
 * Accepts an argument path only when its file name's extension matches one entry of a list that is
 * split at blanks when the rule is built.
 */
#include "validation/rules/CLCAccValidExtension.h"

#include "diagnostics/InternalError.h"
#include "diagnostics/MessageCatalog.h"
#include "validation/BlankTokens.h"

CLCAccValidExtension::CLCAccValidExtension(int32_t column, std::u16string_view extensions)
    : CLCAccValidItem(column, 0),
      m_extensionList(extensions),
      m_extensionTokens(SplitAtBlanks(std::u16string_view(m_extensionList))) {}

RuleResult CLCAccValidExtension::_validate(std::u16string_view value) {
    // An empty list can match nothing, so the rule itself is faulty.
    if (m_extensionList.empty()) {
        internalerror::Trace("CLCAccValidExtension::_validate", internalerror::kUnexpected);
        return kInternalFailure;
    }
    // The file name is the last path component; its extension runs from its last dot.
    const size_t separator = value.find_last_of(u"\\/");
    const std::u16string_view name =
        separator == std::u16string_view::npos ? value : value.substr(separator + 1);
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos) return msg::HCD6012E;
    // The dot is kept, and only the last one counts: "x.tar.gz" gives ".gz".
    const std::u16string_view extension = name.substr(dot);
    for (const std::u16string& token : m_extensionTokens) {
        if (extension == token) return kPass;
    }
    return msg::HCD6012E;
}
