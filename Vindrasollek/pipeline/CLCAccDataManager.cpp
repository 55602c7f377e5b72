#include "pipeline/CLCAccDataManager.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <source_location>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/CLCAccCommon.h"
#include "common/CLCXDom.h"
#include "common/CLCXSax.h"
#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccCsvAccReportCob.h"
#include "definition/CLCAccDefinition.h"
#include "definition/CLCAccDefinitionCob.h"
#include "diagnostics/CLCDebugDump.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/CSVConvResult.h"
#include "diagnostics/MessageCatalog.h"
#include "pipeline/DocumentChecks.h"
#include "pipeline/FileBatch.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/OleText.h"
#include "service/CSVConvRequest.h"
#include "validation/CLCAccValidator.h"

namespace {

constexpr char16_t kUnexpected[] = u"想定しないエラーが発生しました。";
constexpr char16_t kNewFailed[] = u"クラスの生成(new)に失敗しました。";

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

// A trace entry naming the line that asked for it.
void Trace(const char* functionName, const char16_t* message,
           std::source_location where = std::source_location::current()) {
    CLCDebugDump::WriteTrace(where.file_name(), static_cast<int>(where.line()), functionName,
                             message);
}

CLCValidResult& Store() { return *CLCValidResult::GetInstance(); }

// Records HCD6000E with a trace entry; the step then fails.
int Unexpected(const char* functionName, const char16_t* message = kUnexpected,
               std::source_location where = std::source_location::current()) {
    Store().SetUnexpectedError();
    Trace(functionName, message, where);
    return 0;
}

// What every step does with an exception that escapes its body.
int Caught(const char* functionName, std::source_location where = std::source_location::current()) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return Unexpected(functionName, kNewFailed, where);
    } catch (...) {
        return Unexpected(functionName, kUnexpected, where);
    }
}

std::u16string Trimmed(const char16_t* text) {
    return text == nullptr ? std::u16string() : CLCAccCommon::TrimWString(text);
}

std::filesystem::path FileSystemPath(std::u16string_view path) {
    return std::filesystem::path(codepage::WideToUtf8(path));
}

// Applies one built-in argument rule set to a value; the first failing rule has recorded its
// finding at row 99999 and the given column. 1 passed, 0 failed.
int ApplyRuleSet(DocumentKind kind, CLCAccValidator::ArgumentRuleSet set, std::u16string_view value,
                 int32_t column) {
    CLCAccValidator validator;
    validator.SetDocumentKind(kind);
    if (validator.Initialize(set) != 1) return 0;
    const RuleResult result = validator.Validate(value, column);
    validator.Clear();
    return result == 0 ? 1 : 0;
}

// Turns the CSV data of an in-memory conversion into CSV text in the ANSI code page: an array of
// strings gives one line each, each followed by CR LF; a text is taken whole. False for a type
// that cannot be used.
bool CsvTextFromVariant(const VARIANT& data, std::string& text) {
    text.clear();
    if (data.vt == (VT_ARRAY | VT_BSTR)) {
        SAFEARRAY* array = data.parray;
        if (array == nullptr || FAILED(SafeArrayLock(array))) return true;  // text stays empty
        struct Unlock {
            SAFEARRAY* array;
            ~Unlock() { SafeArrayUnlock(array); }
        } unlock{array};
        // The elements are read as strings: an array whose elements are something else would be
        // misread, so it is refused.
        VARTYPE elementType = VT_BSTR;
        if (SUCCEEDED(SafeArrayGetVartype(array, &elementType)) && elementType != VT_BSTR) {
            return false;
        }
        if (SafeArrayGetElemsize(array) != sizeof(BSTR)) return false;
        LONG lower = 0;
        LONG upper = -1;
        if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
            FAILED(SafeArrayGetUBound(array, 1, &upper))) {
            return true;
        }
        // The lines are the elements along the first dimension; any further dimension stays at
        // its lower bound. Indices are given in the order of rgsabound (last dimension first).
        std::vector<LONG> indices(array->cDims);
        for (USHORT k = 0; k < array->cDims; ++k) indices[k] = array->rgsabound[k].lLbound;
        LONG& index = indices[array->cDims - 1];
        for (index = lower; index <= upper; ++index) {
            void* address = nullptr;
            if (FAILED(SafeArrayPtrOfIndex(array, indices.data(), &address))) return false;
            const BSTR element = *static_cast<const BSTR*>(address);
            if (element != nullptr) {
                codepage::AppendWideToAnsi(OleView(element, SysStringLen(element)), text);
            }
            text += "\r\n";
        }
        return true;
    }
    if ((data.vt & VT_BSTR) != 0) {
        VARIANT converted;
        VariantInit(&converted);
        if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(&data), 0, VT_BSTR))) {
            return false;
        }
        if (converted.vt == VT_BSTR && converted.bstrVal != nullptr) {
            text =
                codepage::WideToAnsi(OleView(converted.bstrVal, SysStringLen(converted.bstrVal)));
        }
        VariantClear(&converted);
        return true;
    }
    return false;
}

}  // namespace

