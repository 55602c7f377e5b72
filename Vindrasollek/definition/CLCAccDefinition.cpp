/*
 * Fits the specific-account kind into the shared definition load and record loops of
 * DefinitionLoops.h, and owns the parser, the report nodes and the column rules run ahead of a
 * parse. A load runs InitializeParser, then CreateDefinition (which parses through ParseFile and
 * reads the report attributes), then TerminateParser. A parse can be skipped once: TakeParser on
 * the object that parsed a file hands that file's document to UseParsedFile of this one.
 * StartColumnRulesAhead ties rule checks to a report before its parse, and the next validation
 * loop over that same report takes them over through TakeColumnRulesAhead.
 */
#include "definition/CLCAccDefinition.h"

#include <utility>

#include "common/CLCAccCommon.h"
#include "common/CLCXDom.h"
#include "csv/CLCAccCsvAccReport.h"
#include "csv/CSVConvRequest.h"
#include "definition/ColumnChecksAhead.h"
#include "definition/DefinitionLoops.h"
#include "definition/DefinitionNumbers.h"
#include "definition/NodeTree.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/CSVConvResult.h"
#include "diagnostics/InternalError.h"
#include "validation/CLCAccValidInterrelated.h"

namespace {

using definitionloops::Stops;

// The specific-account kind of the shared load and loops: documents per account holder, the
// holder's record count limited by maxOccurs, and the template told the CSV layout before
// each record.
struct SpecificAccountKind
    : definitionloops::KindOf<CLCAccDataDefReport, CLCAccDataDefineNode, CLCAccValidInterrelated> {
    // The column count is kept: the cross-field rules and the template read it.
    static constexpr bool kKeepsColumnNum = true;

    // maxOccurs comes from the last ReadReportAttributes, so a report node reflects the report
    // element read just before it.
    void SetUp(CLCAccDataDefReport& report) const { report.maxOccurs = definition.MaxOccurs(); }
    void SetUp(CLCAccValidInterrelated& rules) const { rules.SetColumnNum(definition.ColumnNum()); }

    // The holder's group code and record count first (only for a record without errors so far),
    // the column pairs, then the holder's records together. True when the loop must stop.
    bool ChecksCrossFields(CLCAccValidInterrelated& rules, CLCAccCsvAccReport* csvReport, int32_t i,
                           int& result) const {
        // HasErrorInRow is asked with the 1-based row. The lambda is called anew at each use, so
        // errors found by the column-pair checks stop the inter-record check of the same record.
        const auto rowIsClean = [i] {
            return !CLCValidResult::GetInstance()->HasErrorInRow(i + 1);
        };
        const uint32_t limit = static_cast<uint32_t>(definition.MaxOccurs());
        // Filled by the record-count check; when the row already had errors that check is skipped,
        // and the later checks receive an empty group code.
        std::string groupCode;
        if (rowIsClean() &&
            Stops(rules.MakeGroupCodeValidateRecordCount(csvReport, i, groupCode, limit), result)) {
            return true;
        }
        // Each rule's return goes through Stops together with result, which decides whether the
        // loop ends there.
        if (Stops(rules.ValidateInterColumn1(csvReport, i, groupCode), result)) return true;
        if (Stops(rules.ValidateInterColumn2(csvReport, i), result)) return true;
        return rowIsClean() && Stops(rules.ValidateInterRecord(csvReport, i, groupCode), result);
    }

    void PrepareTemplate(CLCAccDataDefReport& tpl, const CSVConvRequest& request) const {
        tpl.columnNum = definition.ColumnNum();
        // The flag is set only for exactly 198 columns; 197 or 199 clear it.
        tpl.is198Columns = definition.ColumnNum() == 198;
        tpl.listener = request.documentListener;
    }
};

}  // namespace

