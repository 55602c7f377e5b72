#pragma once

#include "csv/CLCAccCsvAccReport.h"

// Parses the CSV text of a year-end balance certificate: the grammar and record store of the
// specific-account parser with a shorter list of structural checks (certificate kind present and
// equal to the document-kind code, column count), none comparing values across records.
class CLCAccCsvAccReportCob : public CLCAccCsvAccReport {
public:
    CLCAccCsvAccReportCob();
    ~CLCAccCsvAccReportCob() override;

    int ValidateRecord(const CsvColumns& columns) override;
    int ValidateCsv() override;
};
