/*
 * Checks a date given as three neighbouring cells of the current record (era year, month, day)
 * against the era windows of a shared table. _validate reads the cells through the record set,
 * skips a wholly empty date and passes their leading-number values to _validateDate. _validateDate
 * finds the window, turns the era year into a Gregorian year and compares a fixed-width day text
 * with the window's first and last days.
 */
#include "validation/rules/CLCAccValidExistDate2.h"

#include <stdexcept>
#include <string_view>

#include "common/CLCAccCommon.h"
#include "csv/CLCAccCsvAccReport.h"
#include "diagnostics/InternalError.h"
#include "diagnostics/MessageCatalog.h"
#include "validation/NumberText.h"

namespace {

// One trace name for all three failure paths of _validateDate.
constexpr const char* kValidateDate = "CLCAccValidExistDate2::_validateDate";

// A null cell reads as empty, so callers only test emptiness.
std::string_view CellOrEmpty(CLCAccCsvAccReport* report, int32_t row, int32_t column) {
    const char* cell = report->GetColumnValue(row, column);
    return cell != nullptr ? std::string_view(cell) : std::string_view();
}

// The year of a "yyyy/MM/dd" text of the era table.
int32_t YearOf(std::string_view dayText) { return numbertext::LeadingNumber(dayText.substr(0, 4)); }

}  // namespace

CLCAccValidExistDate2::CLCAccValidExistDate2(int32_t column, int32_t messageId)
    : CLCAccValidItem(column, messageId) {
    m_readsRecord = true;
}

RuleResult CLCAccValidExistDate2::_validate(std::string_view /*cell*/) {
    try {
        // Thrown so that the catch below reports it as an internal failure.
        if (m_csvReport == nullptr) throw std::logic_error("existDate2 without a record set");
        const std::string_view yearCell = CellOrEmpty(m_csvReport, GetRow(), m_column);
        const std::string_view monthCell = CellOrEmpty(m_csvReport, GetRow(), m_column + 1);
        const std::string_view dayCell = CellOrEmpty(m_csvReport, GetRow(), m_column + 2);
        // Only a wholly empty date is skipped; one filled cell makes all three be judged.
        if (yearCell.empty() && monthCell.empty() && dayCell.empty()) return kPass;
        return _validateDate(numbertext::LeadingNumber(yearCell),
                             numbertext::LeadingNumber(monthCell),
                             numbertext::LeadingNumber(dayCell));
    } catch (...) {
        internalerror::Trace("CLCAccValidExistDate2::_validate", internalerror::kUnexpected);
        return kInternalFailure;
    }
}

RuleResult CLCAccValidExistDate2::_validateDate(int32_t eraYear, int32_t month, int32_t day) {
    int32_t index = 0;
    // Row 0 of the table is never taken as a window.
    if (!CLCAccCommon::GetEraIdx2(index, eraYear, month, day) || index < 1 ||
        index >= CLCAccCommon::kEraRowCount) {
        internalerror::Trace(kValidateDate, u"");
        return MessageIdOr(kInternalFailure);
    }
    const CLCAccCommon::EraRow& window = CLCAccCommon::kEraTable[index];
    // The Gregorian year of the window's first day belongs to the window's first era year (1 for
    // the first two windows, 26 for the third).
    const int64_t year =
        static_cast<int64_t>(YearOf(window.firstGregorian)) + eraYear - window.first.year;
    // The 64-bit sum cannot overflow, and these bounds keep a four-digit year and two-digit month
    // and day. For example, a window starting in 1000 with first era year 26 makes era year 30 the
    // year 1004.
    if (year < 0 || year > 9999 || month < 0 || month > 99 || day < 0 || day > 99) {
        internalerror::Trace(kValidateDate, u"");
        return msg::HCD6051E;
    }
    // A local text ("yyyy/MM/dd" needs no allocation): the rule serves two threads at once.
    std::string dayText;
    numbertext::FormatDateText(static_cast<int32_t>(year), month, day, dayText);
    // Fixed-width texts compare in day order, and both ends of the window are inclusive.
    if (!numbertext::IsCalendarDateText(dayText) ||
        dayText < std::string_view(window.firstGregorian) ||
        dayText > std::string_view(window.lastGregorian)) {
        internalerror::Trace(kValidateDate, u"");
        return msg::HCD6051E;
    }
    return kPass;
}