// The parser is made at once, and TakeParser and UseParsedFile only ever replace it with a
// non-null one, so the methods below use it unchecked.
CLCAccDefinition::CLCAccDefinition() : m_parser(std::make_unique<CLCXDom>()) {}

CLCAccDefinition::~CLCAccDefinition() {
    // Stopping first matters: the rules run ahead use the report nodes cleared next.
    StopColumnRulesAhead();  // they run the rules of the report nodes
    m_reportNodes.clear();
    if (m_parser) m_parser->Terminate();
}

int CLCAccDefinition::InitializeParser() { return m_parser->Initialize(); }

void CLCAccDefinition::TerminateParser() {
    // Forgetting the handed-over path keeps a later ParseFile from reusing a document that
    // termination released.
    m_parsedPath.clear();
    m_parser->Terminate();
}

std::unique_ptr<CLCXDom> CLCAccDefinition::TakeParser() {
    // The swap leaves this object with a fresh parser, and the caller with the one holding the
    // last parsed document. The path is cleared because that document has left.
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
        // The path must match exactly. Any parse clears m_parsedPath, so a handover serves one
        // parse at most. If the document cannot be rewound, the file is read and parsed as usual.
        const bool handedOver = path == m_parsedPath;
        m_parsedPath.clear();
        if (handedOver && m_parser->MoveToDocumentStart() == 0) return 1;
    }
    std::string bytes;
    try {
        // Any exception from reading, including one for a file beyond kMaxFileSize, becomes an
        // internal error.
        CLCAccCommon::LoadResourceString(bytes, path, kMaxFileSize);
    } catch (...) {
        internalerror::Record(kFunction);
        return 0;
    }
    if (bytes.empty()) {
        internalerror::Record(kFunction);
        return 0;
    }
    // The encoding is imposed: a definition is UTF-8 whatever its declaration says.
    m_parser->SetCancelFlag(m_cancelFlag);
    return m_parser->Parse(bytes.c_str(), u"Vindrasollek", u"UTF-8") == 1 ? 1 : 0;
}

int CLCAccDefinition::ReadReportAttributes(int& columnNumOut, bool keepColumnNum) {
    static constexpr char kFunction[] = "CLCAccDefinition::ReadReportAttributes";
    // Values read before a failing attribute stay in the members; an empty reportVR leaves the new
    // reportId in place.
    m_reportId = m_parser->GetAttribute(u"reportId");
    if (m_reportId.empty()) {
        internalerror::Record(kFunction);
        return 0;
    }
    m_reportVR = m_parser->GetAttribute(u"reportVR");
    if (m_reportVR.empty()) {
        internalerror::Record(kFunction);
        return 0;
    }
    // columnNum and maxOccurs are required, and must be whole numbers in range.
    int32_t columnCount = 0;
    int32_t maxOccurs = 0;
    if (!definitionnumbers::ReadReportNumbers(*m_parser, columnCount, maxOccurs, kFunction)) {
        return 0;
    }
    // columnNumOut and m_maxOccurs are always set on success; m_columnNum only for kinds that keep
    // it.
    columnNumOut = columnCount;
    if (keepColumnNum) m_columnNum = columnCount;
    m_maxOccurs = maxOccurs;
    return 1;
}

int CLCAccDefinition::CreateDefinition(const std::u16string& path, int placement,
                                       CLCAccCsvAccReport* csvReport, int& columnNumOut,
                                       int withRules) {
    return LoadDefinition(SpecificAccountKind{{m_reportNodes, *this}}, path, placement, csvReport,
                          columnNumOut, withRules, "CLCAccDefinition::CreateDefinition");
}

