/*
 * Builds the text of the generated XML documents: the head of a new document, escaped column text,
 * UTF-8 document buffers, result-list lines and record numbers. A record's text is built in UTF-16
 * and converted once into a reused UTF-8 buffer, then copied into its document. JoinDocument and
 * InsertSections reserve extra room, so later records and the closing tag rarely move the
 * document. AddClosingTag finishes a result by closing each of its documents.
 */
#include "definition/NodeTree.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "common/CLCAccCommon.h"
#include "diagnostics/CSVConvResult.h"
#include "diagnostics/InternalError.h"
#include "platform/CodePage.h"
#include "validation/NumberText.h"

#ifndef VS_XML_HOST
#define VS_XML_HOST "xml.vindrasollek.example"
#endif

namespace nodetree {

int32_t ReadColumn(const std::u16string& text) {
    const int32_t number = numbertext::LeadingNumber(text);
    // LeadingNumber gives the 1-based column: 3 becomes column 2, while 0 or a negative number
    // gives -1.
    return number > 0 ? number - 1 : -1;
}

const std::u16string& XmlHost() {
    // Converted once, on the first call, and shared by every later call.
    static const std::u16string host = codepage::Utf8ToWide(VS_XML_HOST);
    return host;
}

void AppendDocumentHead(std::u16string& out, std::u16string_view stylesheetPath,
                        std::u16string_view reportId, std::u16string_view reportVR,
                        std::u16string_view creatorName, std::u16string_view softNM) {
    std::u16string date;
    std::u16string documentId;
    // The date and id that go into the sakuseiDay and id attributes come from this call.
    CLCAccCommon::GetDateAndID(date, documentId, reportId);

    const std::u16string& host = XmlHost();
    std::u16string kyotsu = u"http://";
    kyotsu += host;
    kyotsu += u"/XSD/kyotsu";

    out += u"<?xml-stylesheet type=\"text/xsl\" href=\"https://";
    out += host;
    out += stylesheetPath;
    out += u"\" ?>";

    out += u'<';
    out += reportId;
    out += u" VR=\"";
    out += reportVR;
    out += u"\" id=\"";
    out += documentId;
    out += u"\" page=\"1\" sakuseiDay=\"";
    out += date;
    out += u"\" sakuseiNM=\"";
    // Only the creator and software names are escaped; the other attribute values are appended as
    // they are.
    CLCAccCommon::EscapeXmlText(creatorName, out);
    out += u"\" softNM=\"";
    CLCAccCommon::EscapeXmlText(softNM, out);
    out += u"\" xmlns=\"";
    out += kyotsu;
    out += u"\" xmlns:gen=\"http://";
    out += host;
    out += u"/XSD/general\" xmlns:kyo=\"";
    out += kyotsu;
    out += u"\">";
}

namespace {

// Whether a unit is one that XML text escapes: & < > " '. All lie below 64.
constexpr uint64_t kEscapedUnits = (uint64_t{1} << u'&') | (uint64_t{1} << u'<') |
                                   (uint64_t{1} << u'>') | (uint64_t{1} << u'"') |
                                   (uint64_t{1} << u'\'');

bool NeedsEscape(std::u16string_view text) {
    for (const char16_t unit : text) {
        // The unit < 64 test comes first because shifting a 64-bit value by 64 or more is
        // undefined. For example, '&' is 38, so bit 38 of the mask is checked.
        if (unit < 64 && ((kEscapedUnits >> unit) & 1) != 0) return true;
    }
    return false;
}

}  // namespace

void AppendColumnText(std::string_view narrow, std::u16string& out) {
    const size_t start = out.size();
    codepage::AppendAnsiToWide(narrow, out);
    // When nothing needs escaping, the converted text stays where it was written and nothing is
    // copied.
    if (!NeedsEscape(std::u16string_view(out).substr(start))) return;
    // The plain text is copied out first, because escaping appends to the same string that is cut
    // back here.
    const std::u16string plain = out.substr(start);
    out.resize(start);
    CLCAccCommon::EscapeXmlText(plain, out);
}

std::string JoinDocument(std::u16string_view head, std::u16string_view body, size_t extraRoom,
                         std::string& utf8) {
    utf8.clear();
    codepage::AppendWideToUtf8(head, utf8);
    const size_t headBytes = utf8.size();
    codepage::AppendWideToUtf8(body, utf8);
    // Example: body of 500 units becomes 750 bytes and extraRoom is 1000, so the room is
    // 1000*750/500+8 = 1508 bytes.
    const size_t bodyBytes = utf8.size() - headBytes;
    // The later records are expected to look like the first: as many bytes per unit.
    const size_t room = body.empty() ? extraRoom : extraRoom * bodyBytes / body.size() + 8;
    std::string document;
    try {
        document.reserve(utf8.size() + room);
    } catch (const std::bad_alloc&) {
        // The room is only a hint: without it the document grows when it has to.
        document.reserve(utf8.size());
    }
    document.append(utf8);
    return document;
}

void InsertSections(std::string& document, size_t at, std::u16string_view sections,
                    std::u16string_view reportId, std::string& utf8) {
    utf8.clear();
    codepage::AppendWideToUtf8(sections, utf8);
    // The closing tag is counted here so that closing the document later does not reallocate it.
    const size_t needed = document.size() + utf8.size() + ClosingTagSize(reportId);
    if (document.capacity() < needed) {
        // Example: capacity 1000 and needed 1100 reserves 1500, so a holder with many records
        // grows in steps of half.
        document.reserve(std::max(needed, document.capacity() + document.capacity() / 2));
    }
    // at must not be past the end of the document, or std::string::insert throws out_of_range.
    document.insert(at, utf8);
}

size_t FindLastTag(std::string_view document, std::u16string_view asciiTag) {
    std::string tag;
    tag.reserve(asciiTag.size());
    // Each unit becomes one byte, which matches the tag's UTF-8 form only for ASCII tags.
    for (const char16_t unit : asciiTag) tag += static_cast<char>(unit);
    return document.rfind(tag);
}

// m_finder keeps a view of m_tag, so m_tag must be declared first, and copying is deleted.
ClosingTag::ClosingTag(std::u16string_view reportId)
    : m_tag("</" + codepage::WideToUtf8(reportId) + ">"), m_finder(m_tag) {}

std::u16string MakeResultLine(std::u16string_view documentName, std::u16string_view firstField,
                              std::u16string_view holderText) {
    std::u16string fileName(documentName);
    fileName += u'_';
    // Example: "Doc", "A", "B" give the file name Doc_A_B.xml.
    fileName += CLCAccCommon::ReplaceInvalidFileNameChar(firstField);
    fileName += u'_';
    fileName += CLCAccCommon::ReplaceInvalidFileNameChar(holderText);
    fileName += u".xml";
    std::u16string line;
    line.reserve(firstField.size() + holderText.size() + fileName.size() + 16);
    line += u'"';
    line += CLCAccCommon::DoubleQuoteForCsv(firstField);
    line += u"\",\"-\",\"";
    line += CLCAccCommon::DoubleQuoteForCsv(holderText);
    line += u"\",\"";
    line += fileName;
    line += u'"';
    return line;
}

int AddClosingTag(CSVConvResult& result, std::u16string_view reportId, const char* functionName) {
    // Any exception from closing is recorded under functionName and reported as 0.
    try {
        if (result.Documents().empty()) {
            internalerror::Record(functionName);
            return 0;
        }
        CloseDocuments(result.Documents(), reportId);
        return 1;
    } catch (...) {
        internalerror::Record(functionName);
        return 0;
    }
}

std::u16string RecordNumberText(int32_t record) {
    char buffer[16];
    // The 0-based record 41 prints as "00042", and 16 bytes hold any int32_t value.
    std::snprintf(buffer, sizeof buffer, "%05d", record + 1);
    return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

}  // namespace nodetree