CLCAccDataManager::CLCAccDataManager() = default;

CLCAccDataManager::~CLCAccDataManager() = default;

// ---------------------------------------------------------------------------------------------
// Check pipeline

int CLCAccDataManager::InitForCheck(const char16_t* csvPath, const char16_t* type,
                                    const char16_t* version, const char16_t* propertyFolder,
                                    int32_t mode, const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::InitForCheck";
    try {
        if (csvPath != nullptr) m_csvPath = CLCAccCommon::TrimWString(csvPath);
        if (ApplyRuleSet(m_documentKind, CLCAccValidator::CsvFilePath, m_csvPath, kColumnCsvPath) !=
            1) {
            return 0;
        }
        return InitForCheck(type, version, propertyFolder, mode, request);
    } catch (...) {
        return Caught(kFunction);
    }
}

int CLCAccDataManager::InitForCheck(const char16_t* type, const char16_t* version,
                                    const char16_t* propertyFolder, int32_t mode,
                                    const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::InitForCheck";
    try {
        // The column count of the first record tells the specific-account forms apart; it is
        // checked before any other argument.
        if (m_documentKind == SpecificAccount) {
            int32_t count = 0;
            if (GetColumnNumInFirstRow(count, request) != 1) return 0;
            bool known = false;
            for (const FormRow& row : kForms) {
                if (row.kind == SpecificAccount && row.columns == count) known = true;
            }
            if (!known) {
                Store().AddError(msg::HCD6150E, kArgumentRow, kColumnCsvPath);
                Trace(kFunction,
                      u"取得したカラム数が特定口座のいずれの様式IDのカラム数とも一致しない");
                return 0;
            }
            m_firstRowColumnCount = count;
        }

        if (type != nullptr) m_type = CLCAccCommon::TrimWString(type);
        if (version != nullptr) m_version = CLCAccCommon::TrimWString(version);
        if (propertyFolder != nullptr) m_propertyFolder = CLCAccCommon::TrimWString(propertyFolder);
        if (propertyFolder == nullptr) {
            Store().AddError(msg::HCD6011E, kArgumentRow, kColumnPropertyFolder);
            return 0;
        }

        if (ApplyRuleSet(m_documentKind, CLCAccValidator::DocumentTypeCode, m_type, kColumnType) !=
            1) {
            return 0;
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
            return 0;
        }

        if (ApplyRuleSet(m_documentKind, CLCAccValidator::FormVersion, m_version, kColumnVersion) !=
            1) {
            return 0;
        }

        // The folder is used as given: a trailing separator gives two in a row.
        const std::u16string stem = m_propertyFolder + u"/" + m_formId + u"_" + m_version;
        m_validationDefinitionPath = stem + u"_vld.xml";
        m_templateDefinitionPath = stem + u"_tpl.xml";

        std::error_code ignored;
        if (!m_propertyFolder.empty() &&
            std::filesystem::exists(FileSystemPath(m_propertyFolder), ignored)) {
            if (ApplyRuleSet(m_documentKind, CLCAccValidator::ValidationDefinitionFile,
                             m_validationDefinitionPath, kColumnVersion) != 1) {
                return 0;
            }
            std::u16string formIdRead;
            if (GetReportVR(m_definitionVersion, formIdRead) != 1) return 0;
            if (formIdRead != m_formId) return Unexpected(kFunction);
            if (m_definitionVersion != m_version) {
                Store().AddError(msg::HCD6073E, kArgumentRow, kColumnVersion);
                return 0;
            }
            if (mode == kModeConvert &&
                ApplyRuleSet(m_documentKind, CLCAccValidator::TemplateDefinitionFile,
                             m_templateDefinitionPath, kColumnVersion) != 1) {
                return 0;
            }
        }

        // A folder that does not exist fails here.
        if (ApplyRuleSet(m_documentKind, CLCAccValidator::PropertyFolder, m_propertyFolder,
                         kColumnPropertyFolder) != 1) {
            return 0;
        }
        return 1;
    } catch (...) {
        return Caught(kFunction);
    }
}

