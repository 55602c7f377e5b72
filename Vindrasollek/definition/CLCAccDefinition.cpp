#include "definition/CLCAccDefinition.h"

#include <new>
#include <utility>

#include "common/CLCAccCommon.h"
#include "common/CLCXDom.h"
#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccGeneric.h"
#include "csv/CSVConvRequest.h"
#include "definition/ColumnChecksAhead.h"
#include "definition/DefinitionLoader.h"
#include "definition/DefinitionNumbers.h"
#include "definition/NodeTree.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/CSVConvResult.h"
#include "validation/CLCAccValidInterrelated.h"

namespace {

// Handles the result of a cross-field rule: true when the loop must stop (internal failure).
bool Stops(int r, int& result) {
    if (r == 1) return true;
    if (r != 0) result = r;
    return false;
}

}  // namespace

CLCAccDefinition::CLCAccDefinition() : m_parser(std::make_unique<CLCXDom>()) {}

CLCAccDefinition::~CLCAccDefinition() {
    m_reportNodes.clear();
    if (m_parser) m_parser->Terminate();
}

int CLCAccDefinition::InitializeParser() { return m_parser->Initialize(); }

void CLCAccDefinition::TerminateParser() {
    m_parsedPath.clear();
    m_parser->Terminate();
}

std::unique_ptr<CLCXDom> CLCAccDefinition::TakeParser() {
    auto fresh = std::make_unique<CLCXDom>();
    m_parsedPath.clear();
    m_parser.swap(fresh);
    return fresh;
}

void CLCAccDefinition::UseParsedFile(std::unique_ptr<CLCXDom> parser, std::u16string path) {
    if (!parser) return;
    m_parser = std::move(parser);
    m_parsedPath = std::move(path);
}

int CLCAccDefinition::ParseFile(const std::u16string& path) {
    static constexpr char kFunction[] = "CLCAccDefinition::ParseFile";
    // A document handed over with UseParsedFile serves the next parse only, and only for its own
    // file, which was read and parsed without error moments before.
    if (!m_parsedPath.empty()) {
        const bool handedOver = path == m_parsedPath;
        m_parsedPath.clear();
        if (handedOver && m_parser->MoveToDocumentStart() == 0) return 1;
    }
    std::string bytes;
    try {
        CLCAccCommon::LoadResourceString(bytes, path, kMaxFileSize);
    } catch (...) {
        nodetree::RecordInternalError(kFunction);
        return 0;
    }
    if (bytes.empty()) {
        nodetree::RecordInternalError(kFunction);
        return 0;
    }
    // The encoding is imposed: a definition is UTF-8 whatever its declaration says.
    m_parser->SetCancelFlag(m_cancelFlag);
    return m_parser->Parse(bytes.c_str(), u"Vindrasollek", u"UTF-8") == 1 ? 1 : 0;
}

int CLCAccDefinition::ReadReportAttributes(int& columnNumOut, bool keepColumnNum) {
    static constexpr char kFunction[] = "CLCAccDefinition::ReadReportAttributes";
    m_reportId = m_parser->GetAttribute(u"reportId");
    if (m_reportId.empty()) {
        nodetree::RecordInternalError(kFunction);
        return 0;
    }
    m_reportVR = m_parser->GetAttribute(u"reportVR");
    if (m_reportVR.empty()) {
        nodetree::RecordInternalError(kFunction);
        return 0;
    }
    // columnNum and maxOccurs are required, and must be whole numbers in range.
    int32_t columnCount = 0;
    int32_t maxOccurs = 0;
    if (!definitionnumbers::ReadReportNumbers(*m_parser, columnCount, maxOccurs, kFunction)) {
        return 0;
    }
    columnNumOut = columnCount;
    if (keepColumnNum) m_columnNum = columnCount;
    m_maxOccurs = maxOccurs;
    return 1;
}

