#include "pipeline/CLCAccDataManager.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <source_location>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/CLCAccCommon.h"
#include "common/CLCXDom.h"
#include "common/CLCXSax.h"
#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccCsvAccReportCob.h"
#include "csv/CSVConvRequest.h"
#include "definition/CLCAccDefinition.h"
#include "definition/CLCAccDefinitionCob.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/CSVConvResult.h"
#include "diagnostics/InternalError.h"
#include "diagnostics/MessageCatalog.h"
#include "pipeline/DocumentChecks.h"
#include "pipeline/FileBatch.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/OleText.h"
#include "validation/CLCAccValidator.h"
#include "validation/RuleResult.h"

namespace {

// Findings about a call argument are recorded at this row, with the argument's position as
// column.
constexpr int32_t kArgumentRow = 99999;
constexpr int32_t kColumnCsvPath = 1;
constexpr int32_t kColumnType = 2;
constexpr int32_t kColumnVersion = 3;
constexpr int32_t kColumnPropertyFolder = 4;
constexpr int32_t kColumnSoftwareName = 5;
constexpr int32_t kColumnCreatorName = 6;
constexpr int32_t kColumnOutputFolder = 7;

// The mode of InitForCheck: a check reads only the validation definition, a conversion needs
// the template definition as well.
constexpr int32_t kModeConvert = 2;

// Placements of CLCAccDefinition::CreateDefinition: flat validation tree, nested template tree.
constexpr int kPlacementValidation = 1;
constexpr int kPlacementTemplate = 2;

// Form ids and the column counts that tell the specific-account forms apart.
struct FormRow {
    DocumentKind kind;
    std::u16string_view type;
    int32_t columns;  // 0: any
    std::u16string_view formId;
};
constexpr FormRow kForms[] = {
    {SpecificAccount, u"385", 198, u"TEG203"},
    {SpecificAccount, u"385", 224, u"TEG204"},
    {CertificateOfBalance, u"001", 0, u"TEG900"},
};

CLCValidResult& Store() { return *CLCValidResult::GetInstance(); }

// What every step does with an exception that escapes its body: an internal error, and the step
// fails.
StepResult Caught(const char* functionName,
                  std::source_location where = std::source_location::current()) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        internalerror::Record(functionName, internalerror::kNewFailed, where);
    } catch (...) {
        internalerror::Record(functionName, internalerror::kUnexpected, where);
    }
    return kStepFailed;
}

std::u16string Trimmed(const char16_t* text) {
    return text == nullptr ? std::u16string() : CLCAccCommon::TrimWString(text);
}

std::filesystem::path FileSystemPath(std::u16string_view path) {
    return fsys::PathFromWide(path);
}

// Applies one built-in argument rule set to a value; the first failing rule has recorded its
// finding at row 99999 and the given column. 1 passed, 0 failed.
StepResult ApplyRuleSet(DocumentKind kind, CLCAccValidator::ArgumentRuleSet set,
                        std::u16string_view value, int32_t column) {
    CLCAccValidator validator;
    validator.SetDocumentKind(kind);
    if (validator.Initialize(set) != kStepSucceeded) return kStepFailed;
    const RuleResult result = validator.Validate(value, column);
    validator.Clear();
    return result == kPass ? kStepSucceeded : kStepFailed;
}

}  // namespace

CLCAccDataManager::CLCAccDataManager() = default;

CLCAccDataManager::~CLCAccDataManager() = default;

// ---------------------------------------------------------------------------------------------
// Check pipeline

StepResult CLCAccDataManager::InitForCheck(const char16_t* csvPath, const char16_t* type,
                                           const char16_t* version, const char16_t* propertyFolder,
                                           int32_t mode, const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::InitForCheck";
    try {
        if (csvPath != nullptr) m_csvPath = CLCAccCommon::TrimWString(csvPath);
        if (ApplyRuleSet(m_documentKind, CLCAccValidator::CsvFilePath, m_csvPath, kColumnCsvPath) !=
            kStepSucceeded) {
            return kStepFailed;
        }
        return InitForCheck(type, version, propertyFolder, mode, request);
    } catch (...) {
        return Caught(kFunction);
    }
}

