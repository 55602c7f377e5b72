/*
 * Keeps record pointers in insertion order and reads cells by 0-based indexes, giving null rather
 * than failing for any index outside.
 */
#include "csv/CLCAccAccReport.h"

CLCAccAccReport::~CLCAccAccReport() = default;

void CLCAccAccReport::Add(CLCAccRecordData* record) { items.push_back(record); }

int32_t CLCAccAccReport::GetCount() const { return static_cast<int32_t>(items.size()); }

const char* CLCAccAccReport::GetColumnValue(int32_t recordIndex, int32_t columnIndex) const {
    const CLCAccRecordData* record = GetRecord(recordIndex);
    return record != nullptr ? record->GetColumn(columnIndex) : nullptr;
}

void CLCAccAccReport::AddRange(std::vector<CLCAccRecordData*> records) {
    // Reserves the combined size once, so the Add calls that follow grow the vector at most once.
    items.reserve(items.size() + records.size());
    for (CLCAccRecordData* record : records) Add(record);
}

const CLCAccRecordData* CLCAccAccReport::GetRecord(int32_t recordIndex) const {
    if (recordIndex < 0 || static_cast<size_t>(recordIndex) >= items.size()) return nullptr;
    return items[static_cast<size_t>(recordIndex)];
}
