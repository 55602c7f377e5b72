/*
 * Splits an error-detail text at commas into findings; an item shaped "row-column-code" gives the
 * two numbers, the code, a warning flag and the catalogue's message, while an item with fewer than
 * two dashes keeps only its code. MessageTexts caches the converted catalogue text per code, so
 * the catalogue is asked and converted once for each distinct code however many items share it.
 */
#include "DetailText.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "diagnostics/MessageCatalog.h"
#include "platform/CodePage.h"

namespace {

// Text that doesn't start with a digit, or a number too large for int, leaves 0; parsing stops at
// the first non-digit, so "12x" gives 12.
int ParseNumber(std::string_view text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The catalogue's text of each code, looked up once per code: a detail text can hold
// 100,000 items of a few codes.
class MessageTexts {
public:
    const SharedText& Of(const std::string& code) {
        // Items of one code often follow each other.
        if (m_last != nullptr && m_last->first == code) return m_last->second;
        auto found = m_texts.find(code);
        if (found == m_texts.end()) {
            const int id = MessageIdFromCode(codepage::Utf8ToWide(code));
            found = m_texts.emplace(code, codepage::WideToUtf8(MessageText(id))).first;
        }
        m_last = &*found;
        return found->second;
    }

private:
    std::unordered_map<std::string, SharedText> m_texts;
    const std::pair<const std::string, SharedText>* m_last = nullptr;  // nodes never move
};

void ParseItem(std::string_view item, MessageTexts& texts, Finding& parsed) {
    const size_t firstDash = item.find('-');
    const size_t secondDash = firstDash == std::string_view::npos ? std::string_view::npos
                                                                  : item.find('-', firstDash + 1);
    // Only the code is set here; row, column, warning and message stay as emplace_back made them.
    if (secondDash == std::string_view::npos) {
        parsed.code = std::string(item);
        return;
    }
    parsed.row = ParseNumber(item.substr(0, firstDash));
    parsed.column = ParseNumber(item.substr(firstDash + 1, secondDash - firstDash - 1));
    parsed.code = std::string(item.substr(secondDash + 1));
    // For "12-4-E101W" this gives row 12, column 4 and code "E101W", a warning because its last
    // character is W.
    parsed.warning = !parsed.code.empty() && parsed.code.back() == 'W';
    parsed.message = texts.Of(parsed.code);
}

}  // namespace

std::vector<Finding> ParseDetailText(std::string_view detail) {
    std::vector<Finding> items;
    // One slot per comma plus one is an upper bound on the items, so emplace_back never
    // reallocates.
    items.reserve(static_cast<size_t>(std::count(detail.begin(), detail.end(), ',')) + 1);
    MessageTexts texts;
    size_t start = 0;
    while (start < detail.size()) {
        size_t end = detail.find(',', start);
        if (end == std::string_view::npos) end = detail.size();
        ParseItem(detail.substr(start, end - start), texts, items.emplace_back());
        // A trailing comma ends the loop without an empty item, but two commas in a row give an
        // item with an empty code.
        start = end + 1;
    }
    return items;
}