int CLCAccDefinition::CreateDefinition(const std::u16string& path, int placement,
                                       CLCAccCsvAccReport* csvReport, int& columnNumOut,
                                       int withRules) {
    static constexpr char kFunction[] = "CLCAccDefinition::CreateDefinition";
    try {
        if (ParseFile(path) == 0) return 0;
        return definitionload::LoadReports<CLCAccDataDefReport, CLCAccDataDefineNode>(
            *m_parser, placement, csvReport, withRules, m_cancelFlag, m_reportNodes,
            [&](int32_t& columnCount) {
                const int read = ReadReportAttributes(columnNumOut, true);
                columnCount = columnNumOut;
                return read;
            },
            [&](CLCAccDataDefReport& report) {
                report.id = m_reportId;
                report.reportVR = m_reportVR;
                report.maxOccurs = m_maxOccurs;
            },
            kFunction);
    } catch (const std::bad_alloc&) {
        nodetree::RecordInternalError(kFunction, nodetree::kNewFailed);
        return 0;
    } catch (...) {
        nodetree::RecordInternalError(kFunction);
        return 0;
    }
}

int CLCAccDefinition::GetReportVR(const std::u16string& path, std::u16string& reportVR,
                                  std::u16string& reportId) {
    static constexpr char kFunction[] = "CLCAccDefinition::GetReportVR";
    try {
        if (ParseFile(path) == 0) return 0;
        if (m_parser->MoveToFirstChild() != 0 || m_parser->GetNodeName() != u"report") {
            nodetree::RecordInternalError(kFunction);
            return 0;
        }
        reportId = m_parser->GetAttribute(u"reportId");
        reportVR = m_parser->GetAttribute(u"reportVR");
        if (reportId.empty() || reportVR.empty()) {
            nodetree::RecordInternalError(kFunction);
            return 0;
        }
        return 1;
    } catch (...) {
        nodetree::RecordInternalError(kFunction);
        return 0;
    }
}

int CLCAccDefinition::ValidateCsv(CLCAccCsvAccReport* csvReport, const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDefinition::ValidateCsv";
    try {
        if (csvReport == nullptr) {
            nodetree::RecordInternalError(kFunction);
            return 1;
        }
        const int32_t n = csvReport->GetRecordNum();
        CLCAccValidInterrelated rules;
        rules.SetColumnNum(m_columnNum);
        const uint32_t limit = static_cast<uint32_t>(m_maxOccurs);
        ColumnChecksAhead columnRules(
            n, ColumnChecksAhead::RulesOfFirstTree(m_reportNodes, csvReport), request);
        int result = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (m_reportNodes.empty()) {
                nodetree::RecordInternalError(kFunction);
                return 1;
            }
            if (Stops(columnRules.Take(i), result)) return 1;
            std::string groupCode;
            if (!CLCValidResult::GetInstance()->HasErrorInRow(i + 1)) {
                if (Stops(rules.MakeGroupCodeValidateRecordCount(csvReport, i, groupCode, limit),
                          result)) {
                    return 1;
                }
            }
            if (Stops(rules.ValidateInterColumn1(csvReport, i, groupCode), result)) return 1;
            if (Stops(rules.ValidateInterColumn2(csvReport, i), result)) return 1;
            if (!CLCValidResult::GetInstance()->HasErrorInRow(i + 1)) {
                if (Stops(rules.ValidateInterRecord(csvReport, i, groupCode), result)) return 1;
            }
            request.ReportProgress(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(n));
            if (request.IsCancelled()) {
                CLCValidResult::GetInstance()->ClearEntries();
                rules.DeferredErrors().ClearEntries();
                break;
            }
        }
        if (!rules.DeferredErrors().Entries().empty()) {
            CLCValidResult::GetInstance()->AddErrors(rules.DeferredErrors().Entries());
        }
        return result;
    } catch (...) {
        nodetree::RecordInternalError(kFunction);
        return 1;
    }
}

