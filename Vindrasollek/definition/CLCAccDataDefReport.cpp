#include "definition/CLCAccDataDefReport.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "common/CLCAccCommon.h"
#include "csv/CLCAccGeneric.h"
#include "definition/CLCAccDataDefNormal.h"
#include "definition/NodeTree.h"
#include "diagnostics/CLCDebugDump.h"
#include "diagnostics/CSVConvResult.h"
#include "validation/NumberText.h"

namespace {

constexpr char16_t kDocumentName[] = u"特定口座年間取引報告書";

// The form constants chosen by the 198-column flag.
struct FormLayout {
    std::u16string_view stylesheetPath;
    std::u16string_view sectionStartTag;
    std::u16string_view insertionMarker;
};
constexpr FormLayout kTeg203{u"/xsl/1.0/CMTEG203-001.xsl", u"<ZGF00000>", u"<ZGG00000>"};
constexpr FormLayout kTeg204{u"/xsl/1.0/CMTEG204-001.xsl", u"<ZLG00000>", u"<ZLH00000>"};

// Columns (0-based) of the holder: name, then the numbers that complete the holder key.
constexpr int32_t kHolderColumn = 14;
constexpr int32_t kHolderNumberColumns[] = {16, 17, 18, 19, 23, 24, 25};
constexpr int32_t kCreatorColumn = 4;

std::string_view Column(const CLCAccGeneric* view, int32_t record, int32_t column) {
    const char* text = view->GetColumnValue(record, column);
    if (text == nullptr) throw std::runtime_error("column outside the record");
    return text;
}

}  // namespace

int CLCAccDataDefReport::WriteNode(CSVConvResult& result, CLCAccGeneric* view, int32_t record,
                                   std::u16string_view softNM, std::u16string_view sakuseiNM) {
    static constexpr char kFunction[] = "CLCAccDataDefReport::WriteNode";
    try {
        if (view == nullptr) {
            nodetree::RecordInternalError(kFunction);
            return 0;
        }
        int ok = 1;
        const FormLayout& layout = is198Columns ? kTeg203 : kTeg204;

        if (!TakeRecord(view, record)) {
            VS_TRACE(kFunction, u"同一特定口座開設者が「50件」を超えました。");
            return 1;
        }
        if (children.empty()) {
            nodetree::RecordInternalError(kFunction);
            return 0;
        }

        auto& scratch = m_scratch;
        const auto writeChild = [&](CLCAccDataDefineNode& child, std::u16string& out) {
            return nodetree::AppendChild<CLCAccDataDefineNode, CLCAccDataDefNormal>(
                child, view, record, ok, out, scratch.elements);
        };
        std::u16string key = CLCAccCommon::ConvertToWide(m_holderKey);
        CSVConvResult::DocumentMap& documents = result.Documents();
        const auto found = documents.lower_bound(key);
        if (found == documents.end() || found->first != key) {
            // The body is written first (the document id is taken once it is complete), then
            // the document is made of the head and the body.
            scratch.body.clear();
            const nodetree::TextFinder sectionStart(layout.sectionStartTag);
            size_t sectionsSize = 0;  // what a later record of the holder would insert
            for (const auto& child : children) {
                const size_t childStart = scratch.body.size();
                if (!writeChild(*child, scratch.body)) {
                    ClearDocuments(result);
                    return 0;
                }
                const std::u16string_view text =
                    std::u16string_view(scratch.body).substr(childStart);
                if (sectionStart.In(text)) sectionsSize += text.size();
            }
            const uint32_t expected = ExpectedRecords(view);
            const size_t room = nodetree::ClosingTagSize(id) +
                                nodetree::RoomForLaterRecords(expected, sectionsSize);
            std::u16string holderText;
            std::u16string rec5;
            std::u16string csvLine;
            std::u16string creatorName(sakuseiNM);
            DescribeDocument(view, record, holderText, rec5, csvLine, creatorName);
            scratch.head.clear();
            nodetree::AppendDocumentHead(scratch.head, layout.stylesheetPath, id, reportVR,
                                         creatorName, softNM);
            const auto made = documents.emplace_hint(
                found, key,
                CSVConvResult::Document(std::move(csvLine),
                                        nodetree::JoinDocument(scratch.head, scratch.body,
                                                               room)));
            result.Keys().push_back(std::move(key));
            if (m_holderRecords >= expected) CompleteDocument(made->second);
            return 1;
        }

        // A later record of the holder: the children's elements that open a repeating section
        // go before the last insertion marker of the document, after the sections already there.
        // They are collected first and inserted once, into the stored document itself.
        std::u16string& document = found->second.second;
        size_t markerAt = std::u16string::npos;
        std::u16string& sections = scratch.sections;
        sections.clear();
        const nodetree::TextFinder sectionStart(layout.sectionStartTag);
        for (const auto& child : children) {
            const size_t childStart = sections.size();
            if (!writeChild(*child, sections)) {
                ClearDocuments(result);
                return 0;
            }
            if (!sectionStart.In(std::u16string_view(sections).substr(childStart))) {
                sections.resize(childStart);
                continue;
            }
            if (markerAt == std::u16string::npos) {
                markerAt = document.rfind(layout.insertionMarker);
                if (markerAt == std::u16string::npos) {
                    nodetree::RecordInternalError(kFunction);
                    return 0;
                }
            }
        }
        if (!sections.empty()) nodetree::InsertSections(document, markerAt, sections, id);
        if (m_holderRecords >= ExpectedRecords(view)) CompleteDocument(found->second);
        return 1;
    } catch (...) {
        nodetree::RecordInternalError(kFunction);
        return 0;
    }
}

