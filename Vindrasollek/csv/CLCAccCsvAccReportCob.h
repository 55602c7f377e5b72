#pragma once

#include <array>
#include <cstdint>

#include "csv/CLCAccCsvAccReport.h"
#include "diagnostics/CLCValidResult.h"

// Parses the CSV text of a year-end balance certificate: the grammar and record store of the
// specific-account parser with a shorter list of structural checks (certificate kind present and
// equal to the document-kind code, column count), none comparing values across records.
class CLCAccCsvAccReportCob : public CLCAccCsvAccReport {
public:
    CLCAccCsvAccReportCob();
    ~CLCAccCsvAccReportCob() override;

    int ValidateRecord(const CsvColumns& columns) override;
    int ValidateCsv() override;

private:
    static constexpr uint32_t kFirstLevel = 2;
    static constexpr uint32_t kLastLevel = 4;

    // The structural finding of each check level 2 to 4, at most one entry each.
    std::array<CLCValidResult, kLastLevel - kFirstLevel + 1> levelResults;
    // The lowest level that has failed so far; 5 while none has.
    uint32_t checkLevel = kLastLevel + 1;
};
