/*
 * Builds stored records over a shared column list, made new or taken over.
 */
#include "csv/CLCAccRecordData.h"

#include <utility>

CLCAccRecordData::CLCAccRecordData(CsvColumns columns, int32_t recordNumber)
    : m_columns(std::make_shared<const CsvColumns>(std::move(columns))),
      m_recordNumber(recordNumber) {}

// A null list is replaced by an empty one, keeping m_columns non-null for GetColumn.
CLCAccRecordData::CLCAccRecordData(std::shared_ptr<const CsvColumns> columns, int32_t recordNumber)
    : m_columns(columns ? std::move(columns) : std::make_shared<const CsvColumns>()),
      m_recordNumber(recordNumber) {}

CLCAccRecordData::~CLCAccRecordData() = default;
