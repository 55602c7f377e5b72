#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccGeneric.h"
#include "csv/CSVConvRequest.h"
#include "definition/CLCAccDefinition.h"
#include "definition/ColumnChecksAhead.h"
#include "definition/DefinitionLoader.h"
#include "definition/NodeTree.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/CSVConvResult.h"
#include "diagnostics/InternalError.h"

// The load and the record loops of a loaded definition, written once for both document kinds.
// A kind is a small policy (the specific-account one in CLCAccDefinition.cpp, the
// balance-certificate one in CLCAccDefinitionCob.cpp) that names its node and rule classes and
// says what differs: which numbers a report node keeps, how the cross-field rules of a record
// run, and what the template is told before it writes a record. Included only by those two
// sources.
namespace definitionloops {

// The classes of a kind, and the report nodes it loads into.
template <class ReportT, class NodeT, class RulesT>
struct KindOf {
    using Report = ReportT;
    using Node = NodeT;
    using Rules = RulesT;

    std::vector<std::unique_ptr<Report>>& reports;
    const CLCAccDefinition& definition;
};

// A rule's result within a loop: true when the loop must stop (1, an internal failure); any other
// non-zero result becomes the loop's result.
inline bool Stops(int ruleResult, int& result) {
    if (ruleResult == 1) return true;
    if (ruleResult != 0) result = ruleResult;
    return false;
}

// The three record loops of one operation. Every loop reports progress after each record and
// reads the request's cancel flag then: a cancelled loop drops the findings (and documents) made
// so far and ends as if it had finished. Results as CLCAccDefinition's loops document them; a
// throw, or a report node that is not there, is an internal error recorded under functionName.
template <class Kind>
class RecordLoop {
public:
    using Report = typename Kind::Report;
    using Rules = typename Kind::Rules;

    // started: the column rules of the validation tree started ahead of the parse, if any
    // (CLCAccDefinition::StartColumnRulesAhead); the validation loops take them over.
    RecordLoop(const Kind& kind, const CSVConvRequest& request, const char* functionName,
               std::unique_ptr<ColumnChecksAhead> started = nullptr)
        : m_kind(kind),
          m_request(request),
          m_functionName(functionName),
          m_started(std::move(started)) {}

    // The column rules of report node 0 and the cross-field rules, record by record.
    int Validate(CLCAccCsvAccReport* csvReport) {
        return Guarded([&] {
            if (csvReport == nullptr) return Fail();
            Rules rules;
            m_kind.SetUp(rules);
            const std::unique_ptr<ColumnChecksAhead> columnRules = ColumnRulesAhead(csvReport);
            int result = 0;
            const bool finished = EachRecord(
                csvReport->GetRecordNum(), 1,
                [&](int32_t i) { return !Checks(rules, *columnRules, csvReport, i, result); },
                [&] { rules.DeferredErrors().ClearEntries(); });
            if (!finished) return 1;
            KeepDeferredErrors(rules);
            return result;
        });
    }

    // As Validate, and each record is written by report node 1 while nothing has an error.
    int ValidateAndWrite(CSVConvResult& documents, CLCAccCsvAccReport* csvReport,
                         std::u16string_view softNM, std::u16string_view sakuseiNM) {
        return Guarded([&] {
            CLCAccGeneric* view = OpenView(csvReport);
            if (view == nullptr) return Fail();
            Rules rules;
            m_kind.SetUp(rules);
            const std::unique_ptr<ColumnChecksAhead> columnRules = ColumnRulesAhead(csvReport);
            int result = 0;
            const auto step = [&](int32_t i) {
                if (Checks(rules, *columnRules, csvReport, i, result)) return false;
                // Documents are kept only while nothing has an error: a record with an error in
                // its row always leaves the store with an error, so it is never written.
                if (!CLCValidResult::GetInstance()->HasError() &&
                    !rules.DeferredErrors().HasError()) {
                    return Writes(*m_kind.reports[1], documents, view, i, softNM, sakuseiNM);
                }
                m_request.ClearDocuments(documents);
                return true;
            };
            const bool finished = EachRecord(csvReport->GetRecordNum(), 2, step, [&] {
                rules.DeferredErrors().ClearEntries();
                m_request.ClearDocuments(documents);
            });
            if (!finished) return 1;
            KeepDeferredErrors(rules);
            return Closes(documents, 1) ? result : 1;
        });
    }

    // Every record written by report node 0, without validation. 0 written, 1 failed.
    int Write(CSVConvResult& documents, CLCAccCsvAccReport* csvReport, std::u16string_view softNM,
              std::u16string_view sakuseiNM) {
        return Guarded([&] {
            CLCAccGeneric* view = OpenView(csvReport);
            if (view == nullptr) return Fail();
            const bool finished = EachRecord(
                csvReport->GetRecordNum(), 1,
                [&](int32_t i) {
                    return Writes(*m_kind.reports[0], documents, view, i, softNM, sakuseiNM);
                },
                [&] { m_request.ClearDocuments(documents); });
            if (!finished) return 1;
            return Closes(documents, 0) ? 0 : 1;
        });
    }

private:
    // Runs body; a throw out of it is an internal error (1).
    template <class Body>
    int Guarded(Body body) {
        try {
            return body();
        } catch (...) {
            return Fail();
        }
    }

