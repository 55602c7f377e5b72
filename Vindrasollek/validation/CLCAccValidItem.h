#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "csv/CsvColumns.h"
#include "validation/RuleResult.h"

class CLCAccCsvAccReport;

// Abstract base of the single-column rules. It carries the rule's column, its condition rules
// (the `outer` elements of a definition) and the logic that runs the conditions, calls the
// rule's own check (`_validate`) and reports a finding to the process-wide error store.
//
// Two check forms exist: the cell form receives the narrow (CP932) text of a CSV cell, the
// argument form the wide text of a call argument. A rule class implements the forms it supports;
// the base versions return the internal failure.
class CLCAccValidItem {
public:
    CLCAccValidItem(int32_t column, int32_t messageId);
    virtual ~CLCAccValidItem();

    CLCAccValidItem(const CLCAccValidItem&) = delete;
    CLCAccValidItem& operator=(const CLCAccValidItem&) = delete;

    // Builds the rule class of a keyword ("exist", "extension", "existPath", "length", "contain",
    // "charSet", "format", "range", "tvnString", "existDate", "existDate2", "notExist",
    // "notExistOrZero", "notEqualAsNumber"; compared exactly). `column` is 0-based (-1 for
    // argument rules), `messageId` an already resolved message id (0 = none). An unknown keyword
    // or a failed allocation records HCD6000E, writes a trace entry and returns null.
    static std::unique_ptr<CLCAccValidItem> CreateItem(std::u16string_view keyword, int32_t column,
                                                       std::u16string_view value,
                                                       std::u16string_view min,
                                                       std::u16string_view max, int32_t messageId);

    // Appends a condition rule; the rule applies only when every condition passes.
    void AddOuterItem(std::unique_ptr<CLCAccValidItem> rule);

    // Checks a call argument: conditions on the same value, then the rule's own check. A finding
    // is recorded at (row, column) as given. Returns the rule result.
    RuleResult Validate(std::u16string_view value, int32_t row, int32_t column);

    // Checks the rule's cell of one record (0-based index). A finding is recorded 1-based at
    // (record index + 1, column + 1). A warning is recorded and 0 returned. The third argument
    // exists for the callers' convenience and is not read.
    RuleResult ValidateCsv(CLCAccCsvAccReport* report, int32_t recordIndex, int32_t unused = -1);
    // The same with the record's columns already taken from the report (GetRecordColumns; null
    // when the record is not stored).
    // The common case (no conditions, the cell present) runs inline: a definition's validators
    // call this once per rule and cell, millions of times in a large file.
    RuleResult ValidateRecord(CLCAccCsvAccReport* report, int32_t recordIndex,
                              const CsvColumns* record) {
        if (report == nullptr || m_readsRecord || !m_outerItems.empty() || !HasCell(record)) {
            return ValidateRecordInFull(report, recordIndex, record);
        }
        RuleResult result;
        try {
            result = _validate(record->View(m_column));
        } catch (...) {
            return ValidateFailed();
        }
        return result == kPass ? kPass : RecordFinding(result, recordIndex);
    }

    // The rule's own check when it serves as a condition: argument form on the value, cell form on
    // the rule's own column of the record. Nothing is recorded.
    RuleResult ValidateOuter(std::u16string_view value);
    RuleResult ValidateOuter(CLCAccCsvAccReport* report, int32_t recordIndex, int32_t unused = -1);
    RuleResult ValidateOuterRecord(const CsvColumns* record) {
        if (!HasCell(record)) return ConditionWithoutCell();
        try {
            return _validate(record->View(m_column));
        } catch (...) {
            return ConditionWithoutCell();
        }
    }

    // The rule's own check: cell form (CP932 bytes) and argument form (UTF-16).
    virtual RuleResult _validate(std::string_view cell);
    virtual RuleResult _validate(std::u16string_view value);

    // False for rules that read neighbouring cells of their record (the date rules): they cannot
    // serve as conditions.
    virtual bool CanServeAsCondition() const { return true; }

    int32_t GetColumn() const { return m_column; }
    int32_t GetMessageId() const { return m_messageId; }
    // The 0-based index of the record being checked on the calling thread, set before the own
    // check of a rule that reads its record (m_readsRecord). Per thread: the rules of one
    // definition check different records on two threads at once.
    static int32_t GetRow();
    static void SetRow(int32_t recordIndex);
    CLCAccCsvAccReport* GetCsvReport() const { return m_csvReport; }
    void SetCsvReport(CLCAccCsvAccReport* report) { m_csvReport = report; }
    const std::vector<std::unique_ptr<CLCAccValidItem>>& GetOuterItems() const {
        return m_outerItems;
    }

protected:
    // Whether the record holds the rule's column.
    bool HasCell(const CsvColumns* record) const {
        return record != nullptr && m_column >= 0 && m_column < record->Count();
    }
    // ValidateRecord's paths out of the common case: conditions to run, a missing report or
    // cell; a nonzero result of the own check to record; an exception of the own check.
    RuleResult ValidateRecordInFull(CLCAccCsvAccReport* report, int32_t recordIndex,
                                    const CsvColumns* record);
    RuleResult RecordFinding(RuleResult result, int32_t recordIndex);
    static RuleResult ValidateFailed();
    // A condition's cell is missing, or its check threw: the internal failure.
    static RuleResult ConditionWithoutCell();

    // The message id when one is set, else the class's fallback (a default id, or
    // kInternalFailure).
    RuleResult MessageIdOr(RuleResult fallback) const {
        return m_messageId != 0 ? m_messageId : fallback;
    }

    // 0-based CSV column the rule checks; -1 for argument rules.
    int32_t m_column;
    // Set by the rules whose own check reads further cells of the record (through m_csvReport
    // and GetRow) instead of its cell alone.
    bool m_readsRecord = false;
    std::vector<std::unique_ptr<CLCAccValidItem>> m_outerItems;
    // Not owned; set for main rules of a definition, null for argument and condition rules.
    CLCAccCsvAccReport* m_csvReport = nullptr;
    // Message id reported on failure; 0 means none (each class decides what that implies).
    int32_t m_messageId;
};
