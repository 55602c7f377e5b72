#include "definition/CLCAccDefinitionCob.h"

#include "csv/CLCAccCsvAccReport.h"
#include "csv/CSVConvRequest.h"
#include "definition/DefinitionLoops.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/CSVConvResult.h"
#include "validation/CLCAccValidInterrelatedCob.h"

namespace {

// The balance-certificate kind of the shared load and loops: one document per debtor grouping
// code, whose records are counted against maxOccurs by the cross-field rules.
struct BalanceCertificateKind
    : definitionloops::KindOf<CLCAccDataDefReportCob, CLCAccDataDefineNodeCob,
                              CLCAccValidInterrelatedCob> {
    // The column count is only handed back to the caller.
    static constexpr bool kKeepsColumnNum = false;

    void SetUp(CLCAccDataDefReportCob&) const {}
    void SetUp(CLCAccValidInterrelatedCob&) const {}

    // The grouping rules (only for a record without errors so far), then the column pairs in
    // the order the rules rely on. True when the loop must stop.
    bool ChecksCrossFields(CLCAccValidInterrelatedCob& rules, CLCAccCsvAccReport* csvReport,
                           int32_t i, int& result) const {
        using definitionloops::Stops;
        if (!CLCValidResult::GetInstance()->HasErrorInRow(i + 1) &&
            Stops(rules.ValidateInterRecord(csvReport, i, definition.MaxOccurs()), result)) {
            return true;
        }
        for (const auto rule : {&CLCAccValidInterrelatedCob::ValidateInterColumn1,
                                &CLCAccValidInterrelatedCob::ValidateInterColumn2,
                                &CLCAccValidInterrelatedCob::ValidateInterColumn3}) {
            if (Stops((rules.*rule)(csvReport, i), result)) return true;
        }
        return false;
    }

    // The template needs nothing from the loop: its layout is fixed.
    void PrepareTemplate(CLCAccDataDefReportCob&, const CSVConvRequest&) const {}
};

}  // namespace

CLCAccDefinitionCob::CLCAccDefinitionCob() = default;

CLCAccDefinitionCob::~CLCAccDefinitionCob() {
    StopColumnRulesAhead();  // they run the rules of the report nodes
    m_reportNodesCob.clear();
}

int CLCAccDefinitionCob::InitializeParser() { return CLCAccDefinition::InitializeParser(); }

void CLCAccDefinitionCob::TerminateParser() { CLCAccDefinition::TerminateParser(); }

int CLCAccDefinitionCob::CreateDefinition(const std::u16string& path, int placement,
                                          CLCAccCsvAccReport* csvReport, int& columnNumOut,
                                          int withRules) {
    return LoadDefinition(BalanceCertificateKind{{m_reportNodesCob, *this}}, path, placement,
                          csvReport, columnNumOut, withRules,
                          "CLCAccDefinitionCob::CreateDefinition");
}

void CLCAccDefinitionCob::StartColumnRulesAhead(CLCAccCsvAccReport* csvReport,
                                                const CSVConvRequest& request) {
    StartRulesAhead(ColumnChecksAhead::RulesOfFirstTree(m_reportNodesCob, csvReport), csvReport,
                    request);
}

int CLCAccDefinitionCob::ValidateCsv(CLCAccCsvAccReport* csvReport, const CSVConvRequest& request) {
    const BalanceCertificateKind kind{{m_reportNodesCob, *this}};
    return definitionloops::RecordLoop(kind, request, "CLCAccDefinitionCob::ValidateCsv",
                                       TakeColumnRulesAhead(csvReport))
        .Validate(csvReport);
}

int CLCAccDefinitionCob::ValidateCsvMakeData(CSVConvResult& documents,
                                             CLCAccCsvAccReport* csvReport,
                                             std::u16string_view softNM,
                                             std::u16string_view sakuseiNM,
                                             const CSVConvRequest& request) {
    const BalanceCertificateKind kind{{m_reportNodesCob, *this}};
    return definitionloops::RecordLoop(kind, request, "CLCAccDefinitionCob::ValidateCsvMakeData",
                                       TakeColumnRulesAhead(csvReport))
        .ValidateAndWrite(documents, csvReport, softNM, sakuseiNM);
}

int CLCAccDefinitionCob::MakeData(CSVConvResult& documents, CLCAccCsvAccReport* csvReport,
                                  std::u16string_view softNM, std::u16string_view sakuseiNM,
                                  const CSVConvRequest& request) {
    const BalanceCertificateKind kind{{m_reportNodesCob, *this}};
    return definitionloops::RecordLoop(kind, request, "CLCAccDefinitionCob::MakeData")
        .Write(documents, csvReport, softNM, sakuseiNM);
}
