#include "definition/CLCAccDefinitionCob.h"

#include <new>

#include "common/CLCXDom.h"
#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccGeneric.h"
#include "csv/CSVConvRequest.h"
#include "definition/ColumnChecksAhead.h"
#include "definition/DefinitionLoader.h"
#include "definition/NodeTree.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/CSVConvResult.h"
#include "validation/CLCAccValidInterrelatedCob.h"

namespace {

// Handles the result of a rule: true when the loop must stop (internal failure).
bool Stops(int r, int& result) {
    if (r == 1) return true;
    if (r != 0) result = r;
    return false;
}

// The column rules of the validation tree and the cross-field rules of one record.
// true when the loop must stop.
bool ValidateRecord(ColumnChecksAhead& columnRules, CLCAccValidInterrelatedCob& rules,
                    CLCAccCsvAccReport* csvReport, int32_t i, int32_t limit, int& result) {
    if (Stops(columnRules.Take(i), result)) return true;
    if (!CLCValidResult::GetInstance()->HasErrorInRow(i + 1)) {
        if (Stops(rules.ValidateInterRecord(csvReport, i, limit), result)) return true;
    }
    if (Stops(rules.ValidateInterColumn1(csvReport, i), result)) return true;
    if (Stops(rules.ValidateInterColumn2(csvReport, i), result)) return true;
    return Stops(rules.ValidateInterColumn3(csvReport, i), result);
}

}  // namespace

CLCAccDefinitionCob::CLCAccDefinitionCob() = default;

CLCAccDefinitionCob::~CLCAccDefinitionCob() { m_reportNodesCob.clear(); }

int CLCAccDefinitionCob::InitializeParser() { return CLCAccDefinition::InitializeParser(); }

void CLCAccDefinitionCob::TerminateParser() { CLCAccDefinition::TerminateParser(); }

int CLCAccDefinitionCob::CreateDefinition(const std::u16string& path, int placement,
                                          CLCAccCsvAccReport* csvReport, int& columnNumOut,
                                          int withRules) {
    static constexpr char kFunction[] = "CLCAccDefinitionCob::CreateDefinition";
    try {
        if (ParseFile(path) == 0) return 0;
        return definitionload::LoadReports<CLCAccDataDefReportCob, CLCAccDataDefineNodeCob>(
            *m_parser, placement, csvReport, withRules, m_cancelFlag, m_reportNodesCob,
            [&](int32_t& columnCount) {
                const int read = ReadReportAttributes(columnNumOut, false);
                columnCount = columnNumOut;
                return read;
            },
            [&](CLCAccDataDefReportCob& report) {
                report.id = m_reportId;
                report.reportVR = m_reportVR;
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

int CLCAccDefinitionCob::ValidateCsv(CLCAccCsvAccReport* csvReport, const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDefinitionCob::ValidateCsv";
    try {
        if (csvReport == nullptr) {
            nodetree::RecordInternalError(kFunction);
            return 1;
        }
        const int32_t n = csvReport->GetRecordNum();
        CLCAccValidInterrelatedCob rules;
        ColumnChecksAhead columnRules(
            n, ColumnChecksAhead::RulesOfFirstTree(m_reportNodesCob, csvReport), request);
        int result = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (m_reportNodesCob.empty()) {
                nodetree::RecordInternalError(kFunction);
                return 1;
            }
            if (ValidateRecord(columnRules, rules, csvReport, i, m_maxOccurs, result)) {
                return 1;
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

int CLCAccDefinitionCob::ValidateCsvMakeData(CSVConvResult& documents,
                                             CLCAccCsvAccReport* csvReport,
                                             std::u16string_view softNM,
                                             std::u16string_view sakuseiNM,
                                             const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDefinitionCob::ValidateCsvMakeData";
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
        CLCAccValidInterrelatedCob rules;
        ColumnChecksAhead columnRules(
            n, ColumnChecksAhead::RulesOfFirstTree(m_reportNodesCob, csvReport), request);
        int result = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (m_reportNodesCob.size() < 2) {
                nodetree::RecordInternalError(kFunction);
                return 1;
            }
            if (ValidateRecord(columnRules, rules, csvReport, i, m_maxOccurs, result)) {
                return 1;
            }
            if (!CLCValidResult::GetInstance()->HasError() && !rules.DeferredErrors().HasError()) {
                if (m_reportNodesCob[1]->WriteNode(documents, view, i, softNM, sakuseiNM) != 1) {
                    return 1;
                }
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
            if (m_reportNodesCob.size() < 2 || m_reportNodesCob[1]->AddClosingTag(documents) != 1) {
                if (m_reportNodesCob.size() < 2) nodetree::RecordInternalError(kFunction);
                return 1;
            }
        }
        return result;
    } catch (...) {
        nodetree::RecordInternalError(kFunction);
        return 1;
    }
}

int CLCAccDefinitionCob::MakeData(CSVConvResult& documents, CLCAccCsvAccReport* csvReport,
                                  std::u16string_view softNM, std::u16string_view sakuseiNM,
                                  const CSVConvRequest& request) {
    static constexpr char kFunction[] = "CLCAccDefinitionCob::MakeData";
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
            if (m_reportNodesCob.empty()) {
                nodetree::RecordInternalError(kFunction);
                return 1;
            }
            if (m_reportNodesCob[0]->WriteNode(documents, view, i, softNM, sakuseiNM) != 1) {
                return 1;
            }
            request.ReportProgress(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(n));
            if (request.IsCancelled()) {
                CLCValidResult::GetInstance()->ClearEntries();
                request.ClearDocuments(documents);
                break;
            }
        }
        if (!documents.Keys().empty()) {
            if (m_reportNodesCob.empty() || m_reportNodesCob[0]->AddClosingTag(documents) != 1) {
                if (m_reportNodesCob.empty()) nodetree::RecordInternalError(kFunction);
                return 1;
            }
        }
        return 0;
    } catch (...) {
        nodetree::RecordInternalError(kFunction);
        return 1;
    }
}