int CLCAccDefinition::ValidateCsvMakeData(CSVConvResult& documents, CLCAccCsvAccReport* csvReport,
                                          std::u16string_view softNM, std::u16string_view sakuseiNM,
                                          const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDefinition::ValidateCsvMakeData";
    try {
        if (csvReport == nullptr || csvReport->CopyRecords() != 1) {
            nodetree::RecordInternalError(kFunction);
            return 1;
        }
        CLCAccGeneric* view = csvReport->GetAccReport();
        if (view == nullptr) {
            nodetree::RecordInternalError(kFunction);
            return 1;
        }
        view->SetScreenData(request.dataMode);

        const int32_t n = csvReport->GetRecordNum();
        CLCAccValidInterrelated rules;
        rules.SetColumnNum(m_columnNum);
        const uint32_t limit = static_cast<uint32_t>(m_maxOccurs);
        ColumnChecksAhead columnRules(
            n, ColumnChecksAhead::RulesOfFirstTree(m_reportNodes, csvReport), request);
        int result = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (m_reportNodes.size() < 2) {
                nodetree::RecordInternalError(kFunction);
                return 1;
            }
            CLCValidResult* store = CLCValidResult::GetInstance();
            if (Stops(columnRules.Take(i), result)) return 1;
            std::string groupCode;
            if (!store->HasErrorInRow(i + 1)) {
                if (Stops(rules.MakeGroupCodeValidateRecordCount(csvReport, i, groupCode, limit),
                          result)) {
                    return 1;
                }
            }
            if (Stops(rules.ValidateInterColumn1(csvReport, i, groupCode), result)) return 1;
            if (Stops(rules.ValidateInterColumn2(csvReport, i), result)) return 1;
            store = CLCValidResult::GetInstance();
            if (!store->HasErrorInRow(i + 1)) {
                if (Stops(rules.ValidateInterRecord(csvReport, i, groupCode), result)) return 1;
            }
            // Documents are kept only while nothing has an error: a record with an error in its
            // row always leaves the store with an error, so it is never written.
            if (!store->HasError() && !rules.DeferredErrors().HasError()) {
                CLCAccDataDefReport& tpl = *m_reportNodes[1];
                tpl.columnNum = m_columnNum;
                tpl.is198Columns = m_columnNum == 198;
                tpl.listener = request.documentListener;
                if (tpl.WriteNode(documents, view, i, softNM, sakuseiNM) != 1) return 1;
            } else {
                request.ClearDocuments(documents);
            }
            request.ReportProgress(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(n));
            if (request.IsCancelled()) {
                CLCValidResult::GetInstance()->ClearEntries();
                rules.DeferredErrors().ClearEntries();
                request.ClearDocuments(documents);
                break;
            }
        }
        if (!rules.DeferredErrors().Entries().empty()) {
            CLCValidResult::GetInstance()->AddErrors(rules.DeferredErrors().Entries());
        }
        if (!documents.Keys().empty()) {
            if (m_reportNodes.size() < 2 || m_reportNodes[1]->AddClosingTag(documents) != 1) {
                if (m_reportNodes.size() < 2) nodetree::RecordInternalError(kFunction);
                return 1;
            }
        }
        return result;
    } catch (...) {
        nodetree::RecordInternalError(kFunction);
        return 1;
    }
}

int CLCAccDefinition::MakeData(CSVConvResult& documents, CLCAccCsvAccReport* csvReport,
                               std::u16string_view softNM, std::u16string_view sakuseiNM,
                               const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDefinition::MakeData";
    try {
        if (csvReport == nullptr || csvReport->CopyRecords() != 1) {
            nodetree::RecordInternalError(kFunction);
            return 1;
        }
        CLCAccGeneric* view = csvReport->GetAccReport();
        if (view == nullptr) {
            nodetree::RecordInternalError(kFunction);
            return 1;
        }
        view->SetScreenData(request.dataMode);

        const int32_t n = csvReport->GetRecordNum();
        for (int32_t i = 0; i < n; ++i) {
            if (m_reportNodes.empty()) {
                nodetree::RecordInternalError(kFunction);
                return 1;
            }
            CLCAccDataDefReport& tpl = *m_reportNodes[0];
            tpl.columnNum = m_columnNum;
            tpl.is198Columns = m_columnNum == 198;
            tpl.listener = request.documentListener;
            if (tpl.WriteNode(documents, view, i, softNM, sakuseiNM) != 1) return 1;
            request.ReportProgress(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(n));
            if (request.IsCancelled()) {
                CLCValidResult::GetInstance()->ClearEntries();
                request.ClearDocuments(documents);
                break;
            }
        }
        if (!documents.Keys().empty()) {
            if (m_reportNodes.empty() || m_reportNodes[0]->AddClosingTag(documents) != 1) {
                if (m_reportNodes.empty()) nodetree::RecordInternalError(kFunction);
                return 1;
            }
        }
        return 0;
    } catch (...) {
        nodetree::RecordInternalError(kFunction);
        return 1;
    }
}