StepResult CLCAccDataManager::InitForCheck(const char16_t* type, const char16_t* version,
                                           const char16_t* propertyFolder, int32_t mode,
                                           const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::InitForCheck";
    try {
        // The column count of the first record tells the specific-account forms apart; it is
        // checked before any other argument.
        if (m_documentKind == SpecificAccount && CheckFirstRowColumns(request) != kStepSucceeded) {
            return kStepFailed;
        }

        if (type != nullptr) m_type = CLCAccCommon::TrimWString(type);
        if (version != nullptr) m_version = CLCAccCommon::TrimWString(version);
        if (propertyFolder != nullptr) m_propertyFolder = CLCAccCommon::TrimWString(propertyFolder);
        if (propertyFolder == nullptr) {
            Store().AddError(msg::HCD6011E, kArgumentRow, kColumnPropertyFolder);
            return kStepFailed;
        }
        if (FindFormId() != kStepSucceeded) return kStepFailed;
        if (ApplyRuleSet(m_documentKind, CLCAccValidator::FormVersion, m_version, kColumnVersion) !=
            kStepSucceeded) {
            return kStepFailed;
        }

        // The folder is used as given: a trailing separator gives two in a row.
        const std::u16string stem = m_propertyFolder + u"/" + m_formId + u"_" + m_version;
        m_validationDefinitionPath = stem + u"_vld.xml";
        m_templateDefinitionPath = stem + u"_tpl.xml";
        std::error_code ignored;
        if (!m_propertyFolder.empty() &&
            std::filesystem::exists(FileSystemPath(m_propertyFolder), ignored) &&
            CheckDefinitionFiles(mode, request) != kStepSucceeded) {
            return kStepFailed;
        }

        // A folder that does not exist fails here.
        if (ApplyRuleSet(m_documentKind, CLCAccValidator::PropertyFolder, m_propertyFolder,
                         kColumnPropertyFolder) != kStepSucceeded) {
            return kStepFailed;
        }
        return kStepSucceeded;
    } catch (...) {
        return Caught(kFunction);
    }
}

StepResult CLCAccDataManager::CheckFirstRowColumns(const CSVConvRequest& request) {
    int32_t count = 0;
    if (GetColumnNumInFirstRow(count, request) != kStepSucceeded) return kStepFailed;
    bool known = false;
    for (const FormRow& row : kForms) {
        if (row.kind == SpecificAccount && row.columns == count) known = true;
    }
    if (!known) {
        Store().AddError(msg::HCD6150E, kArgumentRow, kColumnCsvPath);
        internalerror::Trace("CLCAccDataManager::InitForCheck",
                             u"取得したカラム数が特定口座のいずれの様式IDのカラム数とも一致しない");
        return kStepFailed;
    }
    m_firstRowColumnCount = count;
    return kStepSucceeded;
}

StepResult CLCAccDataManager::FindFormId() {
    if (ApplyRuleSet(m_documentKind, CLCAccValidator::DocumentTypeCode, m_type, kColumnType) !=
        kStepSucceeded) {
        return kStepFailed;
    }
    m_formId.clear();
    for (const FormRow& row : kForms) {
        if (row.kind != m_documentKind || row.type != m_type) continue;
        if (row.columns != 0 && row.columns != m_firstRowColumnCount) continue;
        m_formId = row.formId;
        break;
    }
    if (m_formId.empty()) {
        Store().AddError(m_documentKind == CertificateOfBalance ? msg::HCD6135E : msg::HCD6072E,
                         kArgumentRow, kColumnType);
        return kStepFailed;
    }
    return kStepSucceeded;
}

StepResult CLCAccDataManager::CheckDefinitionFiles(int32_t mode, const CSVConvRequest& request) {
    if (ApplyRuleSet(m_documentKind, CLCAccValidator::ValidationDefinitionFile,
                     m_validationDefinitionPath, kColumnVersion) != kStepSucceeded) {
        return kStepFailed;
    }
    std::u16string formIdRead;
    if (GetReportVR(m_definitionVersion, formIdRead, request) != kStepSucceeded) return kStepFailed;
    if (formIdRead != m_formId) {
        internalerror::Record("CLCAccDataManager::InitForCheck");
        return kStepFailed;
    }
    if (m_definitionVersion != m_version) {
        Store().AddError(msg::HCD6073E, kArgumentRow, kColumnVersion);
        return kStepFailed;
    }
    if (mode == kModeConvert &&
        ApplyRuleSet(m_documentKind, CLCAccValidator::TemplateDefinitionFile,
                     m_templateDefinitionPath, kColumnVersion) != kStepSucceeded) {
        return kStepFailed;
    }
    return kStepSucceeded;
}

