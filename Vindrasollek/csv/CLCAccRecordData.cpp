#include "csv/CLCAccRecordData.h"

#include <utility>

CLCAccRecordData::CLCAccRecordData(CsvColumns columns, int32_t recordNumber)
    : columns(std::make_shared<const CsvColumns>(std::move(columns))), recordNumber(recordNumber) {}

CLCAccRecordData::CLCAccRecordData(std::shared_ptr<const CsvColumns> columns, int32_t recordNumber)
    : columns(columns ? std::move(columns) : std::make_shared<const CsvColumns>()),
      recordNumber(recordNumber) {}

CLCAccRecordData::~CLCAccRecordData() = default;
