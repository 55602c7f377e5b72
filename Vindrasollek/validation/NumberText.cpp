/*
 * Parses and formats the integers and dates the validation rules use, for narrow and UTF-16 texts
 * alike through one template per parser. ToInt64 is the strict whole-text conversion and
 * LeadingNumber the lenient prefix reading; FormatDateText builds "YYYY/MM/DD" with
 * AppendZeroPadded, and IsCalendarDateText reads such a text back by fixed positions and passes
 * the numbers to IsCalendarDate.
 */
#include "validation/NumberText.h"

#include <limits>

namespace numbertext {
namespace {

template <typename Char>
bool ToInt64Impl(std::basic_string_view<Char> text, int64_t& value) {
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == Char('+') || text[pos] == Char('-'))) {
        negative = text[pos] == Char('-');
        ++pos;
    }
    // A text that is empty or only a sign fails here, before either digit loop.
    if (pos == text.size()) return false;
    // Accumulate the magnitude as unsigned so that INT64_MIN is reachable without overflow.
    constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    const uint64_t limit = negative ? kMaxPositive + 1 : kMaxPositive;
    uint64_t magnitude = 0;
    if (text.size() - pos <= 18) {
        // Up to 18 digits cannot overflow: no limit test per digit.
        for (; pos < text.size(); ++pos) {
            const Char c = text[pos];
            if (c < Char('0') || c > Char('9')) return false;
            magnitude = magnitude * 10 + static_cast<uint64_t>(c - Char('0'));
        }
        // value is written only on success, so a failing call leaves the caller's value as it was.
        value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
        return true;
    }
    for (; pos < text.size(); ++pos) {
        const Char c = text[pos];
        if (c < Char('0') || c > Char('9')) return false;
        const uint64_t digit = static_cast<uint64_t>(c - Char('0'));
        // The test keeps magnitude * 10 + digit within limit without overflowing: for
        // "-9223372036854775808" the last step has magnitude 922337203685477580, which equals
        // (limit - 8) / 10, so it passes and 0 - magnitude becomes INT64_MIN; without the sign the
        // bound is 922337203685477579 and the same digits fail.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

template <typename Char>
bool IsBlank(Char c) {
    return c == Char(' ') || c == Char('\t') || c == Char('\r') || c == Char('\n') ||
           c == Char('\v') || c == Char('\f');
}

template <typename Char>
int32_t LeadingNumberImpl(std::basic_string_view<Char> text) {
    size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == Char('+') || text[pos] == Char('-'))) {
        negative = text[pos] == Char('-');
        ++pos;
    }
    // A 32-bit accumulator that wraps around, computed in unsigned arithmetic.
    uint32_t value = 0;
    // Reading stops at the first non-digit, so "12ab" gives 12, and "ab" or "-" gives 0.
    for (; pos < text.size() && text[pos] >= Char('0') && text[pos] <= Char('9'); ++pos) {
        value = value * 10u + static_cast<uint32_t>(text[pos] - Char('0'));
    }
    // The negation and the cast are modular: "4294967297" reads as 1 and "2147483648" as
    // -2147483648.
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

}  // namespace

bool ToInt64(std::string_view text, int64_t& value) { return ToInt64Impl(text, value); }

bool ToInt64(std::u16string_view text, int64_t& value) { return ToInt64Impl(text, value); }

int32_t LeadingNumber(std::string_view text) { return LeadingNumberImpl(text); }

int32_t LeadingNumber(std::u16string_view text) { return LeadingNumberImpl(text); }

void AppendZeroPadded(int64_t value, int width, std::string& out) {
    // As printf's "%0<width>d": the sign counts toward the width, zeros go after it.
    char digits[24];
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) out.push_back('-');
    // For example, -5 with width 4 has one digit and the sign, leaving two zeros: "-005"; a value
    // wider than the width gets no padding and is not cut.
    for (int pad = width - count - (value < 0 ? 1 : 0); pad > 0; --pad) out.push_back('0');
    while (count > 0) out.push_back(digits[--count]);
}

void FormatDateText(int32_t year, int32_t month, int32_t day, std::string& out) {
    out.clear();
    AppendZeroPadded(year, 4, out);
    out.push_back('/');
    AppendZeroPadded(month, 2, out);
    out.push_back('/');
    AppendZeroPadded(day, 2, out);
}

bool IsCalendarDate(int32_t year, int32_t month, int32_t day) {
    // Months outside 1-12 fail before the table is read, so kDays[month - 1] stays in range.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int32_t last = kDays[month - 1];
    // 2000 and 2024 allow 29 February; 1900 does not.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) last = 29;
    return day <= last;
}

bool IsCalendarDateText(std::string_view text) {
    // Only the exact ten-character form passes, so "2024/2/29" (nine characters) or "2024-02-29"
    // fails here.
    if (text.size() != 10 || text[4] != '/' || text[7] != '/') return false;
    auto digits = [&](size_t from, size_t count, int32_t& out) {
        out = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    // Each field must be all digits, so a sign or blank inside fails; a month or day of "00" then
    // fails in IsCalendarDate.
    if (!digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day)) return false;
    return IsCalendarDate(year, month, day);
}

}  // namespace numbertext
