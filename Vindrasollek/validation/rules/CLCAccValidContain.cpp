#include "validation/rules/CLCAccValidContain.h"

#include "diagnostics/InternalError.h"
#include "platform/CodePage.h"
#include "validation/BlankTokens.h"

namespace {
constexpr const char* kFunction = "CLCAccValidContain::_validate";
}

CLCAccValidContain::CLCAccValidContain(int32_t column, int32_t messageId, std::u16string_view codes)
    : CLCAccValidItem(column, messageId),
      codeList(codepage::WideToAnsi(codes)),
      codeTokens(SplitAtBlanks(std::string_view(codeList))) {}

RuleResult CLCAccValidContain::_validate(std::string_view cell) {
    if (cell.empty()) return kPass;
    if (codeList.empty()) {
        internalerror::Trace(kFunction, internalerror::kUnexpected);
        return kInternalFailure;
    }
    for (const std::string& code : codeTokens) {
        if (cell == code) return kPass;
    }
    return MessageIdOr(kInternalFailure);
}

RuleResult CLCAccValidContain::_validate(std::u16string_view value) {
    if (value.empty()) return kPass;
    try {
        narrowBuffer.clear();
        codepage::AppendWideToAnsi(value, narrowBuffer);
    } catch (...) {
        internalerror::Trace(kFunction, internalerror::kUnexpected);
        return kInternalFailure;
    }
    return CLCAccValidContain::_validate(std::string_view(narrowBuffer));
}