StepResult CLCAccDataManager::GetColumnNumInFirstRow(int32_t& count,
                                                     const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::GetColumnNumInFirstRow";
    count = 0;
    try {
        // Only the specific-account report needs the count, so its parser serves.
        auto report = std::make_unique<CLCAccCsvAccReport>();
        if (request.dataMode) {
            if (report->Parse(m_csvText.c_str(), &request, true) != kStepSucceeded) {
                internalerror::Trace(kFunction,
                                     u"画面からのCSVデータ1レコード目読み込みで想定外エラー");
                return kStepFailed;
            }
        } else if (report->ReadFile(m_csvPath, u"", 0, &request, true) != kStepSucceeded) {
            internalerror::Trace(kFunction,
                                 u"ファイルからのCSVデータ1レコード目読み込みで想定外エラー");
            return kStepFailed;
        }
        count = report->GetFirstRowColumnNum();
        return kStepSucceeded;
    } catch (...) {
        return Caught(kFunction);
    }
}

StepResult CLCAccDataManager::GetReportVR(std::u16string& definitionVersion, std::u16string& formId,
                                          const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::GetReportVR";
    try {
        // Both document kinds read the version with the specific-account class.
        auto definition = std::make_unique<CLCAccDefinition>();
        definition->SetCancelFlag(request.cancelFlag);
        if (definition->InitializeParser() != kStepSucceeded) return kStepFailed;
        const StepResult read =
            definition->GetReportVR(m_validationDefinitionPath, definitionVersion, formId);
        if (read == kStepSucceeded) m_parsedValidationDefinition = definition->TakeParser();
        definition->TerminateParser();
        return read == kStepSucceeded ? kStepSucceeded : kStepFailed;
    } catch (...) {
        return Caught(kFunction);
    }
}

StepResult CLCAccDataManager::LoadCsvWithVldDefinition(const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::LoadCsvWithVldDefinition";
    try {
        // Taken over on every path, so the version lookup's document lives no longer than this.
        std::unique_ptr<CLCXDom> parsed = std::move(m_parsedValidationDefinition);
        // Rules still running on the records of a report about to be replaced stop first.
        if (m_definition) m_definition->StopColumnRulesAhead();
        if (m_documentKind == CertificateOfBalance) {
            m_report = std::make_unique<CLCAccCsvAccReportCob>();
            m_definition = std::make_unique<CLCAccDefinitionCob>();
        } else {
            m_report = std::make_unique<CLCAccCsvAccReport>();
            m_definition = std::make_unique<CLCAccDefinition>();
        }

        // In-memory data is only read: it is not validated against the definition. The parser
        // takes the text over, as it takes a file's buffer.
        if (request.dataMode) {
            return m_report->ReadDataInPlace(std::move(m_csvText), m_type, &request) ==
                           kStepSucceeded
                       ? kStepSucceeded
                       : kStepFailed;
        }

        m_definition->SetCancelFlag(request.cancelFlag);
        m_definition->UseParsedFile(std::move(parsed), m_validationDefinitionPath);
        if (m_definition->InitializeParser() != kStepSucceeded) return kStepFailed;
        int columnNum = 0;
        const StepResult loaded = m_definition->CreateDefinition(
            m_validationDefinitionPath, kPlacementValidation, m_report.get(), columnNum, 1);
        m_definition->TerminateParser();
        if (loaded != kStepSucceeded) return kStepFailed;

        if (m_documentKind == SpecificAccount && columnNum != m_firstRowColumnCount) {
            internalerror::Trace(kFunction, u"CSVファイルのカラム数と定義体定義のカラム数が不一致");
            internalerror::Record(kFunction);
            return kStepFailed;
        }

        // The column rules start on the records while the file is still parsed; the validation
        // loop takes them over.
        m_definition->StartColumnRulesAhead(m_report.get(), request);
        if (m_report->ReadFile(m_csvPath, m_type, columnNum, &request, false) != kStepSucceeded) {
            m_definition->StopColumnRulesAhead();
            return kStepFailed;
        }
        return kStepSucceeded;
    } catch (...) {
        return Caught(kFunction);
    }
}

