#include "validation/rules/CLCAccValidLength.h"

#include "diagnostics/InternalError.h"
#include "platform/CodePage.h"
#include "validation/NumberText.h"
#include "validation/SjisScan.h"

namespace {
constexpr const char* kFunction = "CLCAccValidLength::_validate";
}

CLCAccValidLength::CLCAccValidLength(int32_t column, int32_t messageId,
                                     std::u16string_view exactLength, std::u16string_view maxLength)
    : CLCAccValidItem(column, messageId),
      m_exactLength(exactLength),
      m_maxLength(maxLength),
      m_exactValue(numbertext::LeadingNumber(exactLength)),
      m_maxValue(numbertext::LeadingNumber(maxLength)) {}

size_t CLCAccValidLength::CountCharacters(std::string_view cell) {
    // As codepage::WideLength counts, with a step that waits on no lookup but the byte classes.
    const auto* p = reinterpret_cast<const unsigned char*>(cell.data());
    const auto* const end = p + cell.size();
    size_t characters = 0;
    while (end - p >= 8) {
        if (sjisscan::FourPairsAt(p)) {
            p += 8;
            characters += 4;
            continue;
        }
        // Four characters one by one (they take at most the eight bytes there are).
        for (int i = 0; i < 4; ++i) p += 1 + sjisscan::PairAt(p[0], p[1]);
        characters += 4;
    }
    while (end - p >= 2) {
        p += 1 + sjisscan::PairAt(p[0], p[1]);
        ++characters;
    }
    return characters + static_cast<size_t>(end - p);
}

RuleResult CLCAccValidLength::_validate(std::string_view cell) {
    // A character takes one byte or two, so a text of no more bytes than the maximum has no more
    // characters either: most cells of a long text column pass without being counted.
    if (m_exactLength.empty() && !m_maxLength.empty() &&
        static_cast<int64_t>(cell.size()) <= static_cast<int64_t>(m_maxValue)) {
        return kPass;
    }
    // Characters are counted, not bytes: a double-byte character is one UTF-16 unit.
    return Check(static_cast<int64_t>(CountCharacters(cell)));
}

RuleResult CLCAccValidLength::_validate(std::u16string_view value) {
    return Check(static_cast<int64_t>(value.size()));
}

RuleResult CLCAccValidLength::Check(int64_t length) const {
    if (!m_exactLength.empty()) {
        // An empty text passes an exact-length rule.
        if (length == m_exactValue || length == 0) return kPass;
        return MessageIdOr(kInternalFailure);
    }
    if (!m_maxLength.empty()) {
        return length <= m_maxValue ? kPass : MessageIdOr(kInternalFailure);
    }
    internalerror::Trace(kFunction, internalerror::kUnexpected);
    return kInternalFailure;
}
