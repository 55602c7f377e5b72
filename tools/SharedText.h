#pragma once

#include <memory>
#include <string>

// A text that many findings hold alike (a message of the catalogue, a column's label): a copy
// shares the one string instead of copying its bytes, since a detail text can give 100,000
// findings of a handful of codes and columns. Reads as the std::string it holds.
class SharedText {
public:
    SharedText() = default;
    // Implicit, so that a text is assigned as a std::string would be.
    SharedText(std::string text)  // NOLINT(google-explicit-constructor)
        : m_text(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}  // NOLINT

    const std::string& str() const { return m_text ? *m_text : Empty(); }
    operator const std::string&() const { return str(); }  // NOLINT
    bool empty() const { return m_text == nullptr; }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }

private:
    static const std::string& Empty() {
        static const std::string kEmpty;
        return kEmpty;
    }

    std::shared_ptr<const std::string> m_text;
};
