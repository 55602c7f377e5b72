#include "validation/rules/CLCAccValidExistDate.h"

#include <stdexcept>

#include "csv/CLCAccCsvAccReport.h"
#include "diagnostics/InternalError.h"
#include "validation/NumberText.h"

namespace {

// One era of the table: its name (Shift-JIS, four bytes), the span the rule accepts as
// "yyyy/MM/dd" texts, and the Gregorian year of era year 0.
struct Era {
    std::string_view name;
    std::string_view firstDay;
    std::string_view lastDay;
    int32_t yearBase;
};

// Index 0 stands for an unknown era code. 明治 is accepted from its 23rd year only.
constexpr Era kEras[] = {
    {"", "", "", 0},
    {"\x96\xbe\x8e\xa1", "1890/01/01", "1912/07/29", 1867},  // 明治
    {"\x91\xe5\x90\xb3", "1912/07/30", "1926/12/24", 1911},  // 大正
    {"\x8f\xba\x98\x61", "1926/12/25", "1989/01/07", 1925},  // 昭和
    {"\x95\xbd\x90\xac", "1989/01/08", "2019/04/30", 1988},  // 平成
    {"\x97\xdf\x98\x61", "2019/05/01", "9999/99/99", 2018},  // 令和
};
constexpr int kEraCount = sizeof kEras / sizeof kEras[0];
constexpr size_t kEraNameBytes = 4;

// The era code as the CSV writes it (1 昭和, 2 大正, 3 明治, 4 平成, 5 令和) to the table index.
int EraIndexFromCode(int32_t code) {
    switch (code) {
        case 1:
            return 3;
        case 2:
            return 2;
        case 3:
            return 1;
        case 4:
            return 4;
        case 5:
            return 5;
        default:
            return 0;
    }
}

// Reads "%d" at pos (optional blanks and sign, then at least one digit). The numbers here were
// written with "%02d" from 32-bit values, so they fit.
bool ReadInt(std::string_view text, size_t& pos, int64_t& value) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const size_t digitsStart = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && value < 100000000000) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos == digitsStart) return false;
    if (negative) value = -value;
    return true;
}

// A "yyyy/MM/dd" text of the era table as the number yyyyMMdd.
int64_t DayNumber(std::string_view text) {
    int64_t value = 0;
    for (const char c : text) {
        if (c != '/') value = value * 10 + (c - '0');
    }
    return value;
}

// day (yyyyMMdd) lies within the era's span as the table gives it.
bool InSpan(const Era& era, int64_t day) {
    return day >= DayNumber(era.firstDay) && day <= DayNumber(era.lastDay);
}

const char* CellOrEmpty(CLCAccCsvAccReport* report, int32_t row, int32_t column) {
    const char* cell = report->GetColumnValue(row, column);
    return cell != nullptr ? cell : "";
}

}  // namespace

CLCAccValidExistDate::CLCAccValidExistDate(int32_t column, int32_t messageId)
    : CLCAccValidItem(column, messageId) {
    m_readsRecord = true;
}