StepResult CLCAccDataManager::ValidateCsv(const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::ValidateCsv";
    try {
        if (!m_definition || !m_report) {
            internalerror::Record(kFunction);
            return kStepFailed;
        }
        return m_definition->ValidateCsv(m_report.get(), request) == kPass ? kStepSucceeded
                                                                           : kStepFailed;
    } catch (...) {
        return Caught(kFunction);
    }
}

// ---------------------------------------------------------------------------------------------
// Make pipeline

StepResult CLCAccDataManager::InitForMake(const char16_t* csvPath, const char16_t* type,
                                          const char16_t* version, const char16_t* propertyFolder,
                                          const char16_t* softwareName, const char16_t* creatorName,
                                          const char16_t* outputFolder,
                                          const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::InitForMake";
    try {
        if (InitForCheck(csvPath, type, version, propertyFolder, kModeConvert, request) !=
            kStepSucceeded) {
            return kStepFailed;
        }
        if (softwareName != nullptr) m_softwareName = CLCAccCommon::TrimWString(softwareName);
        if (creatorName != nullptr) m_creatorName = CLCAccCommon::TrimWString(creatorName);
        if (outputFolder != nullptr) m_outputFolder = CLCAccCommon::TrimWString(outputFolder);

        if (CheckNames() != kStepSucceeded) return kStepFailed;
        // An empty output folder is accepted: the documents are then only handed to the host.
        if (!m_outputFolder.empty() &&
            ApplyRuleSet(m_documentKind, CLCAccValidator::OutputFolder, m_outputFolder,
                         kColumnOutputFolder) != kStepSucceeded) {
            return kStepFailed;
        }
        return kStepSucceeded;
    } catch (...) {
        return Caught(kFunction);
    }
}

StepResult CLCAccDataManager::InitForMake(CsvDataText csvData, const char16_t* type,
                                          const char16_t* version, const char16_t* propertyFolder,
                                          const char16_t* softwareName, const char16_t* creatorName,
                                          const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::InitForMake";
    try {
        if (!csvData.usable) {
            internalerror::Record(kFunction);
            return kStepFailed;
        }
        // In-memory data is held to the size limit of a CSV file.
        if (csvData.tooLarge) {
            Store().AddError(msg::HCD6063E, 0, 0);
            return kStepFailed;
        }
        m_csvText = std::move(csvData.text);
        // The reader takes the text up to its first zero byte: a NUL character in the data would
        // silently drop every record after it, so such data is refused whole.
        if (m_csvText.find('\0') != std::string::npos) {
            internalerror::Record(kFunction);
            return kStepFailed;
        }
        if (InitForCheck(type, version, propertyFolder, kModeConvert, request) != kStepSucceeded) {
            return kStepFailed;
        }

        m_softwareName = Trimmed(softwareName);
        m_creatorName = Trimmed(creatorName);
        if (CheckNames() != kStepSucceeded) return kStepFailed;
        return kStepSucceeded;
    } catch (...) {
        return Caught(kFunction);
    }
}

StepResult CLCAccDataManager::CheckNames() {
    if (ApplyRuleSet(m_documentKind, CLCAccValidator::SoftwareName, m_softwareName,
                     kColumnSoftwareName) != kStepSucceeded) {
        return kStepFailed;
    }
    if (!m_creatorName.empty() &&
        ApplyRuleSet(m_documentKind, CLCAccValidator::CreatorName, m_creatorName,
                     kColumnCreatorName) != kStepSucceeded) {
        return kStepFailed;
    }
    return kStepSucceeded;
}

