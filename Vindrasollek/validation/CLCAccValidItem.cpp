/*
 * Builds single-column rule objects from their keywords and runs them on either of two paths. The
 * argument path (Validate) runs the conditions and then the own check on one value. The record
 * path (ValidateRecordInFull, then RecordFinding) is used when the inline fast path of
 * ValidateRecord cannot handle the case. On both paths the conditions run first, in the order they
 * were added: the first condition that does not pass either propagates an internal failure or
 * makes the rule not apply. Findings go to the process-wide CLCValidResult store, and the index of
 * the record being checked is kept per thread.
 */
#include "validation/CLCAccValidItem.h"

#include <new>
#include <string>

#include "csv/CLCAccCsvAccReport.h"
#include "csv/CsvColumns.h"
#include "diagnostics/CLCValidResult.h"
#include "validation/rules/CLCAccValidCharSet.h"
#include "validation/rules/CLCAccValidContain.h"
#include "validation/rules/CLCAccValidExist.h"
#include "validation/rules/CLCAccValidExistDate.h"
#include "validation/rules/CLCAccValidExistDate2.h"
#include "validation/rules/CLCAccValidExistpath.h"
#include "validation/rules/CLCAccValidExtension.h"
#include "validation/rules/CLCAccValidFormat.h"
#include "validation/rules/CLCAccValidLength.h"
#include "validation/rules/CLCAccValidNotEqualAsNumber.h"
#include "validation/rules/CLCAccValidNotExist.h"
#include "validation/rules/CLCAccValidNotExistOrZero.h"
#include "validation/rules/CLCAccValidRange.h"
#include "validation/rules/CLCAccValidTvnstring.h"

namespace {

// Keywords are tried in this order and compared exactly, so "Exist" matches nothing. Only some
// classes take the text attributes: "length" gets value and max, "range" gets min and max, and
// "extension" gets no message id. A keyword with no match yields null, which CreateItem turns into
// an internal failure.
std::unique_ptr<CLCAccValidItem> MakeRule(std::u16string_view keyword, int32_t column,
                                          std::u16string_view value, std::u16string_view min,
                                          std::u16string_view max, int32_t messageId) {
    if (keyword == u"exist") return std::make_unique<CLCAccValidExist>(column, messageId);
    if (keyword == u"extension") return std::make_unique<CLCAccValidExtension>(column, value);
    if (keyword == u"existPath") {
        return std::make_unique<CLCAccValidExistpath>(column, messageId, value);
    }
    if (keyword == u"length") {
        return std::make_unique<CLCAccValidLength>(column, messageId, value, max);
    }
    if (keyword == u"contain") {
        return std::make_unique<CLCAccValidContain>(column, messageId, value);
    }
    if (keyword == u"charSet") {
        return std::make_unique<CLCAccValidCharSet>(column, messageId, value);
    }
    if (keyword == u"format") return std::make_unique<CLCAccValidFormat>(column, messageId, value);
    if (keyword == u"range") {
        return std::make_unique<CLCAccValidRange>(column, messageId, min, max);
    }
    if (keyword == u"tvnString") return std::make_unique<CLCAccValidTvnstring>(column, messageId);
    if (keyword == u"existDate") return std::make_unique<CLCAccValidExistDate>(column, messageId);
    if (keyword == u"existDate2") {
        return std::make_unique<CLCAccValidExistDate2>(column, messageId);
    }
    if (keyword == u"notExist") return std::make_unique<CLCAccValidNotExist>(column, messageId);
    if (keyword == u"notExistOrZero") {
        return std::make_unique<CLCAccValidNotExistOrZero>(column, messageId);
    }
    if (keyword == u"notEqualAsNumber") {
        return std::make_unique<CLCAccValidNotEqualAsNumber>(column, messageId, value);
    }
    return nullptr;
}

// The record being checked on this thread (GetRow).
thread_local int32_t t_row = 0;

}  // namespace

// Each thread starts at 0 until SetRow runs on it.
int32_t CLCAccValidItem::GetRow() { return t_row; }

void CLCAccValidItem::SetRow(int32_t recordIndex) { t_row = recordIndex; }

CLCAccValidItem::CLCAccValidItem(int32_t column, int32_t messageId)
    : m_column(column), m_messageId(messageId) {}

CLCAccValidItem::~CLCAccValidItem() = default;

// Every failure path returns null, and the caller must check for it. An allocation failure is
// recorded with the kNewFailed detail; any other exception, and an unknown keyword, are recorded
// without it.
std::unique_ptr<CLCAccValidItem> CLCAccValidItem::CreateItem(
    std::u16string_view keyword, int32_t column, std::u16string_view value, std::u16string_view min,
    std::u16string_view max, int32_t messageId) {
    constexpr const char* kFunction = "CLCAccValidItem::CreateItem";
    try {
        std::unique_ptr<CLCAccValidItem> rule =
            MakeRule(keyword, column, value, min, max, messageId);
        if (!rule) InternalFailure(kFunction);
        return rule;
    } catch (const std::bad_alloc&) {
        InternalFailure(kFunction, internalerror::kNewFailed);
    } catch (...) {
        InternalFailure(kFunction);
    }
    return nullptr;
}

