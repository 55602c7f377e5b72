#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/DocumentKind.h"
#include "common/StepResult.h"
#include "csv/CsvDataText.h"

class CLCAccCsvAccReport;
class CLCAccDefinition;
class CLCXDom;
class CSVConvResult;
class DocumentChecks;
class FileBatch;
struct CSVConvRequest;

// Drives one operation of the service from its worker: takes over and checks the call arguments,
// finds the form id and version and names the two definition files, loads the CSV with the
// validation definition, and then validates (checks) or loads the template, generates the
// documents and writes the output files (conversions). One manager per operation; it owns the
// CSV report parser and the definition object it creates.
//
// Every step returns a StepResult: kStepSucceeded (1) or kStepFailed (0); a failure has recorded
// its entries in the error store (CLCValidResult) before it returns. The request is always the last
// argument. Text arguments are const char16_t* because a null argument differs from an empty one.
class CLCAccDataManager {
public:
    CLCAccDataManager();
    virtual ~CLCAccDataManager();
    CLCAccDataManager(const CLCAccDataManager&) = delete;
    CLCAccDataManager& operator=(const CLCAccDataManager&) = delete;

    // Set by the worker body before the first step.
    void SetDocumentKind(DocumentKind kind) { m_documentKind = kind; }
    DocumentKind GetDocumentKind() const { return m_documentKind; }

    // --- Check pipeline ---

    // First step of a file check (mode 1) and, through InitForMake, of a file conversion (mode 2).
    [[nodiscard]] StepResult InitForCheck(const char16_t* csvPath, const char16_t* type,
                                          const char16_t* version, const char16_t* propertyFolder,
                                          int32_t mode, const CSVConvRequest& request);
    // The part of the above that does not concern the CSV path; in-memory conversions call it
    // directly.
    [[nodiscard]] StepResult InitForCheck(const char16_t* type, const char16_t* version,
                                          const char16_t* propertyFolder, int32_t mode,
                                          const CSVConvRequest& request);
    // Column count of the CSV's first record (SpecificAccount only).
    [[nodiscard]] StepResult GetColumnNumInFirstRow(int32_t& count, const CSVConvRequest& request);
    // Reads reportVR and reportId of the validation definition.
    [[nodiscard]] StepResult GetReportVR(std::u16string& definitionVersion, std::u16string& formId,
                                         const CSVConvRequest& request);
    // Creates the parser and the definition, loads the validation definition (file operations)
    // and reads the CSV.
    [[nodiscard]] StepResult LoadCsvWithVldDefinition(const CSVConvRequest& request);
    // Validates the loaded CSV.
    [[nodiscard]] StepResult ValidateCsv(const CSVConvRequest& request);

    // --- Make pipeline ---

    // First step of a file conversion.
    [[nodiscard]] StepResult InitForMake(const char16_t* csvPath, const char16_t* type,
                                         const char16_t* version, const char16_t* propertyFolder,
                                         const char16_t* softwareName, const char16_t* creatorName,
                                         const char16_t* outputFolder,
                                         const CSVConvRequest& request);
    // First step of an in-memory conversion: csvData, the CSV text made from the host's data,
    // becomes the manager's CSV text. Data of a type that cannot be used is an internal error,
    // data larger than a CSV file may be gives HCD6063E.
    [[nodiscard]] StepResult InitForMake(CsvDataText csvData, const char16_t* type,
                                         const char16_t* version, const char16_t* propertyFolder,
                                         const char16_t* softwareName, const char16_t* creatorName,
                                         const CSVConvRequest& request);
    // Loads the template definition into the definition object.
    [[nodiscard]] StepResult LoadTplDefinition(const CSVConvRequest& request);
    // File conversions: validates the CSV and generates the documents into result. Both
    // generations attach the final step's checks to request while the documents are made.
    [[nodiscard]] StepResult ValidateCsvMakeData(CSVConvResult& result, CSVConvRequest& request);
    // In-memory conversions: generates the documents into result without validation.
    [[nodiscard]] StepResult MakeData(CSVConvResult& result, CSVConvRequest& request);
    // Checks size and well-formedness of every document; with an output folder, checks that
    // every document gets a file of its own, writes the XML files and the result list and
    // records them in result's files written. The files the XML files replaced are kept aside
    // until the worker decides with KeepFiles or DeleteFiles; a failure puts them back at once.
    [[nodiscard]] StepResult MakeDataFinalize(CSVConvResult& result, CSVConvRequest& request);
    // Writes one XML file: declaration followed by the document's text (UTF-8, as documents are
    // held), without byte-order mark.
    [[nodiscard]] StepResult OutputFileConvData(std::u16string_view filePath,
                                                std::string_view text);
    // The conversion was cancelled: puts back the files its XML files replaced and deletes every
    // other file it wrote (result's files written), ignoring failures, so that the output folder
    // holds what it held before. Always succeeds.
    StepResult DeleteFiles(CSVConvResult& result);
    // The conversion was not cancelled: the files it wrote stand, and the files they replaced
    // are removed. Always succeeds.
    StepResult KeepFiles();

private:
    // The phases of InitForCheck. The first record's column count names a specific-account form
    // (else HCD6150E); it is kept for FindFormId.
    [[nodiscard]] StepResult CheckFirstRowColumns(const CSVConvRequest& request);
    // The type argument names a form of the document kind (with the column count); sets m_formId.
    [[nodiscard]] StepResult FindFormId();
    // The definition files exist and the validation definition is of the form and version asked
    // for; a conversion (mode 2) needs the template definition too.
    [[nodiscard]] StepResult CheckDefinitionFiles(int32_t mode, const CSVConvRequest& request);
    // The software name and the creator name (when one is given) of a conversion pass their
    // rules.
    [[nodiscard]] StepResult CheckNames();
    // The second phase of MakeDataFinalize, with an output folder: names the files (one per
    // document, refusing two documents of one name), writes them as one batch and then the result
    // list.
    [[nodiscard]] StepResult WriteFiles(CSVConvResult& result, CSVConvRequest& request,
                                        DocumentChecks& checks);
    // Starts the checks of the final step on the documents request's conversion is about to
    // make: attached to the request, each is checked as soon as it is complete, while the others
    // are being made.
    void WatchDocuments(CSVConvRequest& request);

    std::unique_ptr<CLCAccCsvAccReport> m_report;    // CLCAccCsvAccReportCob for certificates
    std::unique_ptr<CLCAccDefinition> m_definition;  // CLCAccDefinitionCob for certificates
    // The version lookup's parse of the validation definition, kept for the validation load
    // so that the file is read and parsed once; released by LoadCsvWithVldDefinition.
    std::unique_ptr<CLCXDom> m_parsedValidationDefinition;
    std::u16string m_csvPath;
    std::u16string m_type;
    std::u16string m_version;
    std::u16string m_propertyFolder;
    std::u16string m_softwareName;
    std::u16string m_creatorName;
    std::u16string m_outputFolder;
    std::u16string m_validationDefinitionPath;
    std::u16string m_templateDefinitionPath;
    std::u16string m_formId;             // "TEG203", "TEG204" or "TEG900"
    std::u16string m_definitionVersion;  // reportVR of the validation definition
    DocumentKind m_documentKind = SpecificAccount;
    std::string m_csvText;  // in-memory CSV lines, ANSI code page, until the parser takes them
    int32_t m_firstRowColumnCount = 0;  // SpecificAccount only
    // Attached to the conversion's result from generation until the final step takes it over.
    std::unique_ptr<DocumentChecks> m_checks;
    // The XML files of the final step, with the files they replaced, until the worker decides.
    std::unique_ptr<FileBatch> m_files;
};
