#pragma once

#include <cstdint>
#include <vector>

#include "csv/CLCAccRecordData.h"

// The record view that the template and document writers iterate over: the stored records in
// order (not owned; the parser owns them) and the flag that marks records handed over in memory by
// the host screen, which changes how era, year and kana values are made.
class CLCAccAccReport {
public:
    CLCAccAccReport() = default;
    virtual ~CLCAccAccReport();

    CLCAccAccReport(const CLCAccAccReport&) = delete;
    CLCAccAccReport& operator=(const CLCAccAccReport&) = delete;

    // Appends one record pointer.
    virtual void Add(CLCAccRecordData* record);
    // The number of records.
    virtual int32_t GetCount() const;
    // The GetColumn text of column columnIndex of record recordIndex (both 0-based); null when
    // either index lies outside.
    virtual const char* GetColumnValue(int32_t recordIndex, int32_t columnIndex) const;
    // Adds every pointer of the list, in order.
    virtual void AddRange(std::vector<CLCAccRecordData*> records);

    bool IsScreenData() const { return screenData; }
    void SetScreenData(bool value) { screenData = value; }

    // The record at recordIndex (0-based); null when outside.
    const CLCAccRecordData* GetRecord(int32_t recordIndex) const;

protected:
    std::vector<CLCAccRecordData*> items;  // not owned
    bool screenData = false;
};