    int Fail() const {
        internalerror::Record(m_functionName);
        return 1;
    }

    // The record view of a parsed CSV, set for the request's data mode; null when there is none.
    CLCAccGeneric* OpenView(CLCAccCsvAccReport* csvReport) const {
        if (csvReport == nullptr || csvReport->CopyRecords() != 1) return nullptr;
        CLCAccGeneric* view = csvReport->GetAccReport();
        if (view != nullptr) view->SetScreenData(m_request.dataMode);
        return view;
    }

    // step(i) for records 0 to n - 1, each needing `trees` report nodes. False when the step
    // stopped the loop or a report node is missing (recorded); a cancel ends it early, true.
    template <class Step, class OnCancel>
    bool EachRecord(int32_t n, size_t trees, Step step, OnCancel onCancel) {
        for (int32_t i = 0; i < n; ++i) {
            if (m_kind.reports.size() < trees) {
                Fail();
                return false;
            }
            if (!step(i)) return false;
            m_request.ReportProgress(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(n));
            if (m_request.IsCancelled()) {
                CLCValidResult::GetInstance()->ClearEntries();
                onCancel();
                break;
            }
        }
        return true;
    }

    // The column rules of the validation tree (report node 0), run ahead of the loop on both
    // cores where the machine has them: those started during the parse, now told how many
    // records there are, or else new ones.
    std::unique_ptr<ColumnChecksAhead> ColumnRulesAhead(CLCAccCsvAccReport* csvReport) {
        if (m_started) {
            m_started->EndOfRecords(csvReport->GetRecordNum());
            return std::move(m_started);
        }
        return std::make_unique<ColumnChecksAhead>(
            csvReport->GetRecordNum(), ColumnChecksAhead::RulesOfFirstTree(m_kind.reports, csvReport),
            m_request);
    }

    // The column rules of the validation tree, then the kind's cross-field rules, for record i.
    // True when the loop must stop.
    bool Checks(Rules& rules, ColumnChecksAhead& columnRules, CLCAccCsvAccReport* csvReport,
                int32_t i, int& result) const {
        if (Stops(columnRules.Take(i), result)) return true;
        return m_kind.ChecksCrossFields(rules, csvReport, i, result);
    }

    bool Writes(Report& tpl, CSVConvResult& documents, CLCAccGeneric* view, int32_t i,
                std::u16string_view softNM, std::u16string_view sakuseiNM) const {
        m_kind.PrepareTemplate(tpl, m_request);
        return tpl.WriteNode(documents, view, i, softNM, sakuseiNM) == 1;
    }

    // The cross-field findings held back until the last record go to the error store.
    static void KeepDeferredErrors(Rules& rules) {
        if (!rules.DeferredErrors().Entries().empty()) {
            CLCValidResult::GetInstance()->AddErrors(rules.DeferredErrors().Entries());
        }
    }

    // Closes every document with report node `tree`; true also when there is no document.
    bool Closes(CSVConvResult& documents, size_t tree) const {
        if (documents.Keys().empty()) return true;
        if (m_kind.reports.size() <= tree) {
            Fail();
            return false;
        }
        return m_kind.reports[tree]->AddClosingTag(documents) == 1;
    }

    const Kind& m_kind;
    const CSVConvRequest& m_request;
    const char* m_functionName;
    std::unique_ptr<ColumnChecksAhead> m_started;
};

}  // namespace definitionloops

// Parses path and loads its report definitions into kind.reports (DefinitionLoader.h); each new
// report node takes the report's id and version, and what else the kind keeps of the report.
template <class Kind>
int CLCAccDefinition::LoadDefinition(const Kind& kind, const std::u16string& path, int placement,
                                     CLCAccCsvAccReport* csvReport, int& columnNumOut,
                                     int withRules, const char* functionName) {
    using Report = typename Kind::Report;
    try {
        if (ParseFile(path) == 0) return 0;
        return definitionload::LoadReports<Report, typename Kind::Node>(
            *m_parser, placement, csvReport, withRules, m_cancelFlag, kind.reports,
            [&](int32_t& columnCount) {
                const int read = ReadReportAttributes(columnNumOut, Kind::kKeepsColumnNum);
                columnCount = columnNumOut;
                return read;
            },
            [&](Report& report) {
                report.id = m_reportId;
                report.reportVR = m_reportVR;
                kind.SetUp(report);
            },
            functionName);
    } catch (const std::bad_alloc&) {
        internalerror::Record(functionName, internalerror::kNewFailed);
        return 0;
    } catch (...) {
        internalerror::Record(functionName);
        return 0;
    }
}
