#pragma once

// A BSTR that frees itself: arguments handed to a COM call, and strings a call hands back through
// an [out] parameter, which the caller must free. Header-only, so that a host that loads the
// component at run time uses it as well as the component's own tests.

#include <string>
#include <string_view>
#include <utility>

#include "platform/Bstr.h"
#include "platform/OleText.h"

class OwnedBstr {
public:
    // A null BSTR, which every COM call reads as the empty string.
    OwnedBstr() = default;
    // A copy of the text; embedded zeros are kept.
    explicit OwnedBstr(std::u16string_view text)
        : m_text(SysAllocStringLen(AsOle(text.data()), static_cast<UINT>(text.size()))) {}
    ~OwnedBstr() { SysFreeString(m_text); }
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    OwnedBstr(OwnedBstr&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
    OwnedBstr& operator=(OwnedBstr&& other) noexcept {
        std::swap(m_text, other.m_text);
        return *this;
    }

    BSTR get() const { return m_text; }
    // Frees the string held and returns the place for an [out] parameter to fill.
    BSTR* out() {
        SysFreeString(m_text);
        m_text = nullptr;
        return &m_text;
    }
    std::u16string_view view() const {
        return m_text == nullptr ? std::u16string_view() : OleView(m_text, SysStringLen(m_text));
    }
    std::u16string str() const { return std::u16string(view()); }

private:
    BSTR m_text = nullptr;
};