int CLCAccDataManager::GetColumnNumInFirstRow(int32_t& count, const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::GetColumnNumInFirstRow";
    count = 0;
    try {
        // Only the specific-account report needs the count, so its parser serves.
        auto report = std::make_unique<CLCAccCsvAccReport>();
        if (request.dataMode) {
            if (report->Parse(m_csvText.c_str(), &request, true) != 1) {
                Trace(kFunction, u"画面からのCSVデータ1レコード目読み込みで想定外エラー");
                return 0;
            }
        } else if (report->ReadFile(m_csvPath, u"", 0, &request, true) != 1) {
            Trace(kFunction, u"ファイルからのCSVデータ1レコード目読み込みで想定外エラー");
            return 0;
        }
        count = report->GetFirstRowColumnNum();
        return 1;
    } catch (...) {
        return Caught(kFunction);
    }
}

int CLCAccDataManager::GetReportVR(std::u16string& definitionVersion, std::u16string& formId) {
    static constexpr char kFunction[] = "CLCAccDataManager::GetReportVR";
    try {
        // Both document kinds read the version with the specific-account class.
        auto definition = std::make_unique<CLCAccDefinition>();
        if (definition->InitializeParser() != 1) return 0;
        const int read =
            definition->GetReportVR(m_validationDefinitionPath, definitionVersion, formId);
        if (read == 1) m_parsedValidationDefinition = definition->TakeParser();
        definition->TerminateParser();
        return read == 1 ? 1 : 0;
    } catch (...) {
        return Caught(kFunction);
    }
}

int CLCAccDataManager::LoadCsvWithVldDefinition(const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::LoadCsvWithVldDefinition";
    try {
        // Taken over on every path, so the version lookup's document lives no longer than this.
        std::unique_ptr<CLCXDom> parsed = std::move(m_parsedValidationDefinition);
        if (m_documentKind == CertificateOfBalance) {
            m_report = std::make_unique<CLCAccCsvAccReportCob>();
            m_definition = std::make_unique<CLCAccDefinitionCob>();
        } else {
            m_report = std::make_unique<CLCAccCsvAccReport>();
            m_definition = std::make_unique<CLCAccDefinition>();
        }

        // In-memory data is only read: it is not validated against the definition.
        if (request.dataMode) {
            return m_report->ReadData(m_csvText.c_str(), m_type, &request) == 1 ? 1 : 0;
        }

        m_definition->UseParsedFile(std::move(parsed), m_validationDefinitionPath);
        if (m_definition->InitializeParser() != 1) return 0;
        int columnNum = 0;
        const int loaded = m_definition->CreateDefinition(
            m_validationDefinitionPath, kPlacementValidation, m_report.get(), columnNum, 1);
        m_definition->TerminateParser();
        if (loaded != 1) return 0;

        if (m_documentKind == SpecificAccount && columnNum != m_firstRowColumnCount) {
            Trace(kFunction, u"CSVファイルのカラム数と定義体定義のカラム数が不一致");
            return Unexpected(kFunction);
        }

        return m_report->ReadFile(m_csvPath, m_type, columnNum, &request, false) == 1 ? 1 : 0;
    } catch (...) {
        return Caught(kFunction);
    }
}

int CLCAccDataManager::ValidateCsv(const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::ValidateCsv";
    try {
        if (!m_definition || !m_report) return Unexpected(kFunction);
        return m_definition->ValidateCsv(m_report.get(), request) == 0 ? 1 : 0;
    } catch (...) {
        return Caught(kFunction);
    }
}

// ---------------------------------------------------------------------------------------------
// Make pipeline

int CLCAccDataManager::InitForMake(const char16_t* csvPath, const char16_t* type,
                                   const char16_t* version, const char16_t* propertyFolder,
                                   const char16_t* softwareName, const char16_t* creatorName,
                                   const char16_t* outputFolder, const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::InitForMake";
    try {
        if (InitForCheck(csvPath, type, version, propertyFolder, kModeConvert, request) != 1) {
            return 0;
        }
        if (softwareName != nullptr) m_softwareName = CLCAccCommon::TrimWString(softwareName);
        if (creatorName != nullptr) m_creatorName = CLCAccCommon::TrimWString(creatorName);
        if (outputFolder != nullptr) m_outputFolder = CLCAccCommon::TrimWString(outputFolder);

        if (ApplyRuleSet(m_documentKind, CLCAccValidator::SoftwareName, m_softwareName,
                         kColumnSoftwareName) != 1) {
            return 0;
        }
        if (!m_creatorName.empty() && ApplyRuleSet(m_documentKind, CLCAccValidator::CreatorName,
                                                   m_creatorName, kColumnCreatorName) != 1) {
            return 0;
        }
        // An empty output folder is accepted: the documents are then only handed to the host.
        if (!m_outputFolder.empty() && ApplyRuleSet(m_documentKind, CLCAccValidator::OutputFolder,
                                                    m_outputFolder, kColumnOutputFolder) != 1) {
            return 0;
        }
        return 1;
    } catch (...) {
        return Caught(kFunction);
    }
}