// A null rule is dropped without any record.
void CLCAccValidItem::AddOuterItem(std::unique_ptr<CLCAccValidItem> rule) {
    if (rule) m_outerItems.push_back(std::move(rule));
}

// Each condition runs in argument form on the same value. Take two conditions where the first
// passes and the second returns a nonzero message id: the loop returns kPass and the own check
// never runs.
RuleResult CLCAccValidItem::Validate(std::u16string_view value, int32_t row, int32_t column) {
    constexpr const char* kFunction = "CLCAccValidItem::Validate";
    try {
        for (const auto& outer : m_outerItems) {
            const RuleResult condition = outer->ValidateOuter(value);
            if (condition == kPass) continue;
            if (condition == kInternalFailure) {
                CLCValidResult::GetInstance()->SetUnexpectedError();
                return kInternalFailure;
            }
            return kPass;  // condition not met: the rule does not apply
        }
        const RuleResult result = _validate(value);
        if (result == kPass) return kPass;
        if (result == kInternalFailure) {
            CLCValidResult::GetInstance()->SetUnexpectedError();
            return kInternalFailure;
        }
        // The row and column are stored exactly as the caller gives them, with no +1 shift. The
        // nonzero result is returned even when the store treats it as a warning, so on this path a
        // warning stops a validator's list.
        CLCValidResult::GetInstance()->AddError(result, row, column);
        return result;
    } catch (...) {
        return InternalFailure(kFunction);
    }
}

// Looks up the record once, then goes through the inline ValidateRecord, which falls back to
// ValidateRecordInFull when needed.
RuleResult CLCAccValidItem::ValidateCsv(CLCAccCsvAccReport* report, int32_t recordIndex,
                                        int32_t /*unused*/) {
    if (report == nullptr) return InternalFailure("CLCAccValidItem::ValidateCsv");
    return ValidateRecord(report, recordIndex, report->GetRecordColumns(recordIndex));
}

RuleResult CLCAccValidItem::ValidateRecordInFull(CLCAccCsvAccReport* report, int32_t recordIndex,
                                                 const CsvColumns* record) {
    try {
        if (report == nullptr) return ValidateFailed();
        // Conditions use the cell form on their own column of the same record. A condition whose
        // cell is missing yields an internal failure, not "does not apply".
        for (const auto& outer : m_outerItems) {
            const RuleResult condition = outer->ValidateOuterRecord(record);
            if (condition == kPass) continue;
            if (condition == kInternalFailure) {
                CLCValidResult::GetInstance()->SetUnexpectedError();
                return kInternalFailure;
            }
            return kPass;  // condition not met: the rule does not apply
        }
        // Set just before the own check, so that rules reading neighbouring cells through GetRow
        // see this record's index on this thread.
        SetRow(recordIndex);
        if (!HasCell(record)) return kPass;  // the record is shorter than the rule's column
        const RuleResult result = _validate(record->View(m_column));
        return result == kPass ? kPass : RecordFinding(result, recordIndex);
    } catch (...) {
        return ValidateFailed();
    }
}

// With record index 0 and m_column 2, the finding is stored at row 1, column 3. A warning code is
// still stored, but kPass is returned so that the rest of the validator's rules keep running.
RuleResult CLCAccValidItem::RecordFinding(RuleResult result, int32_t recordIndex) {
    try {
        CLCValidResult* store = CLCValidResult::GetInstance();
        if (result == kInternalFailure) {
            store->SetUnexpectedError();
            return kInternalFailure;
        }
        store->AddError(result, recordIndex + 1, m_column + 1);
        return store->IsWarningCode(result) ? kPass : result;
    } catch (...) {
        return ValidateFailed();
    }
}

// Every record-path failure is traced under the ValidateCsv name, whichever method hit it.
RuleResult CLCAccValidItem::ValidateFailed() { return InternalFailure("CLCAccValidItem::ValidateCsv"); }

RuleResult CLCAccValidItem::ConditionWithoutCell() {
    return InternalFailure("CLCAccValidItem::ValidateOuter");
}

// Returns the own check's result unrecorded; an exception becomes the internal failure.
RuleResult CLCAccValidItem::ValidateOuter(std::u16string_view value) {
    try {
        return _validate(value);
    } catch (...) {
        return InternalFailure("CLCAccValidItem::ValidateOuter");
    }
}

// A record that is not stored gives a null columns pointer, which ValidateOuterRecord reports
// through ConditionWithoutCell.
RuleResult CLCAccValidItem::ValidateOuter(CLCAccCsvAccReport* report, int32_t recordIndex,
                                          int32_t /*unused*/) {
    if (report == nullptr) return InternalFailure("CLCAccValidItem::ValidateOuter");
    return ValidateOuterRecord(report->GetRecordColumns(recordIndex));
}

// A rule used in a form it does not override returns kInternalFailure, which Validate and
// RecordFinding turn into an unexpected error in the store.
RuleResult CLCAccValidItem::_validate(std::string_view /*cell*/) { return kInternalFailure; }

RuleResult CLCAccValidItem::_validate(std::u16string_view /*value*/) { return kInternalFailure; }