StepResult CLCAccDataManager::LoadTplDefinition(const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::LoadTplDefinition";
    try {
        if (m_formId.empty() || !m_definition) {
            internalerror::Record(kFunction);
            return kStepFailed;
        }
        m_definition->SetCancelFlag(request.cancelFlag);
        if (m_definition->InitializeParser() != kStepSucceeded) return kStepFailed;
        int columnNum = 0;
        const StepResult loaded = m_definition->CreateDefinition(
            m_templateDefinitionPath, kPlacementTemplate, m_report.get(), columnNum, 0);
        m_definition->TerminateParser();
        return loaded == kStepSucceeded ? kStepSucceeded : kStepFailed;
    } catch (...) {
        return Caught(kFunction);
    }
}

StepResult CLCAccDataManager::ValidateCsvMakeData(CSVConvResult& result, CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::ValidateCsvMakeData";
    try {
        if (!m_definition || !m_report) {
            internalerror::Record(kFunction);
            return kStepFailed;
        }
        WatchDocuments(request);
        return m_definition->ValidateCsvMakeData(result, m_report.get(), m_softwareName,
                                                 m_creatorName, request) == kPass
                   ? kStepSucceeded
                   : kStepFailed;
    } catch (...) {
        return Caught(kFunction);
    }
}

StepResult CLCAccDataManager::MakeData(CSVConvResult& result, CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::MakeData";
    try {
        if (!m_definition || !m_report) {
            internalerror::Record(kFunction);
            return kStepFailed;
        }
        WatchDocuments(request);
        return m_definition->MakeData(result, m_report.get(), m_softwareName, m_creatorName,
                                      request) == kPass
                   ? kStepSucceeded
                   : kStepFailed;
    } catch (...) {
        return Caught(kFunction);
    }
}

namespace {

// A name as a file system that ignores case compares it (as Windows' do): the letters that the
// ANSI code page carries in both cases (Latin in half and full width, Greek, Cyrillic, the Roman
// numerals) in their capital form. Two documents whose names differ only in case would share a
// file there, so they count as one name on every system.
std::u16string FileNameIgnoringCase(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded) {
        if ((c >= u'a' && c <= u'z') || (c >= u'\uFF41' && c <= u'\uFF5A') ||
            (c >= u'\u03B1' && c <= u'\u03C9' && c != u'\u03C2') ||
            (c >= u'\u0430' && c <= u'\u044F')) {
            c = static_cast<char16_t>(c - 0x20);
        } else if (c == u'\u0451') {
            c = u'\u0401';
        } else if (c >= u'\u2170' && c <= u'\u217F') {
            c = static_cast<char16_t>(c - 0x10);
        }
    }
    return folded;
}

// The file name of every document, in production order. Fails before anything is written when a
// line names no usable file (an internal error) or when two documents would share a file: their
// names are made from data (grouping codes such as A/B, A_B and A:B all give A_B), and the second
// file would replace the first in silence.
StepResult NameFiles(const CSVConvResult& result, std::vector<std::u16string>& fileNames) {
    static constexpr char kFunction[] = "CLCAccDataManager::MakeDataFinalize";
    std::unordered_set<std::u16string> taken;
    std::u16string fileName;
    for (const std::u16string& key : result.Keys()) {
        const auto found = result.Documents().find(key);
        if (found == result.Documents().end()) continue;
        if (!DocumentChecks::FileNameOfLine(found->second.first, fileName)) {
            internalerror::Record(kFunction);
            return kStepFailed;
        }
        if (!taken.insert(FileNameIgnoringCase(fileName)).second) {
            Store().AddError(msg::HCD6015E, 0, 0);
            internalerror::Trace(
                kFunction, (u"出力ファイル名が他の文書と重複しています。" + fileName).c_str());
            return kStepFailed;
        }
        fileNames.push_back(fileName);
    }
    return kStepSucceeded;
}

// Seconds after now that the result list may take: an hour of lists made one a second.
constexpr int kResultListSeconds = 3600;

