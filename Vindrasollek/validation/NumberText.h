#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Number and date conversions shared by the rules and the cross-field checks.
namespace numbertext {

// Integer conversion of a cell or argument text: exactly an optional sign ("+" or "-") followed
// by one or more decimal digits, within the signed 64-bit range. Anything else (blanks, fractions,
// separators, an empty text, a value out of range) fails and leaves `value` unchanged.
bool ToInt64(std::string_view text, int64_t& value);
bool ToInt64(std::u16string_view text, int64_t& value);

// Leading-number value, read as the shell's decimal text-to-integer function reads it: optional
// leading blanks (space, tab, CR, LF, VT, FF), an optional sign, then the digits up to the first
// other character; 0 when no digit follows. The value wraps around modulo 2^32 like the 32-bit
// accumulator it imitates.
int32_t LeadingNumber(std::string_view text);
int32_t LeadingNumber(std::u16string_view text);

// Appends the value as printf's "%0<width>d" writes it (sign first, then zeros up to the width).
void AppendZeroPadded(int64_t value, int width, std::string& out);

// Writes year, month and day as "%04d/%02d/%02d" into `out` (replacing its content).
void FormatDateText(int32_t year, int32_t month, int32_t day, std::string& out);

// Calendar check of a text made with "%04d/%02d/%02d": true when it is exactly ten characters
// "YYYY/MM/DD" naming a day that exists in the Gregorian calendar, years 100 to 9999 (the span of
// the platform's date type).
bool IsCalendarDateText(std::string_view text);

// The same check on the numbers themselves.
bool IsCalendarDate(int32_t year, int32_t month, int32_t day);

}  // namespace numbertext
