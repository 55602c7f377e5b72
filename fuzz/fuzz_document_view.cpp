// Fuzzes the readable view of a document (the host's `show` and the findings report's views):
// any bytes as a produced document, rendered with the shipped view of the form its root names.
// - rendering fails with a reason, or gives a page that starts as HTML and a text;
// - the text is what a terminal can take: no control character but the line feed;
// - a failed rendering leaves no page and no text behind.

#include <cstdint>
#include <string>
#include <string_view>

#include "DocumentView.h"
#include "FuzzSupport.h"

namespace {

bool OnlyPrintable(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
        // C1 controls (U+0080 to U+009F) in UTF-8.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DocumentView view;
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    if (!view.Render(xml, VS_SOURCE_DIR "/definitions")) {
        FUZZ_CHECK(!view.Error().empty());
        FUZZ_CHECK(view.Html().empty() && view.Text().empty());
        return 0;
    }
    FUZZ_CHECK(view.Error().empty());
    FUZZ_CHECK(view.Html().rfind("<!DOCTYPE html", 0) == 0);
    FUZZ_CHECK(OnlyPrintable(view.Text()));
    return 0;
}
