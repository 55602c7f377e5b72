#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "csv/CLCAccCsvFile.h"
#include "csv/CLCAccGeneric.h"
#include "csv/CLCAccRecordData.h"
#include "diagnostics/CLCValidResult.h"

// Parses the CSV text of a specific-account report, checks the structure of every record while
// parsing, and keeps the records for validation and document making.
//
// Grammar (Shift-JIS, byte by byte; a zero byte ends the data): "," ends a field; CR, LF and CR LF
// end a record (LF CR is two line ends); a double quote opens a quoted section only as the first
// byte of a field, inside which "" is one quote and commas and line ends are data; after the
// closing quote the field goes on unquoted. Every field is trimmed (half-width and ideographic
// spaces, TAB, CR, LF, FF, VT). Lines of one column are not stored and take no record number.
//
// The structural checks have levels; each level keeps at most one finding, and a file yields only
// the finding of the lowest level reached (ValidateCsv).
class CLCAccCsvAccReport : public CLCAccCsvFile {
public:
    // Parsing stops with HCD6019E at a non-empty line after this many stored records.
    static constexpr int32_t kMaxRecords = 10000;

    CLCAccCsvAccReport();
    ~CLCAccCsvAccReport() override;

    int Parse(const char* data, const CSVConvRequest* request, bool firstRowOnly) override;
    int ValidateRecord(const CsvColumns& columns) override;
    int ValidateCsv() override;
    int CopyRecords() override;
    CLCAccGeneric* GetAccReport() override;
    const char* GetColumnValue(int32_t recordIndex, int32_t columnIndex) override;

    // The number of columns of the first line read in first-row-only mode.
    int32_t GetFirstRowColumnNum() const;
    // The text of a stored cell (both 0-based); null outside the stored records.
    const char* GetCellValue(int32_t row, int32_t column) const;
    // The same cell as a view with its length; false (and the view untouched) where GetCellValue
    // gives null.
    bool GetCellText(int32_t row, int32_t column, std::string_view& text) const;
    // The columns of a stored record (0-based); null outside the stored records. Checks that read
    // several cells of one record take the record once.
    const CsvColumns* GetRecordColumns(int32_t row) const {
        if (!Readable(row)) return nullptr;
        return records[static_cast<size_t>(row)].get();
    }
    // The number of stored records.
    int32_t GetRecordNum() const;

    // Lets other threads read the stored records while the next Parse still stores more (the
    // column rules run ahead on a second core): room for the most records is made at once, so
    // that no stored record moves, and `stored` is called on the parsing thread with the new
    // count after each record is stored. The records below that count can then be read with
    // GetRecordColumns, GetColumnValue, GetCellValue and GetCellText on any thread. The call ends
    // with that Parse.
    void ShareRecordsWhileParsing(std::function<void(int32_t stored)> stored);

    // Closes the field being built: appends it, trimmed, to the record's columns and, at the end of
    // a record, checks the record and stores it (two columns or more). 1 go on, 0 stop parsing.
    int ColumnTerm(std::string_view field, CsvColumns& columns, bool endOfRecord);

protected:
    // What the structural checks of a document kind look for besides the column count: the
    // findings of an empty and of another certificate kind in column 1, and the 1-based columns
    // whose value must be the same in every record (levels 5 on, in this order; at most five).
    struct StructureChecks {
        int32_t noKindMessage;
        int32_t otherKindMessage;
        std::span<const int32_t> sameValueColumns;
    };
    // ValidateRecord of both kinds: an empty line is passed over (1); a record past the record
    // limit stops parsing (0, HCD6019E recorded, traced under functionName); otherwise the
    // record's structural finding, if any, is kept at its level (1).
    int CheckStructure(const CsvColumns& columns, const StructureChecks& checks,
                       const char* functionName);
    // ValidateCsv of both kinds: the finding of the lowest level reached goes to the error store
    // (0); 1 when there is none.
    int ReportStructuralFinding(const char* functionName);

    // One object per stored record, owned; same order and count as records.
    std::vector<std::unique_ptr<CLCAccRecordData>> recordData;
    // The record view, filled by CopyRecords.
    CLCAccGeneric accReport;

private:
    // The steps of ColumnTerm for a record built in a file's own buffer: one column, and the last
    // column of a record. 1 go on, 0 stop parsing.
    int ColumnInPlace(std::string_view field, CsvColumns& columns);
    int RecordInPlace(std::string_view field, CsvColumns& columns);
    // The end of a record: checks it and stores it (two columns or more). 1 go on, 0 stop.
    int EndRecord(CsvColumns& columns);
    // Whether the record (0-based) is stored and may be read (see ShareRecordsWhileParsing).
    bool Readable(int32_t row) const {
        return row >= 0 && row < m_readableRecords.load(std::memory_order_acquire);
    }

    // The records other threads may read: the stored ones, published after each is stored.
    std::atomic<int32_t> m_readableRecords{0};
    std::function<void(int32_t)> m_recordStored;  // see ShareRecordsWhileParsing

    // While Parse reads a file's own buffer: where the next stored record's texts go. Null
    // otherwise.
    char* placeAt = nullptr;
    // While Parse reads a file's own buffer: where the next stored record's column offsets go,
    // when the buffer keeps room for them (fileStarts). Null otherwise.
    uint32_t* startsAt = nullptr;
    // The first byte not yet read when the last record ended.
    const char* placeLimit = nullptr;

    static constexpr uint32_t kFirstLevel = 2;
    static constexpr uint32_t kLastLevel = 9;
    static constexpr uint32_t kFirstSameValueLevel = 5;

    // The structural finding of each check level 2 to 9, at most one entry each.
    std::array<CLCValidResult, kLastLevel - kFirstLevel + 1> levelResults;
    // The value remembered for the column checked at levels 5 to 9; empty until a non-empty value
    // is seen.
    std::array<std::string, kLastLevel - kFirstSameValueLevel + 1> sameValues;
    // The lowest level that has failed so far; 10 while none has.
    uint32_t checkLevel = kLastLevel + 1;
};
