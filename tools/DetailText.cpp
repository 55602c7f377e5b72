#include "DetailText.h"

#include <charconv>

#include "diagnostics/MessageCatalog.h"
#include "platform/CodePage.h"

namespace {

int ParseNumber(std::string_view text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

DetailItem ParseItem(std::string_view item) {
    DetailItem parsed;
    const size_t firstDash = item.find('-');
    const size_t secondDash = firstDash == std::string_view::npos ? std::string_view::npos
                                                                  : item.find('-', firstDash + 1);
    if (secondDash == std::string_view::npos) {
        parsed.code = std::string(item);
        return parsed;
    }
    parsed.row = ParseNumber(item.substr(0, firstDash));
    parsed.column = ParseNumber(item.substr(firstDash + 1, secondDash - firstDash - 1));
    parsed.code = std::string(item.substr(secondDash + 1));
    parsed.warning = !parsed.code.empty() && parsed.code.back() == 'W';
    const std::u16string wideCode = codepage::Utf8ToWide(parsed.code);
    parsed.message = codepage::WideToUtf8(MessageText(MessageIdFromCode(wideCode)));
    return parsed;
}

}  // namespace

std::vector<DetailItem> ParseDetailText(std::string_view detail) {
    std::vector<DetailItem> items;
    size_t start = 0;
    while (start < detail.size()) {
        size_t end = detail.find(',', start);
        if (end == std::string_view::npos) end = detail.size();
        items.push_back(ParseItem(detail.substr(start, end - start)));
        start = end + 1;
    }
    return items;
}
