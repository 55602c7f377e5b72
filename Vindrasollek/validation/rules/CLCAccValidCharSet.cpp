/*
 * Checks that every character of a value belongs to the set chosen by name when the rule is built.
 * The constructor turns the name into a Set and precomputes two ASCII tables, one for any position
 * and one for the first, which the narrow-cell path consults as it decodes CP932. Wide values go
 * through Judge, which decides each unit by a switch instead. HanKana is a byte test and is judged
 * only for cells.
 */
#include "validation/rules/CLCAccValidCharSet.h"

#include "diagnostics/InternalError.h"
#include "platform/CodePage.h"

namespace {

constexpr const char* kFunction = "CLCAccValidCharSet::_validate";

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

}  // namespace

CLCAccValidCharSet::CLCAccValidCharSet(int32_t column, int32_t messageId,
                                       std::u16string_view setName)
    : CLCAccValidItem(column, messageId), m_setName(setName) {
    // Names are matched exactly and case-sensitively; any other name becomes Unknown, which is not
    // refused here but turns every non-empty value into an internal failure.
    if (setName == u"latinString") {
        m_set = Set::LatinString;
    } else if (setName == u"alphaNumeric") {
        m_set = Set::AlphaNumeric;
    } else if (setName == u"numeral") {
        m_set = Set::Numeral;
    } else if (setName == u"nonNegativeInteger") {
        m_set = Set::NonNegativeInteger;
    } else if (setName == u"integer") {
        m_set = Set::Integer;
    } else if (setName == u"phoneNumber") {
        m_set = Set::PhoneNumber;
    } else if (setName == u"hanKana") {
        m_set = Set::HanKana;
    } else {
        m_set = Set::Unknown;
    }
    FillTables();
}

void CLCAccValidCharSet::FillTables() {
    // Only units below 0x80 get an entry, because Allows refuses every unit from 0x80 up.
    for (unsigned unit = 0; unit < 0x80; ++unit) {
        const auto c = static_cast<char16_t>(unit);
        bool inSet = false;
        switch (m_set) {
            case Set::LatinString:
                inSet = c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E);
                break;
            case Set::AlphaNumeric:
                inSet = IsDigit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
                break;
            case Set::Numeral:
            case Set::NonNegativeInteger:
            case Set::Integer:
                inSet = IsDigit(c);
                break;
            case Set::PhoneNumber:
                inSet = IsDigit(c) || c == u'(' || c == u')' || c == u'-';
                break;
            case Set::HanKana:
            case Set::Unknown:
                break;
        }
        m_allowed[unit] = inSet;
        // The sign is judged by position only: "+" alone passes.
        m_allowedFirst[unit] = inSet || (m_set == Set::NonNegativeInteger && c == u'+') ||
                               (m_set == Set::Integer && (c == u'+' || c == u'-'));
    }
}

RuleResult CLCAccValidCharSet::_validate(std::string_view cell) {
    // An empty cell passes for every set, Unknown included.
    if (cell.empty()) return kPass;
    if (m_set == Set::HanKana) {
        // Single-byte half-width katakana and their symbols (0xA1-0xDF) and the blank; the lead
        // byte of any double-byte character fails.
        for (const char byte : cell) {
            const auto b = static_cast<unsigned char>(byte);
            // For example, the bytes 0xB1, 0x20 and 0xDF pass, while 0x41 ("A") or a lead byte
            // such as 0x82 fails.
            if (b != 0x20 && (b < 0xA1 || b > 0xDF)) return m_messageId;
        }
        return kPass;
    }
    if (m_set == Set::Unknown) {
        internalerror::Trace(kFunction, internalerror::kUnexpected);
        return kInternalFailure;
    }
    // Judged unit by unit as the UTF-16 form of the cell would be, decoding as it goes: an ASCII
    // byte is its own unit, any other byte begins a character that decodes to one unit (a lone
    // lead byte becomes "?"). The first unit outside the set decides.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(cell.data());
    const unsigned char* const end = p + cell.size();
    // The first unit is read separately so that it alone is judged against m_allowedFirst: with
    // Integer, "-12" passes, while "1-2" fails at the "-" in the loop.
    char16_t first = *p;
    if (first < 0x80) {
        ++p;
    } else {
        // For a non-ASCII first byte, DecodeNext gives the unit and moves p past the character,
        // which the loop below relies on.
        first = codepage::DecodeNext(p, end);
    }
    if (!Allows(first, m_allowedFirst)) return m_messageId;
    while (p < end) {
        const unsigned char byte = *p;
        if (byte < 0x80) {
            if (!m_allowed[byte]) return m_messageId;
            ++p;
        } else if (!Allows(codepage::DecodeNext(p, end), m_allowed)) {
            return m_messageId;
        }
    }
    return kPass;
}

RuleResult CLCAccValidCharSet::_validate(std::u16string_view value) { return Judge(value); }

template <typename Char>
RuleResult CLCAccValidCharSet::Judge(std::basic_string_view<Char> value) const {
    // Judge repeats the table logic with a switch, using `first` to admit a sign only at position
    // 0; no case admits a unit above 0x7E, so any non-ASCII unit fails.
    if (value.empty()) return kPass;
    bool first = true;
    for (const Char c : value) {
        const char16_t unit = static_cast<char16_t>(c);
        bool allowed = false;
        switch (m_set) {
            case Set::LatinString:
                allowed =
                    unit == 0x09 || unit == 0x0A || unit == 0x0D || (unit >= 0x20 && unit <= 0x7E);
                break;
            case Set::AlphaNumeric:
                allowed = IsDigit(unit) || (unit >= u'A' && unit <= u'Z') ||
                          (unit >= u'a' && unit <= u'z');
                break;
            case Set::Numeral:
                allowed = IsDigit(unit);
                break;
            case Set::NonNegativeInteger:
                // The sign is judged by position only: "+" alone passes.
                allowed = IsDigit(unit) || (first && unit == u'+');
                break;
            case Set::Integer:
                allowed = IsDigit(unit) || (first && (unit == u'+' || unit == u'-'));
                break;
            case Set::PhoneNumber:
                allowed = IsDigit(unit) || unit == u'(' || unit == u')' || unit == u'-';
                break;
            // A non-empty wide value under HanKana is reported as an internal failure, not as a
            // finding.
            case Set::HanKana:  // a byte test: cells only
            case Set::Unknown:
                internalerror::Trace(kFunction, internalerror::kUnexpected);
                return kInternalFailure;
        }
        if (!allowed) return m_messageId;
        first = false;
    }
    return kPass;
}