RuleResult CLCAccValidExistDate::_validate(std::string_view /*cell*/) {
    try {
        // The same judgement as _validateDate(GetDateString()) without making the two texts: the
        // date text is the era name followed by the three numbers in "%02d", which read back as
        // the same numbers, and "yyyy/MM/dd" texts compare as the numbers yyyyMMdd do.
        if (m_csvReport == nullptr) {
            internalerror::Trace("CLCAccValidExistDate::GetDateString", internalerror::kUnexpected);
            throw std::logic_error("existDate without a record set");
        }
        const std::string_view eraCell = CellOrEmpty(m_csvReport, GetRow(), m_column);
        const std::string_view yearCell = CellOrEmpty(m_csvReport, GetRow(), m_column + 1);
        const std::string_view monthCell = CellOrEmpty(m_csvReport, GetRow(), m_column + 2);
        const std::string_view dayCell = CellOrEmpty(m_csvReport, GetRow(), m_column + 3);
        const int eraIndex = EraIndexFromCode(numbertext::LeadingNumber(eraCell));
        if (eraIndex == 0 && yearCell.empty() && monthCell.empty() && dayCell.empty()) {
            return kPass;  // an empty date text
        }
        const int64_t parts[3] = {numbertext::LeadingNumber(yearCell),
                                  numbertext::LeadingNumber(monthCell),
                                  numbertext::LeadingNumber(dayCell)};
        const Era& era = kEras[eraIndex];
        const int64_t year = era.yearBase + parts[0];
        const int64_t month = parts[1];
        const int64_t day = parts[2];
        const bool exists =
            eraIndex != 0 && parts[0] != 0 && parts[1] != 0 && parts[2] != 0 && year >= 0 &&
            year <= 9999 && month >= 0 && month <= 99 && day >= 0 && day <= 99 &&
            numbertext::IsCalendarDate(static_cast<int32_t>(year), static_cast<int32_t>(month),
                                       static_cast<int32_t>(day)) &&
            InSpan(era, year * 10000 + month * 100 + day);
        if (exists) return kPass;
        internalerror::Trace("CLCAccValidExistDate::_validateDate", u"");
        return m_messageId;
    } catch (...) {
        internalerror::Trace("CLCAccValidExistDate::_validate", internalerror::kUnexpected);
        return kInternalFailure;
    }
}

void CLCAccValidExistDate::GetDateString(std::string& out) {
    out.clear();
    try {
        if (m_csvReport == nullptr) throw std::logic_error("existDate without a record set");
        const std::string_view eraCell = CellOrEmpty(m_csvReport, GetRow(), m_column);
        const std::string_view yearCell = CellOrEmpty(m_csvReport, GetRow(), m_column + 1);
        const std::string_view monthCell = CellOrEmpty(m_csvReport, GetRow(), m_column + 2);
        const std::string_view dayCell = CellOrEmpty(m_csvReport, GetRow(), m_column + 3);
        const Era& era = kEras[EraIndexFromCode(numbertext::LeadingNumber(eraCell))];
        if (era.name.empty() && yearCell.empty() && monthCell.empty() && dayCell.empty()) return;
        out.append(era.name);
        numbertext::AppendZeroPadded(numbertext::LeadingNumber(yearCell), 2, out);
        out.push_back('/');
        numbertext::AppendZeroPadded(numbertext::LeadingNumber(monthCell), 2, out);
        out.push_back('/');
        numbertext::AppendZeroPadded(numbertext::LeadingNumber(dayCell), 2, out);
    } catch (...) {
        internalerror::Trace("CLCAccValidExistDate::GetDateString", internalerror::kUnexpected);
        throw;
    }
}

RuleResult CLCAccValidExistDate::_validateDate(std::string_view text) {
    if (text.empty()) return kPass;
    auto fail = [this]() {
        internalerror::Trace("CLCAccValidExistDate::_validateDate", u"");
        return m_messageId;
    };
    int eraIndex = 0;
    for (int i = 1; i < kEraCount; ++i) {
        if (text.find(kEras[i].name) != std::string_view::npos) {
            eraIndex = i;
            break;
        }
    }
    if (eraIndex == 0 || text.size() < kEraNameBytes) return fail();

    // Three numbers separated by "/" after the era name.
    int64_t parts[3] = {0, 0, 0};
    size_t pos = kEraNameBytes;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '/') return fail();
            ++pos;
        }
        if (!ReadInt(text, pos, parts[i]) || parts[i] == 0) return fail();
    }

    const int64_t year = kEras[eraIndex].yearBase + parts[0];
    const int64_t month = parts[1];
    const int64_t day = parts[2];
    // Anything that would not fit "%04d/%02d/%02d" in ten characters is no day of the calendar.
    if (year < 0 || year > 9999 || month < 0 || month > 99 || day < 0 || day > 99) return fail();
    std::string dayText;  // local: the rule serves two threads at once
    numbertext::FormatDateText(static_cast<int32_t>(year), static_cast<int32_t>(month),
                               static_cast<int32_t>(day), dayText);
    if (!numbertext::IsCalendarDateText(dayText)) return fail();
    if (dayText < kEras[eraIndex].firstDay || dayText > kEras[eraIndex].lastDay) return fail();
    return kPass;
}
