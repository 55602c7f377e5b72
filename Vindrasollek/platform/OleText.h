#pragma once

// The component keeps its text as char16_t (std::u16string); the COM surface speaks OLECHAR.
// Linux defines OLECHAR as char16_t; Windows as wchar_t, which is 16 bits wide there and holds
// the same UTF-16 units. These casts are the one place that tells the two apart: use AsU16 on
// text that comes in through a COM call and AsOle on text handed out to one.

#include <string_view>

#include "platform/WinTypes.h"

static_assert(sizeof(OLECHAR) == sizeof(char16_t));

#ifdef _WIN32

inline const char16_t* AsU16(const OLECHAR* text) {
    return reinterpret_cast<const char16_t*>(text);
}
inline char16_t* AsU16(OLECHAR* text) { return reinterpret_cast<char16_t*>(text); }
inline const OLECHAR* AsOle(const char16_t* text) { return reinterpret_cast<const OLECHAR*>(text); }
inline OLECHAR* AsOle(char16_t* text) { return reinterpret_cast<OLECHAR*>(text); }

#else

inline const char16_t* AsU16(const char16_t* text) { return text; }
inline char16_t* AsU16(char16_t* text) { return text; }
inline const char16_t* AsOle(const char16_t* text) { return text; }
inline char16_t* AsOle(char16_t* text) { return text; }

#endif

// The units of a counted OLE string (a BSTR with its length) as a view.
inline std::u16string_view OleView(const OLECHAR* text, size_t length) {
    return {AsU16(text), length};
}
