/*
 * Checks year-end balance certificate records with the base parser's shared structure check, given
 * this form's two message codes, and has ValidateCsv report what those checks gathered while
 * parsing.
 */
#include "csv/CLCAccCsvAccReportCob.h"

#include "diagnostics/MessageCatalog.h"

CLCAccCsvAccReportCob::CLCAccCsvAccReportCob() = default;

CLCAccCsvAccReportCob::~CLCAccCsvAccReportCob() = default;

int CLCAccCsvAccReportCob::ValidateRecord(const CsvColumns& columns) {
    // No value is compared across the records of a certificate file.
    static constexpr StructureChecks kChecks{msg::HCD6133E, msg::HCD6134E, {}};
    return CheckStructure(columns, kChecks, "CLCAccCsvAccReportCob::ValidateRecord");
}

int CLCAccCsvAccReportCob::ValidateCsv() {
    return ReportStructuralFinding("CLCAccCsvAccReportCob::ValidateCsv");
}