int CLCAccDefinition::GetReportVR(const std::u16string& path, std::u16string& reportVR,
                                  std::u16string& reportId) {
    static constexpr char kFunction[] = "CLCAccDefinition::GetReportVR";
    try {
        if (ParseFile(path) == 0) return 0;
        // A zero from MoveToFirstChild means the move succeeded. The first child must also be
        // named "report".
        if (m_parser->MoveToFirstChild() != 0 || m_parser->GetNodeName() != u"report") {
            internalerror::Record(kFunction);
            return 0;
        }
        reportId = m_parser->GetAttribute(u"reportId");
        reportVR = m_parser->GetAttribute(u"reportVR");
        if (reportId.empty() || reportVR.empty()) {
            internalerror::Record(kFunction);
            return 0;
        }
        return 1;
    } catch (...) {
        internalerror::Record(kFunction);
        return 0;
    }
}

void CLCAccDefinition::StartColumnRulesAhead(CLCAccCsvAccReport* csvReport,
                                             const CSVConvRequest& request) {
    StartRulesAhead(ColumnChecksAhead::RulesOfFirstTree(m_reportNodes, csvReport), csvReport,
                    request);
}

void CLCAccDefinition::StartRulesAhead(std::function<int(int32_t)> rules,
                                       CLCAccCsvAccReport* csvReport,
                                       const CSVConvRequest& request) {
    // Earlier rules are dropped first, so at most one set exists; a null report leaves none
    // started.
    StopColumnRulesAhead();
    if (csvReport == nullptr) return;
    m_columnRulesAhead = std::make_unique<ColumnChecksAhead>(std::move(rules), request,
                                                             CLCAccCsvAccReport::kMaxRecords);
    m_columnRulesAheadOf = csvReport;
    ColumnChecksAhead* const ahead = m_columnRulesAhead.get();
    // The report reports how many records it has stored so far, letting the rules advance only
    // over stored records.
    csvReport->ShareRecordsWhileParsing([ahead](int32_t stored) { ahead->RecordsStored(stored); });
}

void CLCAccDefinition::StopColumnRulesAhead() {
    m_columnRulesAhead.reset();
    m_columnRulesAheadOf = nullptr;
}

std::unique_ptr<ColumnChecksAhead> CLCAccDefinition::TakeColumnRulesAhead(
    CLCAccCsvAccReport* csvReport) {
    std::unique_ptr<ColumnChecksAhead> taken;
    // Handed over only for the report the rules were started for; otherwise they are dropped. In
    // either case none remain started afterwards.
    if (csvReport != nullptr && csvReport == m_columnRulesAheadOf) taken = std::move(m_columnRulesAhead);
    StopColumnRulesAhead();
    return taken;
}

int CLCAccDefinition::ValidateCsv(CLCAccCsvAccReport* csvReport, const CSVConvRequest& request) {
    const SpecificAccountKind kind{{m_reportNodes, *this}};
    return definitionloops::RecordLoop(kind, request, "CLCAccDefinition::ValidateCsv",
                                       TakeColumnRulesAhead(csvReport))
        .Validate(csvReport);
}

int CLCAccDefinition::ValidateCsvMakeData(CSVConvResult& documents, CLCAccCsvAccReport* csvReport,
                                          std::u16string_view softNM, std::u16string_view sakuseiNM,
                                          const CSVConvRequest& request) {
    const SpecificAccountKind kind{{m_reportNodes, *this}};
    return definitionloops::RecordLoop(kind, request, "CLCAccDefinition::ValidateCsvMakeData",
                                       TakeColumnRulesAhead(csvReport))
        .ValidateAndWrite(documents, csvReport, softNM, sakuseiNM);
}

int CLCAccDefinition::MakeData(CSVConvResult& documents, CLCAccCsvAccReport* csvReport,
                               std::u16string_view softNM, std::u16string_view sakuseiNM,
                               const CSVConvRequest& request) {
    const SpecificAccountKind kind{{m_reportNodes, *this}};
    // No rules run ahead are taken: writing alone does no validation, and any started rules stay
    // until stopped or taken.
    return definitionloops::RecordLoop(kind, request, "CLCAccDefinition::MakeData")
        .Write(documents, csvReport, softNM, sakuseiNM);
}
