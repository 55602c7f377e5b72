#include "definition/CLCAccDataDefReportCob.h"

#include <stdexcept>

#include "common/CLCAccCommon.h"
#include "csv/CLCAccGeneric.h"
#include "definition/CLCAccDataDefNormalCob.h"
#include "definition/NodeSetUp.h"
#include "definition/NodeTree.h"
#include "diagnostics/CSVConvResult.h"
#include "diagnostics/InternalError.h"

namespace {

constexpr char16_t kDocumentName[] = u"年末残高等証明書";
// A later record adds, of each child, the part from its first <WIA00040> to its last
// </WIA00000> (or its end), before the last </WIA00000> of the document.
constexpr DocumentWriter<CLCAccDataDefineNodeCob, CLCAccDataDefNormalCob>::Form kForm{
    u"/xsl/1.0/CMTEG900-001.xsl", u"<WIA00040>", u"</WIA00000>", true};

// Columns (0-based): grouping code, holder, creator.
constexpr int32_t kGroupColumn = 1;
constexpr int32_t kHolderColumn = 3;
constexpr int32_t kCreatorColumn = 40;

using nodesetup::Column;

// The key of the document of a record without a grouping code: its record number behind a zero
// character. No grouping code can be that text (a column text never holds a zero byte: the CSV
// readers end the data there), so no other debtor's record can join the document. Hosts and files
// never see the key: the result-list line and the file name carry the record number alone.
std::u16string OwnDocumentKey(int32_t record) {
    std::u16string key(1, u'\0');
    key += nodetree::RecordNumberText(record);
    return key;
}

}  // namespace

int CLCAccDataDefReportCob::WriteNode(CSVConvResult& result, CLCAccGeneric* view, int32_t record,
                                      std::u16string_view softNM, std::u16string_view sakuseiNM) {
    static constexpr char kFunction[] = "CLCAccDataDefReportCob::WriteNode";
    return m_writer.Guarded(view, kFunction, [&] {
        std::u16string key = DocumentKey(view, record, sakuseiNM.empty());
        const auto describe = [&](std::u16string& csvLine, std::u16string& creatorName) {
            std::u16string shownKey;
            std::u16string holderText;
            std::u16string rec5;
            GetCsvContent(view, record, shownKey, holderText, rec5, csvLine, creatorName);
        };
        const auto expectedRecords = [&] { return ExpectedRecords(view, record); };
        return m_writer.Write({*this, reportVR, view, record, nullptr, kFunction}, kForm, result,
                              std::move(key), softNM, sakuseiNM, describe,
                              expectedRecords) != nullptr
                   ? 1
                   : 0;
    });
}

std::u16string CLCAccDataDefReportCob::DocumentKey(CLCAccGeneric* view, int32_t record,
                                                   bool creatorFromColumn) {
    // A record that joins a document fails on a missing column just as one that opens a
    // document does, though only the latter makes its result-list line.
    if (creatorFromColumn) Column(view, record, kCreatorColumn);
    Column(view, record, kHolderColumn);
    const std::string_view group = Column(view, record, kGroupColumn);
    return group.empty() ? OwnDocumentKey(record) : CLCAccCommon::ConvertToWide(group);
}

uint32_t CLCAccDataDefReportCob::ExpectedRecords(const CLCAccGeneric* view, int32_t record) {
    const char* group = view->GetColumnValue(record, kGroupColumn);
    if (group == nullptr || *group == '\0') return 1;  // a document of its own
    const auto groupOf = [&](int32_t i, std::string& key) {
        const char* text = view->GetColumnValue(i, kGroupColumn);
        if (text == nullptr || *text == '\0') return false;
        key = text;
        return true;
    };
    m_groupKey = group;
    return m_tally.Of(view, view->GetCount(), m_groupKey, groupOf);
}

void CLCAccDataDefReportCob::GetCsvContent(CLCAccGeneric* view, int32_t record, std::u16string& key,
                                           std::u16string& holderText, std::u16string& rec5,
                                           std::u16string& csvLine, std::u16string& creatorName) {
    if (creatorName.empty()) {
        creatorName = CLCAccCommon::ConvertToWide(Column(view, record, kCreatorColumn));
    }
    holderText = CLCAccCommon::ConvertToWide(Column(view, record, kHolderColumn));
    rec5 = nodetree::RecordNumberText(record);
    const std::string_view group = Column(view, record, kGroupColumn);
    key = group.empty() ? rec5 : CLCAccCommon::ConvertToWide(group);

    csvLine = nodetree::MakeResultLine(kDocumentName, key, holderText);
}

int CLCAccDataDefReportCob::AddClosingTag(CSVConvResult& result) {
    return nodetree::AddClosingTag(result, id, "CLCAccDataDefReportCob::AddClosingTag");
}
