#include "pipeline/CLCAccDataManager.h"

#include <filesystem>
#include <system_error>

#include "csv/CLCAccCsvAccReport.h"
#include "definition/CLCAccDefinition.h"
#include "diagnostics/CLCDebugDump.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/CSVConvResult.h"
#include "platform/CodePage.h"
#include "service/CSVConvRequest.h"

// The bodies of the steps below are filled in by the pipeline work. Until then every step
// records an unexpected error (HCD6000E) and fails, so that an operation ends with E_FAIL and
// the detail text 00000-000-HCD6000E.
namespace {

int NotYetAvailable(const char* functionName) {
    CLCValidResult::GetInstance()->SetUnexpectedError();
    CLCDebugDump::WriteTrace(__FILE__, __LINE__, functionName, u"想定しないエラーが発生しました。");
    return 0;
}

}  // namespace

CLCAccDataManager::CLCAccDataManager() = default;

CLCAccDataManager::~CLCAccDataManager() = default;

int CLCAccDataManager::InitForCheck(const char16_t* /*csvPath*/, const char16_t* /*type*/,
                                    const char16_t* /*version*/, const char16_t* /*propertyFolder*/,
                                    int32_t /*mode*/, const CSVConvRequest& /*request*/) {
    // Filled in by the pipeline work.
    return NotYetAvailable("CLCAccDataManager::InitForCheck");
}

int CLCAccDataManager::InitForCheck(const char16_t* /*type*/, const char16_t* /*version*/,
                                    const char16_t* /*propertyFolder*/, int32_t /*mode*/,
                                    const CSVConvRequest& /*request*/) {
    // Filled in by the pipeline work.
    return NotYetAvailable("CLCAccDataManager::InitForCheck");
}

int CLCAccDataManager::GetColumnNumInFirstRow(int32_t& count, const CSVConvRequest& /*request*/) {
    // Filled in by the pipeline work.
    count = 0;
    return NotYetAvailable("CLCAccDataManager::GetColumnNumInFirstRow");
}

int CLCAccDataManager::GetReportVR(std::u16string& /*definitionVersion*/,
                                   std::u16string& /*formId*/) {
    // Filled in by the pipeline work.
    return NotYetAvailable("CLCAccDataManager::GetReportVR");
}

int CLCAccDataManager::LoadCsvWithVldDefinition(const CSVConvRequest& /*request*/) {
    // Filled in by the pipeline work.
    return NotYetAvailable("CLCAccDataManager::LoadCsvWithVldDefinition");
}

int CLCAccDataManager::ValidateCsv(const CSVConvRequest& /*request*/) {
    // Filled in by the pipeline work.
    return NotYetAvailable("CLCAccDataManager::ValidateCsv");
}

int CLCAccDataManager::InitForMake(const char16_t* /*csvPath*/, const char16_t* /*type*/,
                                   const char16_t* /*version*/, const char16_t* /*propertyFolder*/,
                                   const char16_t* /*softwareName*/,
                                   const char16_t* /*creatorName*/,
                                   const char16_t* /*outputFolder*/,
                                   const CSVConvRequest& /*request*/) {
    // Filled in by the pipeline work.
    return NotYetAvailable("CLCAccDataManager::InitForMake");
}

int CLCAccDataManager::InitForMake(const VARIANT& /*csvData*/, const char16_t* /*type*/,
                                   const char16_t* /*version*/, const char16_t* /*propertyFolder*/,
                                   const char16_t* /*softwareName*/,
                                   const char16_t* /*creatorName*/,
                                   const CSVConvRequest& /*request*/) {
    // Filled in by the pipeline work.
    return NotYetAvailable("CLCAccDataManager::InitForMake");
}

int CLCAccDataManager::LoadTplDefinition(const CSVConvRequest& /*request*/) {
    // Filled in by the pipeline work.
    return NotYetAvailable("CLCAccDataManager::LoadTplDefinition");
}

int CLCAccDataManager::ValidateCsvMakeData(CSVConvResult& /*result*/,
                                           const CSVConvRequest& /*request*/) {
    // Filled in by the pipeline work.
    return NotYetAvailable("CLCAccDataManager::ValidateCsvMakeData");
}

int CLCAccDataManager::MakeData(CSVConvResult& /*result*/, const CSVConvRequest& /*request*/) {
    // Filled in by the pipeline work.
    return NotYetAvailable("CLCAccDataManager::MakeData");
}

int CLCAccDataManager::MakeDataFinalize(CSVConvResult& /*result*/,
                                        const CSVConvRequest& /*request*/) {
    // Filled in by the pipeline work.
    return NotYetAvailable("CLCAccDataManager::MakeDataFinalize");
}

int CLCAccDataManager::OutputFileConvData(std::u16string_view /*filePath*/,
                                          std::u16string_view /*text*/) {
    // Filled in by the pipeline work.
    return NotYetAvailable("CLCAccDataManager::OutputFileConvData");
}

int CLCAccDataManager::DeleteFiles(CSVConvResult& result) {
    // Only a conversion with an output folder writes files.
    if (m_outputFolder.empty()) return 1;
    for (const std::u16string& path : result.FilesWritten()) {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(codepage::WideToUtf8(path)), ignored);
    }
    return 1;
}