int CLCAccDataManager::InitForMake(const VARIANT& csvData, const char16_t* type,
                                   const char16_t* version, const char16_t* propertyFolder,
                                   const char16_t* softwareName, const char16_t* creatorName,
                                   const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::InitForMake";
    try {
        if (!CsvTextFromVariant(csvData, m_csvText)) return Unexpected(kFunction);
        // The reader takes the text up to its first zero byte: a NUL character in the data would
        // silently drop every record after it, so such data is refused whole.
        if (m_csvText.find('\0') != std::string::npos) return Unexpected(kFunction);
        if (InitForCheck(type, version, propertyFolder, kModeConvert, request) != 1) return 0;

        m_softwareName = Trimmed(softwareName);
        m_creatorName = Trimmed(creatorName);
        if (ApplyRuleSet(m_documentKind, CLCAccValidator::SoftwareName, m_softwareName,
                         kColumnSoftwareName) != 1) {
            return 0;
        }
        if (!m_creatorName.empty() && ApplyRuleSet(m_documentKind, CLCAccValidator::CreatorName,
                                                   m_creatorName, kColumnCreatorName) != 1) {
            return 0;
        }
        return 1;
    } catch (...) {
        return Caught(kFunction);
    }
}

int CLCAccDataManager::LoadTplDefinition(const CSVConvRequest& /*request*/) {
    static constexpr char kFunction[] = "CLCAccDataManager::LoadTplDefinition";
    try {
        if (m_formId.empty() || !m_definition) return Unexpected(kFunction);
        if (m_definition->InitializeParser() != 1) return 0;
        int columnNum = 0;
        const int loaded = m_definition->CreateDefinition(
            m_templateDefinitionPath, kPlacementTemplate, m_report.get(), columnNum, 0);
        m_definition->TerminateParser();
        return loaded == 1 ? 1 : 0;
    } catch (...) {
        return Caught(kFunction);
    }
}

int CLCAccDataManager::ValidateCsvMakeData(CSVConvResult& result, const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::ValidateCsvMakeData";
    try {
        if (!m_definition || !m_report) return Unexpected(kFunction);
        WatchDocuments(result, request);
        return m_definition->ValidateCsvMakeData(result, m_report.get(), m_softwareName,
                                                 m_creatorName, request) == 0
                   ? 1
                   : 0;
    } catch (...) {
        return Caught(kFunction);
    }
}

int CLCAccDataManager::MakeData(CSVConvResult& result, const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::MakeData";
    try {
        if (!m_definition || !m_report) return Unexpected(kFunction);
        WatchDocuments(result, request);
        return m_definition->MakeData(result, m_report.get(), m_softwareName, m_creatorName,
                                      request) == 0
                   ? 1
                   : 0;
    } catch (...) {
        return Caught(kFunction);
    }
}

namespace {

// OutputFileConvData, writing into a batch when one is given (the batch then makes the file
// final), else the file itself.
int WriteDocument(std::u16string_view filePath, std::u16string_view text, FileBatch* batch) {
    static constexpr char kFunction[] = "CLCAccDataManager::OutputFileConvData";
    try {
        if (text.empty()) return Unexpected(kFunction);
        std::string bytes(DocumentChecks::kXmlDeclaration);
        codepage::AppendWideToUtf8(text, bytes);
        const bool written =
            batch != nullptr ? batch->Add(filePath, bytes)
                             : FileBatch::WriteFileReplacing(FileSystemPath(filePath), bytes);
        if (!written) {
            Store().AddError(msg::HCD6028E, 0, 0);
            return 0;
        }
        return 1;
    } catch (...) {
        return Caught(kFunction);
    }
}

// OutputFileConvData for a document the checks have written under a temporary name: the batch
// takes the file over; a file that could not be written gives the finding WriteDocument gives.
int AdoptDocument(std::u16string_view filePath, DocumentWork& work, FileBatch& batch) {
    if (work.writeFailed) {
        Store().AddError(msg::HCD6028E, 0, 0);
        return 0;
    }
    batch.Adopt(filePath, work.finalPath, work.temp);
    work.temp.clear();
    return 1;
}

}  // namespace