// Writes the result list under "保存結果_" + local date and time + ".csv" without replacing any
// file: another conversion into the folder may have written its list within the same second, so
// the list takes the first second from now whose name no file has. The name is taken by creating
// the file exclusively. False when the list cannot be written.
bool WriteResultList(const std::u16string& folder, std::string_view bytes, std::u16string& path) {
    const std::time_t now = std::time(nullptr);
    for (int later = 0; later < kResultListSeconds; ++later) {
        std::string stamp;
        CLCAccCommon::GetLocalTimeStringAt(stamp, "yyyyMMdd", "HHmmss", now + later);
        path = folder + u"/" + u"保存結果_" + codepage::AnsiToWide(stamp) + u".csv";
        bool taken = false;
        if (FileBatch::WriteNewFile(FileSystemPath(path), bytes, taken)) return true;
        if (!taken) return false;
    }
    return false;
}

// OutputFileConvData, writing into a batch when one is given (the batch then makes the file
// final), else the file itself.
StepResult WriteDocument(std::u16string_view filePath, std::string_view text, FileBatch* batch) {
    static constexpr char kFunction[] = "CLCAccDataManager::OutputFileConvData";
    try {
        if (text.empty()) {
            internalerror::Record(kFunction);
            return kStepFailed;
        }
        std::string bytes(DocumentChecks::kXmlDeclaration);
        bytes += text;
        const bool written =
            batch != nullptr ? batch->Add(filePath, bytes)
                             : FileBatch::WriteFileReplacing(FileSystemPath(filePath), bytes);
        if (!written) {
            Store().AddError(msg::HCD6028E, 0, 0);
            return kStepFailed;
        }
        return kStepSucceeded;
    } catch (...) {
        return Caught(kFunction);
    }
}

// OutputFileConvData for a document the checks have written under a temporary name: the batch
// takes the file over; a file that could not be written gives the finding WriteDocument gives.
StepResult AdoptDocument(std::u16string_view filePath, DocumentWork& work, FileBatch& batch) {
    if (work.writeFailed) {
        Store().AddError(msg::HCD6028E, 0, 0);
        return kStepFailed;
    }
    batch.Adopt(filePath, work.finalPath, work.temp);
    work.temp.clear();
    return kStepSucceeded;
}

// How a phase of the final step ended.
enum class Outcome { Done, Cancelled, Failed };

// Waits for the checks of every document and decides in their order: every size before any
// well-formedness, and both before the first file; the first finding in map order decides.
Outcome CheckDocuments(const CSVConvResult& result, const CSVConvRequest& request,
                       DocumentChecks& checks) {
    static constexpr char kFunction[] = "CLCAccDataManager::MakeDataFinalize";
    // The documents finished while they were made are being checked already; the others are
    // queued here.
    for (const auto& entry : result.Documents()) {
        if (checks.Find(entry.second) == nullptr) checks.Add(entry.second);
    }
    CLCXSax::Failure parserFailure;
    const bool parsersMade = checks.Finish(parserFailure);

    for (const auto& entry : result.Documents()) {
        const DocumentWork& work = *checks.Find(entry.second);
        if (request.IsCancelled() || !work.done) return Outcome::Cancelled;
        if (work.exception) std::rethrow_exception(work.exception);
        if (work.tooLarge) {
            Store().AddError(msg::HCD6062E, 0, 0);
            return Outcome::Failed;
        }
    }
    if (!parsersMade) {
        parserFailure.Record();
        internalerror::Record(kFunction);
        return Outcome::Failed;
    }
    for (const auto& entry : result.Documents()) {
        if (request.IsCancelled()) return Outcome::Cancelled;
        const DocumentWork& work = *checks.Find(entry.second);
        if (!work.wellFormed) {
            work.failure.Record();
            internalerror::Record(kFunction);
            return Outcome::Failed;
        }
    }
    return Outcome::Done;
}

// Writes the file of every document in key order (or takes over the file the checks wrote) into
// the batch, and appends each document's line to the result list's text.
Outcome WriteDocuments(const CSVConvResult& result, const CSVConvRequest& request,
                       DocumentChecks& checks, const std::u16string& folder,
                       const std::vector<std::u16string>& fileNames, FileBatch& files,
                       std::u16string& list) {
    size_t index = 0;
    for (const std::u16string& key : result.Keys()) {
        const auto found = result.Documents().find(key);
        if (found == result.Documents().end()) continue;
        const std::u16string path = folder + u"/" + fileNames[index++];
        DocumentWork& work = *checks.Find(found->second);
        StepResult written = kStepFailed;
        if (!work.temp.empty() || work.writeFailed) {
            written = AdoptDocument(path, work, files);
        } else {
            // A document not written yet (a second key for it): written here.
            written = WriteDocument(path, found->second.second, &files);
        }
        if (written != kStepSucceeded) return Outcome::Failed;
        list += found->second.first;
        list += u'\n';
        if (request.IsCancelled()) return Outcome::Cancelled;
    }
    return Outcome::Done;
}

}  // namespace

