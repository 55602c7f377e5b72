/*
 * Accepts a non-empty value only when it equals one of the listed codes, compared as CP932 bytes.
 * The list is converted and split once in the constructor; wide values are converted into a reused
 * buffer and then judged by the cell path.
 */
#include "validation/rules/CLCAccValidContain.h"

#include "diagnostics/InternalError.h"
#include "platform/CodePage.h"
#include "validation/BlankTokens.h"

namespace {
constexpr const char* kFunction = "CLCAccValidContain::_validate";
}

CLCAccValidContain::CLCAccValidContain(int32_t column, int32_t messageId, std::u16string_view codes)
    : CLCAccValidItem(column, messageId),
      m_codeList(codepage::WideToAnsi(codes)),
      m_codeTokens(SplitAtBlanks(std::string_view(m_codeList))) {}

RuleResult CLCAccValidContain::_validate(std::string_view cell) {
    if (cell.empty()) return kPass;
    if (m_codeList.empty()) {
        internalerror::Trace(kFunction, internalerror::kUnexpected);
        return kInternalFailure;
    }
    for (const std::string& code : m_codeTokens) {
        if (cell == code) return kPass;
    }
    return MessageIdOr(kInternalFailure);
}

RuleResult CLCAccValidContain::_validate(std::u16string_view value) {
    if (value.empty()) return kPass;
    try {
        m_narrowBuffer.clear();
        codepage::AppendWideToAnsi(value, m_narrowBuffer);
    } catch (...) {
        internalerror::Trace(kFunction, internalerror::kUnexpected);
        return kInternalFailure;
    }
    return CLCAccValidContain::_validate(std::string_view(m_narrowBuffer));
}
