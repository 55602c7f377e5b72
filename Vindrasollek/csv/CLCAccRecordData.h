#pragma once

#include <cstdint>
#include <memory>

#include "csv/CsvColumns.h"

// One stored CSV record: its trimmed column texts (Shift-JIS) and its 1-based number among the
// stored records (the row of every error entry about it). The column texts are shared, not copied,
// with the parser's own list of records.
class CLCAccRecordData {
public:
    CLCAccRecordData(CsvColumns columns, int32_t recordNumber);
    CLCAccRecordData(std::shared_ptr<const CsvColumns> columns, int32_t recordNumber);
    virtual ~CLCAccRecordData();

    CLCAccRecordData(const CLCAccRecordData&) = delete;
    CLCAccRecordData& operator=(const CLCAccRecordData&) = delete;

    // The zero-terminated text of column columnIndex (0-based), owned by the record; null when the
    // index is negative or not below the column count.
    const char* GetColumn(int32_t columnIndex) const { return m_columns->Get(columnIndex); }

    int32_t GetColumnCount() const { return m_columns->Count(); }
    int32_t GetRecordNumber() const { return m_recordNumber; }
    const CsvColumns& Columns() const { return *m_columns; }

private:
    std::shared_ptr<const CsvColumns> m_columns;  // never null
    int32_t m_recordNumber;
};
