#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "definition/CLCAccDataDefReportCob.h"
#include "definition/CLCAccDefinition.h"

// The loaded definitions of one balance-certificate operation: the same files, loader and loops
// as CLCAccDefinition, with the Cob node family, the balance-certificate cross-field rules and
// one document per debtor grouping code. The report nodes of the base are not used.
class CLCAccDefinitionCob : public CLCAccDefinition {
public:
    CLCAccDefinitionCob();
    ~CLCAccDefinitionCob() override;

    int CreateDefinition(const std::u16string& path, int placement, CLCAccCsvAccReport* csvReport,
                         int& columnNumOut, int withRules) override;
    void StartColumnRulesAhead(CLCAccCsvAccReport* csvReport,
                               const CSVConvRequest& request) override;
    int ValidateCsv(CLCAccCsvAccReport* csvReport, const CSVConvRequest& request) override;
    int ValidateCsvMakeData(CSVConvResult& result, CLCAccCsvAccReport* csvReport,
                            std::u16string_view softNM, std::u16string_view sakuseiNM,
                            const CSVConvRequest& request) override;
    int MakeData(CSVConvResult& result, CLCAccCsvAccReport* csvReport, std::u16string_view softNM,
                 std::u16string_view sakuseiNM, const CSVConvRequest& request) override;
    int InitializeParser() override;
    void TerminateParser() override;

    const std::vector<std::unique_ptr<CLCAccDataDefReportCob>>& ReportNodesCob() const {
        return m_reportNodesCob;
    }

private:
    std::vector<std::unique_ptr<CLCAccDataDefReportCob>> m_reportNodesCob;
};
