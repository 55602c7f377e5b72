/*
 * Runs the record rules of the report, which is read by 1-based column, and gathers each finding
 * in deferredErrors under its 1-based record number. ValidateInterRecord counts the records of
 * each grouping code against a limit and compares a fixed list of columns with the first record of
 * that code. ValidateInterColumn1 checks that two era year-months are real and in order.
 * ValidateInterColumn2 and ValidateInterColumn3 check that each on/off flag agrees with the cells
 * it governs. ValidateInterColumn1 stores the record's error columns in hasError and
 * errorColumnSet, which the other two read, so it must run first for each record.
 */
#include "validation/CLCAccValidInterrelatedCob.h"

#include "csv/CLCAccCsvAccReport.h"
#include "diagnostics/MessageCatalog.h"
#include "validation/NumberText.h"

namespace {

constexpr int32_t kGroupingCodeColumn = 2;
// Columns that must hold the same text in every record of one grouping code.
constexpr int32_t kGroupConstantColumns[] = {3, 4, 40, 41, 42, 43, 44, 45, 46, 47, 48};

constexpr int32_t kFromEraColumn = 12;  // then era year 13, month 14
constexpr int32_t kToEraColumn = 15;    // then era year 16, month 17
constexpr int32_t kJointDebtorFlagColumn = 21;
constexpr int32_t kPrepaidRentFlagColumn = 30;
constexpr int32_t kPrepaidRentAmountColumn = 31;

// Real era year-months as era code x 10000 + era year x 100 + month (4 平成, 5 令和).
struct YearMonthSpan {
    int64_t lower;
    int64_t upper;
};
// The bounds are inclusive, so a value must fall in one span. For example, 平成 31 May gives 43105
// and 令和 1 April gives 50104, and both fall between spans and yield 0.
constexpr YearMonthSpan kYearMonthSpans[] = {
    {40101, 43012},  // 平成 1 January to 平成 30 December
    {43101, 43104},  // 平成 31 January to 平成 31 April
    {50105, 50112},  // 令和 1 May to 令和 1 December
    {50201, 59912},  // 令和 2 January to 令和 99 December
};

// The cell text of a 1-based column of a record; empty when the record or column is missing.
std::string_view Cell(CLCAccCsvAccReport* report, int32_t recordIndex, int32_t column) {
    // GetColumnValue takes a 0-based column, so the 1-based column is shifted down by one. A null
    // result reads as empty text.
    const char* text = report->GetColumnValue(recordIndex, column - 1);
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// era x 10000 + year x 100 + month from the three cells starting at firstColumn, each read as a
// C-style decimal (an empty or non-numeric text is 0); 0 when it is not a real era year-month.
int64_t YearMonthOrZero(CLCAccCsvAccReport* report, int32_t recordIndex, int32_t firstColumn) {
    const int64_t era = numbertext::LeadingNumber(Cell(report, recordIndex, firstColumn));
    const int64_t year = numbertext::LeadingNumber(Cell(report, recordIndex, firstColumn + 1));
    const int64_t month = numbertext::LeadingNumber(Cell(report, recordIndex, firstColumn + 2));
    // Era 5, year 3, month 7 gives 50307, which lies within 50201..59912 and is returned
    // unchanged.
    const int64_t value = era * 10000 + year * 100 + month;
    for (const YearMonthSpan& span : kYearMonthSpans) {
        if (value >= span.lower && value <= span.upper) return value;
    }
    return 0;
}

}  // namespace

CLCAccValidInterrelatedCob::CLCAccValidInterrelatedCob() = default;

CLCAccValidInterrelatedCob::~CLCAccValidInterrelatedCob() = default;

// With limit 3, the first record of a code stores 1 and the next two raise it to 3. The fourth and
// every later record get HCD6136E at column 0, and the count stays at 3.
RuleResult CLCAccValidInterrelatedCob::ValidateInterRecord(CLCAccCsvAccReport* report,
                                                           int32_t recordIndex, int32_t limit) {
    constexpr const char* kFunction = "CLCAccValidInterrelatedCob::ValidateInterRecord";
    try {
        if (report == nullptr) return InternalFailure(kFunction);
        const int32_t recordNumber = recordIndex + 1;
        RuleResult result = kPass;

        const std::string code(Cell(report, recordIndex, kGroupingCodeColumn));
        // A record with no grouping code is neither counted nor compared.
        if (code.empty()) return kPass;

        const auto counted = groupCounts.find(code);
        if (counted == groupCounts.end()) {
            groupCounts.emplace(code, 1);
        } else if (counted->second < limit) {
            ++counted->second;
        } else {
            deferredErrors.AddError(msg::HCD6136E, recordNumber, 0);
            result = msg::HCD6136E;
        }

        const auto stored = groupValues.find(code);
        // The first record of a code stores its texts as the reference and is not compared. Its
        // result is only the outcome of the count.
        if (stored == groupValues.end()) {
            std::vector<std::string> texts;
            texts.reserve(std::size(kGroupConstantColumns));
            for (const int32_t column : kGroupConstantColumns) {
                texts.emplace_back(Cell(report, recordIndex, column));
            }
            groupValues.emplace(code, std::move(texts));
            return result;
        }
        const std::vector<std::string>& first = stored->second;
        for (size_t i = 0; i < std::size(kGroupConstantColumns); ++i) {
            const int32_t column = kGroupConstantColumns[i];
            // If the stored list is shorter than the column list, the missing entries compare as
            // empty text.
            const std::string_view firstText =
                i < first.size() ? std::string_view(first[i]) : std::string_view();
            // The texts must match exactly. Each differing column gets its own finding, and
            // HCD6137E replaces an HCD6136E already in result.
            if (firstText != Cell(report, recordIndex, column)) {
                deferredErrors.AddError(msg::HCD6137E, recordNumber, column);
                result = msg::HCD6137E;
            }
        }
        return result;
    } catch (...) {
        return InternalFailure(kFunction);
    }
}

RuleResult CLCAccValidInterrelatedCob::ValidateInterColumn1(CLCAccCsvAccReport* report,
                                                            int32_t recordIndex) {
    constexpr const char* kFunction = "CLCAccValidInterrelatedCob::ValidateInterColumn1";
    try {
        if (report == nullptr) return InternalFailure(kFunction);
        const int32_t recordNumber = recordIndex + 1;

        // The columns AppendErrorColumns would list, as a set: no text to write and parse back.
        hasError = errorColumnSet.AssignRow(*CLCValidResult::GetInstance(), recordNumber, false,
                                            errorColumnList)
                       ? 1
                       : 0;

        bool spanFailed = false;
        int64_t from = 0;
        // A year-month whose era, year or month cell already has an error is not checked and stays
        // 0, so no HCD6053E can come from it.
        if (!(hasError == 1 && AnError({12, 13, 14}))) {
            from = YearMonthOrZero(report, recordIndex, kFromEraColumn);
            if (from == 0) {
                deferredErrors.AddError(msg::HCD6052E, recordNumber, kFromEraColumn);
                spanFailed = true;
            }
        }
        int64_t to = 0;
        if (!(hasError == 1 && AnError({15, 16, 17}))) {
            to = YearMonthOrZero(report, recordIndex, kToEraColumn);
            if (to == 0) {
                deferredErrors.AddError(msg::HCD6052E, recordNumber, kToEraColumn);
                spanFailed = true;
            }
        }
        // The order is checked only when both year-months are real. A start equal to the end, such
        // as 50304 and 50304, also gets HCD6053E.
        if (from > 0 && to > 0 && from >= to) {
            deferredErrors.AddError(msg::HCD6053E, recordNumber, kFromEraColumn);
            return msg::HCD6053E;
        }
        return spanFailed ? msg::HCD6052E : kPass;
    } catch (...) {
        return InternalFailure(kFunction);
    }
}

RuleResult CLCAccValidInterrelatedCob::ValidateInterColumn2(CLCAccCsvAccReport* report,
                                                            int32_t recordIndex) {
    constexpr const char* kFunction = "CLCAccValidInterrelatedCob::ValidateInterColumn2";
    try {
        if (report == nullptr) return InternalFailure(kFunction);
        // If any cell of the flag or its amounts already has an error, the record is skipped
        // without a finding.
        if (hasError == 1 && AnError({21, 22, 23, 24, 25, 26})) return kPass;

        // Only the exact text "1" counts as on. "0", an empty cell or " 1" all count as off.
        const bool on = Cell(report, recordIndex, kJointDebtorFlagColumn) == "1";
        bool any = false;
        // Any non-empty text in columns 22 to 26 counts as present, including "0".
        for (int32_t column = 22; column <= 26; ++column) {
            if (!Cell(report, recordIndex, column).empty()) any = true;
        }
        if (on && !any) {
            deferredErrors.AddError(msg::HCD6140E, recordIndex + 1, kJointDebtorFlagColumn);
            return msg::HCD6140E;
        }
        if (!on && any) {
            deferredErrors.AddError(msg::HCD6145E, recordIndex + 1, kJointDebtorFlagColumn);
            return msg::HCD6145E;
        }
        return kPass;
    } catch (...) {
        return InternalFailure(kFunction);
    }
}

RuleResult CLCAccValidInterrelatedCob::ValidateInterColumn3(CLCAccCsvAccReport* report,
                                                            int32_t recordIndex) {
    constexpr const char* kFunction = "CLCAccValidInterrelatedCob::ValidateInterColumn3";
    try {
        if (report == nullptr) return InternalFailure(kFunction);
        if (hasError == 1 && AnError({30, 31})) return kPass;

        // The on test is the same as for column 21, and any non-empty text in column 31 counts as
        // an amount.
        const bool on = Cell(report, recordIndex, kPrepaidRentFlagColumn) == "1";
        const bool any = !Cell(report, recordIndex, kPrepaidRentAmountColumn).empty();
        if (on && !any) {
            deferredErrors.AddError(msg::HCD6142E, recordIndex + 1, kPrepaidRentFlagColumn);
            return msg::HCD6142E;
        }
        if (!on && any) {
            deferredErrors.AddError(msg::HCD6147E, recordIndex + 1, kPrepaidRentFlagColumn);
            return msg::HCD6147E;
        }
        return kPass;
    } catch (...) {
        return InternalFailure(kFunction);
    }
}

bool CLCAccValidInterrelatedCob::NoError(int32_t column) const {
    // When AssignRow found no error column, the set is not consulted.
    if (hasError == 0) return true;
    return !errorColumnSet.Contains(column);
}

bool CLCAccValidInterrelatedCob::AnError(int32_t column) const { return !NoError(column); }

bool CLCAccValidInterrelatedCob::AnError(std::initializer_list<int32_t> columns) const {
    for (const int32_t column : columns) {
        // A -1 ends the list early, so the columns after it are not checked.
        if (column == -1) break;
        if (AnError(column)) return true;
    }
    return false;
}