StepResult CLCAccDataManager::MakeDataFinalize(CSVConvResult& result, CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::MakeDataFinalize";
    try {
        if (result.Keys().empty() || result.Documents().empty()) {
            internalerror::Record(kFunction);
            return kStepFailed;
        }
        // Held until the step ends: the checks remove the temporary files no one took over.
        std::unique_ptr<DocumentChecks> checks = std::move(m_checks);
        if (!checks) checks = std::make_unique<DocumentChecks>(request, m_outputFolder);
        switch (CheckDocuments(result, request, *checks)) {
            case Outcome::Cancelled:
                request.ClearDocuments(result);
                return kStepSucceeded;
            case Outcome::Failed:
                return kStepFailed;
            case Outcome::Done:
                break;
        }
        // Without an output folder the documents are only handed to the host.
        if (m_outputFolder.empty()) return kStepSucceeded;
        return WriteFiles(result, request, *checks);
    } catch (...) {
        return Caught(kFunction);
    }
}

StepResult CLCAccDataManager::WriteFiles(CSVConvResult& result, CSVConvRequest& request,
                                         DocumentChecks& checks) {
    std::vector<std::u16string> fileNames;
    if (NameFiles(result, fileNames) != kStepSucceeded) return kStepFailed;

    m_files = std::make_unique<FileBatch>();
    FileBatch& files = *m_files;
    // A failed conversion keeps its files that took a name no file had, and puts back the files
    // that the others replaced.
    const auto failed = [&] {
        files.PutBack(result.FilesWritten());
        m_files.reset();
        return kStepFailed;
    };
    std::u16string list;
    switch (WriteDocuments(result, request, checks, m_outputFolder, fileNames, files, list)) {
        case Outcome::Cancelled:
            // Nothing written stays: the batch and the checks remove their files.
            m_files.reset();
            request.ClearDocuments(result);
            return kStepSucceeded;
        case Outcome::Failed:
            // The files written before the failure are made final as a failed conversion leaves
            // them.
            files.Commit(result.FilesWritten());
            return failed();
        case Outcome::Done:
            break;
    }
    if (!files.Commit(result.FilesWritten())) {
        Store().AddError(msg::HCD6028E, 0, 0);
        return failed();
    }

    std::u16string listPath;
    if (!WriteResultList(m_outputFolder, CLCAccCommon::ConvertToMultiByte(list), listPath)) {
        Store().AddError(msg::HCD6028E, 0, 0);
        return failed();
    }
    result.FilesWritten().push_back(listPath);
    return kStepSucceeded;
}

void CLCAccDataManager::WatchDocuments(CSVConvRequest& request) {
    m_checks.reset();
    m_checks = std::make_unique<DocumentChecks>(request, m_outputFolder);
}

StepResult CLCAccDataManager::OutputFileConvData(std::u16string_view filePath,
                                                 std::string_view text) {
    return WriteDocument(filePath, text, nullptr);
}

StepResult CLCAccDataManager::DeleteFiles(CSVConvResult& result) {
    // Only a conversion with an output folder writes files.
    if (m_outputFolder.empty()) return kStepSucceeded;
    try {
        // The names whose earlier files come back leave the list; the rest were free before.
        if (m_files) m_files->PutBack(result.FilesWritten());
        m_files.reset();
        for (const std::u16string& path : result.FilesWritten()) {
            std::error_code ignored;
            std::filesystem::remove(FileSystemPath(path), ignored);
        }
    } catch (...) {
        // Deleting is best effort.
    }
    return kStepSucceeded;
}

StepResult CLCAccDataManager::KeepFiles() {
    try {
        if (m_files) m_files->Keep();
        m_files.reset();
    } catch (...) {
        // Removing what was kept aside is best effort.
    }
    return kStepSucceeded;
}