bool CLCAccDataDefReport::GetCsvContent(CLCAccGeneric* view, int32_t record, std::u16string& key,
                                        std::u16string& holderText, std::u16string& rec5,
                                        std::u16string& csvLine, std::u16string& creatorName) {
    if (!TakeRecord(view, record)) return false;
    key = CLCAccCommon::ConvertToWide(m_holderKey);
    DescribeDocument(view, record, holderText, rec5, csvLine, creatorName);
    return true;
}

void CLCAccDataDefReport::MakeHolderKey(const CLCAccGeneric* view, int32_t record,
                                        std::string& key) {
    key = Column(view, record, kHolderColumn);
    for (const int32_t column : kHolderNumberColumns) {
        char digits[16];
        const auto made = std::to_chars(digits, digits + sizeof digits,
                                        numbertext::LeadingNumber(Column(view, record, column)));
        key.append(digits, made.ptr);
    }
}

uint32_t CLCAccDataDefReport::ExpectedRecords(const CLCAccGeneric* view) {
    const uint32_t records =
        m_tally.Of(view, view->GetCount(), m_holderKey, [&](int32_t i, std::string& key) {
            try {
                MakeHolderKey(view, i, key);
                return true;
            } catch (...) {
                return false;  // such a record fails when it is written
            }
        });
    // A holder takes at most maxOccurs records (compared unsigned), and always its first.
    return std::max(1u, std::min(records, static_cast<uint32_t>(maxOccurs)));
}

bool CLCAccDataDefReport::TakeRecord(CLCAccGeneric* view, int32_t record) {
    MakeHolderKey(view, record, m_holderKey);

    const auto counted = holderCounts.find(m_holderKey);
    if (counted == holderCounts.end()) {
        holderCounts.emplace(m_holderKey, 1u);
        m_holderRecords = 1;
        return true;
    }
    if (counted->second >= static_cast<uint32_t>(maxOccurs)) return false;
    m_holderRecords = ++counted->second;
    return true;
}

void CLCAccDataDefReport::CompleteDocument(CSVConvResult::Document& document) {
    // Only a listener reads a document before the end of the loop; without one, documents are
    // closed together by AddClosingTag.
    if (listener == nullptr) return;
    // The tag every document receives at the end: given now, the document is final.
    if (!m_closingTag) m_closingTag = std::make_unique<nodetree::ClosingTag>(id);
    m_closingTag->Close(document.second);
    listener->DocumentComplete(document);
}

void CLCAccDataDefReport::ClearDocuments(CSVConvResult& result) {
    if (listener != nullptr) listener->DocumentsCleared();
    result.ClearDocuments();
}

void CLCAccDataDefReport::DescribeDocument(CLCAccGeneric* view, int32_t record,
                                           std::u16string& holderText, std::u16string& rec5,
                                           std::u16string& csvLine, std::u16string& creatorName) {
    holderText = CLCAccCommon::ConvertToWide(Column(view, record, kHolderColumn));
    rec5 = nodetree::RecordNumberText(record);
    if (creatorName.empty()) {
        creatorName = CLCAccCommon::ConvertToWide(Column(view, record, kCreatorColumn));
    }

    std::u16string fileName = kDocumentName;
    fileName += u'_';
    fileName += CLCAccCommon::ReplaceInvalidFileNameChar(rec5);
    fileName += u'_';
    fileName += CLCAccCommon::ReplaceInvalidFileNameChar(holderText);
    fileName += u".xml";
    csvLine = nodetree::MakeResultLine(rec5, holderText, fileName);
}

int CLCAccDataDefReport::AddClosingTag(CSVConvResult& result) {
    try {
        if (result.Documents().empty()) {
            nodetree::RecordInternalError("CLCAccDataDefReport::AddClosingTag");
            return 0;
        }
        nodetree::CloseDocuments(result.Documents(), id);
        return 1;
    } catch (...) {
        nodetree::RecordInternalError("CLCAccDataDefReport::AddClosingTag");
        return 0;
    }
}
