#pragma once

// Text conversion between UTF-16, the ANSI code page (932, Shift-JIS as Windows maps it) and
// UTF-8. Tables are built once per process; a call allocates at most once (the result string).
//
// Code page 932: bytes 0x00-0x7F are ASCII (0x5C is the backslash U+005C, 0x7E the tilde
// U+007E), 0xA1-0xDF half-width katakana U+FF61-U+FF9F, double-byte codes (lead bytes 0x81-0x9F
// and 0xE0-0xFC) JIS X 0208 with Windows' choices, NEC row 13, the IBM extensions and their NEC
// selection, and the user-defined area 0xF040-0xF9FC as U+E000-U+E757; the single bytes 0x80,
// 0xA0, 0xFD, 0xFE, 0xFF are U+0080, U+F8F0, U+F8F1, U+F8F2, U+F8F3.
//
// Malformed input loses no following character:
// - CP932 to UTF-16: a lead byte followed by a possible trail byte (0x40-0x7E, 0x80-0xFC) that
//   has no character becomes U+30FB (KATAKANA MIDDLE DOT, as Windows does); a lead byte at the
//   end of the text, or followed by a byte that cannot be a trail byte, becomes "?" and the
//   next byte is read on its own.
// - UTF-16 to CP932: a character without a code in the code page becomes "?" (no best-fit
//   substitution); when Unicode characters share a code, the code Windows picks is written.
// - UTF-8: each malformed sequence (maximal invalid subpart) becomes U+FFFD; a lone surrogate
//   in UTF-16 becomes U+FFFD in UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace codepage {

std::u16string AnsiToWide(std::string_view cp932);
std::string WideToAnsi(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view text);

// Appending forms: the converted text is added at the end of `out`.
void AppendAnsiToWide(std::string_view cp932, std::u16string& out);
void AppendWideToAnsi(std::u16string_view text, std::string& out);
void AppendUtf8ToWide(std::string_view utf8, std::u16string& out);
void AppendWideToUtf8(std::u16string_view text, std::string& out);

// The number of UTF-16 units AppendAnsiToWide gives for the text (every character of code page
// 932, well-formed or not, is one unit), counted without converting it.
size_t WideLength(std::string_view cp932);

// Decodes the one character at p (p < end) as AppendAnsiToWide does and moves p past it. For
// checks that walk Shift-JIS text character by character without a converted copy.
char16_t DecodeNext(const unsigned char*& p, const unsigned char* end);

// True for the bytes that start a double-byte character of code page 932 (0x81-0x9F, 0xE0-0xFC).
inline bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace codepage
