#include "definition/CLCAccDataDefReportCob.h"

#include <stdexcept>

#include "common/CLCAccCommon.h"
#include "csv/CLCAccGeneric.h"
#include "definition/CLCAccDataDefNormalCob.h"
#include "definition/NodeTree.h"
#include "diagnostics/CSVConvResult.h"

namespace {

constexpr char16_t kDocumentName[] = u"年末残高等証明書";
constexpr char16_t kStylesheetPath[] = u"/xsl/1.0/CMTEG900-001.xsl";
constexpr std::u16string_view kSectionStartTag = u"<WIA00040>";
constexpr std::u16string_view kSectionsEnd = u"</WIA00000>";

// Columns (0-based): grouping code, holder, creator.
constexpr int32_t kGroupColumn = 1;
constexpr int32_t kHolderColumn = 3;
constexpr int32_t kCreatorColumn = 40;

std::string_view Column(const CLCAccGeneric* view, int32_t record, int32_t column) {
    const char* text = view->GetColumnValue(record, column);
    if (text == nullptr) throw std::runtime_error("column outside the record");
    return text;
}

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
    try {
        if (view == nullptr) {
            nodetree::RecordInternalError(kFunction);
            return 0;
        }
        int ok = 1;
        std::u16string key = DocumentKey(view, record, sakuseiNM.empty());
        if (children.empty()) {
            nodetree::RecordInternalError(kFunction);
            return 0;
        }

        auto& scratch = m_scratch;
        const auto writeChild = [&](CLCAccDataDefineNodeCob& child, std::u16string& out) {
            return nodetree::AppendChild<CLCAccDataDefineNodeCob, CLCAccDataDefNormalCob>(
                child, view, record, ok, out, scratch.elements);
        };
        CSVConvResult::DocumentMap& documents = result.Documents();
        const auto found = documents.lower_bound(key);
        if (found == documents.end() || found->first != key) {
            // The body is written first (the document id is taken once it is complete), then
            // the document is made of the head and the body.
            scratch.body.clear();
            const nodetree::TextFinder sectionStart(kSectionStartTag);
            size_t sectionsSize = 0;  // about what a later record of the group would insert
            for (const auto& child : children) {
                const size_t childStart = scratch.body.size();
                if (!writeChild(*child, scratch.body)) {
                    result.ClearDocuments();
                    return 0;
                }
                const std::u16string_view text =
                    std::u16string_view(scratch.body).substr(childStart);
                if (sectionStart.In(text)) sectionsSize += text.size();
            }
            const size_t room =
                nodetree::ClosingTagSize(id) +
                nodetree::RoomForLaterRecords(ExpectedRecords(view, record), sectionsSize);
            std::u16string shownKey;
            std::u16string holderText;
            std::u16string rec5;
            std::u16string csvLine;
            std::u16string creatorName(sakuseiNM);
            GetCsvContent(view, record, shownKey, holderText, rec5, csvLine, creatorName);
            scratch.head.clear();
            nodetree::AppendDocumentHead(scratch.head, kStylesheetPath, id, reportVR, creatorName,
                                         softNM);
            documents.emplace_hint(
                found, key,
                CSVConvResult::Document(std::move(csvLine),
                                        nodetree::JoinDocument(scratch.head, scratch.body,
                                                               room)));
            result.Keys().push_back(std::move(key));
            return 1;
        }

        // A later record of the group: from each child's first <WIA00040> to its last
        // </WIA00000> (or its end), inserted before the last </WIA00000> of the document.
        std::u16string& document = found->second.second;
        size_t markerAt = std::u16string::npos;
        std::u16string& sections = scratch.sections;
        std::u16string& text = scratch.text;
        sections.clear();
        const nodetree::TextFinder sectionStart(kSectionStartTag);
        for (const auto& child : children) {
            text.clear();
            if (!writeChild(*child, text)) {
                result.ClearDocuments();
                return 0;
            }
            const size_t from = sectionStart.Find(text);
            if (from == std::u16string::npos) continue;
            if (markerAt == std::u16string::npos) {
                markerAt = document.rfind(kSectionsEnd);
                if (markerAt == std::u16string::npos) {
                    nodetree::RecordInternalError(kFunction);
                    return 0;
                }
            }
            size_t to = text.rfind(kSectionsEnd);
            if (to == std::u16string::npos || to < from) to = text.size();
            sections.append(text, from, to - from);
        }
        if (!sections.empty()) nodetree::InsertSections(document, markerAt, sections, id);
        return 1;
    } catch (...) {
        nodetree::RecordInternalError(kFunction);
        return 0;
    }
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

    std::u16string fileName = kDocumentName;
    fileName += u'_';
    fileName += CLCAccCommon::ReplaceInvalidFileNameChar(key);
    fileName += u'_';
    fileName += CLCAccCommon::ReplaceInvalidFileNameChar(holderText);
    fileName += u".xml";
    csvLine = nodetree::MakeResultLine(key, holderText, fileName);
}

int CLCAccDataDefReportCob::AddClosingTag(CSVConvResult& result) {
    try {
        if (result.Documents().empty()) {
            nodetree::RecordInternalError("CLCAccDataDefReportCob::AddClosingTag");
            return 0;
        }
        nodetree::CloseDocuments(result.Documents(), id);
        return 1;
    } catch (...) {
        nodetree::RecordInternalError("CLCAccDataDefReportCob::AddClosingTag");
        return 0;
    }
}