int CLCAccDataManager::MakeDataFinalize(CSVConvResult& result, const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDataManager::MakeDataFinalize";
    try {
        if (result.Keys().empty() || result.Documents().empty()) return Unexpected(kFunction);

        // The documents finished while they were made are being checked already; the others
        // are queued here.
        std::unique_ptr<DocumentChecks> checks = std::move(m_checks);
        if (!checks) checks = std::make_unique<DocumentChecks>(result, request, m_outputFolder);
        for (const auto& entry : result.Documents()) {
            if (checks->Find(entry.second) == nullptr) checks->Add(entry.second);
        }
        CLCXSax::Failure parserFailure;
        const bool parsersMade = checks->Finish(parserFailure);

        // The decisions, in the order of the checks: every size before any well-formedness, and
        // both before the first file; the first finding in map order decides.
        const auto cancelled = [&] {
            result.ClearDocuments();
            return 1;
        };
        for (const auto& entry : result.Documents()) {
            const DocumentWork& work = *checks->Find(entry.second);
            if (request.IsCancelled() || !work.done) return cancelled();
            if (work.exception) std::rethrow_exception(work.exception);
            if (work.tooLarge) {
                Store().AddError(msg::HCD6062E, 0, 0);
                return 0;
            }
        }
        if (!parsersMade) {
            parserFailure.Record();
            return Unexpected(kFunction);
        }
        for (const auto& entry : result.Documents()) {
            if (request.IsCancelled()) return cancelled();
            const DocumentWork& work = *checks->Find(entry.second);
            if (!work.wellFormed) {
                work.failure.Record();
                return Unexpected(kFunction);
            }
        }

        // Without an output folder the documents are only handed to the host.
        if (m_outputFolder.empty()) return 1;

        std::u16string list;
        std::u16string fileName;
        FileBatch files;
        for (const std::u16string& key : result.Keys()) {
            const auto found = result.Documents().find(key);
            if (found == result.Documents().end()) continue;
            const std::u16string& line = found->second.first;
            if (!DocumentChecks::FileNameOfLine(line, fileName)) {
                files.Commit(result.FilesWritten());
                return Unexpected(kFunction);
            }
            const std::u16string path = m_outputFolder + u"/" + fileName;
            DocumentWork& work = *checks->Find(found->second);
            int written = 0;
            if (!work.temp.empty() || work.writeFailed) {
                written = AdoptDocument(path, work, files);
            } else {
                // A document not written yet (a second key for it): written here.
                written = WriteDocument(path, found->second.second, &files);
            }
            if (written != 1) {
                // The files written before stay.
                files.Commit(result.FilesWritten());
                return 0;
            }
            list += line;
            list += u'\n';
            if (request.IsCancelled()) {
                // Nothing written stays: the batch and the checks remove their files.
                return cancelled();
            }
        }
        if (!files.Commit(result.FilesWritten())) {
            Store().AddError(msg::HCD6028E, 0, 0);
            return 0;
        }

        std::string stamp;
        CLCAccCommon::GetLocalTimeString(stamp, "yyyyMMdd", "HHmmss", false);
        const std::u16string listPath =
            m_outputFolder + u"/" + u"保存結果_" + codepage::AnsiToWide(stamp) + u".csv";
        const std::string bytes = CLCAccCommon::ConvertToMultiByte(list);
        if (!FileBatch::WriteFileReplacing(FileSystemPath(listPath), bytes)) {
            Store().AddError(msg::HCD6028E, 0, 0);
            return 0;
        }
        result.FilesWritten().push_back(listPath);
        return 1;
    } catch (...) {
        return Caught(kFunction);
    }
}

void CLCAccDataManager::WatchDocuments(CSVConvResult& result, const CSVConvRequest& request) {
    m_checks.reset();
    m_checks = std::make_unique<DocumentChecks>(result, request, m_outputFolder);
}

int CLCAccDataManager::OutputFileConvData(std::u16string_view filePath, std::u16string_view text) {
    return WriteDocument(filePath, text, nullptr);
}

int CLCAccDataManager::DeleteFiles(CSVConvResult& result) {
    // Only a conversion with an output folder writes files.
    if (m_outputFolder.empty()) return 1;
    try {
        for (const std::u16string& path : result.FilesWritten()) {
            std::error_code ignored;
            std::filesystem::remove(FileSystemPath(path), ignored);
        }
    } catch (...) {
        // Deleting is best effort.
    }
    return 1;
}
