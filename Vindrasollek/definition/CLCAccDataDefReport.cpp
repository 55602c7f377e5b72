#include "definition/CLCAccDataDefReport.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "common/CLCAccCommon.h"
#include "csv/CLCAccGeneric.h"
#include "definition/CLCAccDataDefNormal.h"
#include "definition/NodeSetUp.h"
#include "definition/NodeTree.h"
#include "diagnostics/CLCDebugDump.h"
#include "diagnostics/CSVConvResult.h"
#include "diagnostics/InternalError.h"
#include "validation/NumberText.h"

namespace {

constexpr char16_t kDocumentName[] = u"特定口座年間取引報告書";

// The form constants chosen by the 198-column flag. A later record adds each whole child
// element that holds a repeating section.
using Form = DocumentWriter<CLCAccDataDefineNode, CLCAccDataDefNormal>::Form;
constexpr Form kTeg203{u"/xsl/1.0/CMTEG203-001.xsl", u"<ZGF00000>", u"<ZGG00000>", false};
constexpr Form kTeg204{u"/xsl/1.0/CMTEG204-001.xsl", u"<ZLG00000>", u"<ZLH00000>", false};

// Columns (0-based) of the holder: name, then the numbers that complete the holder key.
constexpr int32_t kHolderColumn = 14;
constexpr int32_t kHolderNumberColumns[] = {16, 17, 18, 19, 23, 24, 25};
constexpr int32_t kCreatorColumn = 4;

using nodesetup::Column;

}  // namespace

int CLCAccDataDefReport::WriteNode(CSVConvResult& result, CLCAccGeneric* view, int32_t record,
                                   std::u16string_view softNM, std::u16string_view sakuseiNM) {
    static constexpr char kFunction[] = "CLCAccDataDefReport::WriteNode";
    return m_writer.Guarded(view, kFunction, [&] {
        if (!TakeRecord(view, record)) {
            VS_TRACE(kFunction, u"同一特定口座開設者が「50件」を超えました。");
            return 1;
        }
        CSVConvResult::Document* document = m_writer.Write(
            {*this, reportVR, view, record, listener, kFunction}, is198Columns ? kTeg203 : kTeg204,
            result, CLCAccCommon::ConvertToWide(m_holderKey), softNM, sakuseiNM,
            [&](std::u16string& csvLine, std::u16string& creatorName) {
                std::u16string holderText;
                std::u16string rec5;
                DescribeDocument(view, record, holderText, rec5, csvLine, creatorName);
            },
            [&] { return ExpectedRecords(view); });
        if (document == nullptr) return 0;
        if (m_holderRecords >= ExpectedRecords(view)) CompleteDocument(*document);
        return 1;
    });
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
    // The room kept for later records is not needed any more: the document is held until the end
    // of the conversion, beside all the others.
    document.second.shrink_to_fit();
    listener->DocumentComplete(document);
}

void CLCAccDataDefReport::DescribeDocument(CLCAccGeneric* view, int32_t record,
                                           std::u16string& holderText, std::u16string& rec5,
                                           std::u16string& csvLine, std::u16string& creatorName) {
    holderText = CLCAccCommon::ConvertToWide(Column(view, record, kHolderColumn));
    rec5 = nodetree::RecordNumberText(record);
    if (creatorName.empty()) {
        creatorName = CLCAccCommon::ConvertToWide(Column(view, record, kCreatorColumn));
    }

    csvLine = nodetree::MakeResultLine(kDocumentName, rec5, holderText);
}

int CLCAccDataDefReport::AddClosingTag(CSVConvResult& result) {
    return nodetree::AddClosingTag(result, id, "CLCAccDataDefReport::AddClosingTag");
}
