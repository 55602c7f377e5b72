#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "diagnostics/InternalError.h"

class CLCAccCsvAccReport;
class CLCAccGeneric;
class CSVConvResult;

// Helpers shared by the two node families (specific-account and balance-certificate), which
// have no common base: reading item attributes and the walks over a node tree. The template tree
// is nested by "parent" ids that the definition file chooses, so its depth is not bounded by
// anything: every walk here keeps its own explicit stack.
namespace nodetree {

// A flag attribute is set only by the exact text "1".
inline bool ReadFlag(const std::u16string& text) { return text == u"1"; }
// A 1-based column attribute (leading number as the shell reads it): above 0 gives the 0-based
// column, anything else -1.
int32_t ReadColumn(const std::u16string& text);

// Deletes a subtree without recursion: the children's children are moved into a work list before
// each child dies, so no destructor ever has a child left to delete.
template <class Node>
void DestroyChildren(std::vector<std::unique_ptr<Node>>& children) {
    std::vector<std::unique_ptr<Node>> pending = std::move(children);
    children.clear();
    while (!pending.empty()) {
        std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->children) pending.push_back(std::move(child));
        node->children.clear();
    }
}

// Places node under the first node of root's subtree, in the order root, then its children from
// the last to the first, each depth first, whose id equals node->parent. 1 placed (node moved),
// 0 not placed.
template <class Node>
int PlaceUnderParent(Node& root, std::unique_ptr<Node>& node) {
    std::vector<Node*> stack{&root};
    while (!stack.empty()) {
        Node* candidate = stack.back();
        stack.pop_back();
        if (candidate->id == node->parent) {
            candidate->children.push_back(std::move(node));
            return 1;
        }
        // Pushed first to last, so that the last child is visited first.
        for (auto& child : candidate->children) stack.push_back(child.get());
    }
    return 0;
}

// The validation walk of a subtree for one record: a node's validator runs first, and a
// non-zero result ends that node (its children are not visited); 1 ends the whole walk. The
// result is the last non-zero result met, or 0. Same outcome as visiting children in order and
// keeping the last non-zero child result, at every level.
template <class Node>
int ValidateSubtree(Node& root, CLCAccCsvAccReport* csvReport, int32_t record) {
    // Depth-first with a stack of its own; a record's walk costs one allocation.
    std::vector<Node*> stack;
    stack.reserve(32);
    stack.push_back(&root);
    int remembered = 0;
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        if (node->validator) {
            const int r = node->validator->ValidateCsv(csvReport, record);
            if (r == 1) return 1;
            if (r != 0) {
                if (node == &root) return r;
                remembered = r;
                continue;
            }
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
    return remembered;
}

// Working storage of AppendElement, kept by a caller that writes many elements (a report node
// writing record after record) so that a record costs no allocation once the buffers have grown.
template <class Node>
struct ElementScratch {
    struct Frame {
        Node* node;
        size_t mark;          // where the element's start tag begins in out
        size_t contentStart;  // just after the start tag
        size_t nextChild;
        bool childWritten;
    };
    // The own text of an element that also has children's text: it belongs just after the start
    // tag, before the children's text that was written first.
    struct OwnText {
        size_t at;  // position in out, counted without any other own text moved in
        size_t begin;
        size_t end;  // range in ownTexts
    };
    std::vector<Frame> stack;
    std::vector<OwnText> moved;
    std::u16string ownTexts;
    std::u16string merged;
};

// Moves the own texts that AppendElement set aside to their places in out[from..]: one pass over
// the text, whatever the number of them.
template <class Node>
void PlaceOwnTexts(std::u16string& out, size_t from, ElementScratch<Node>& scratch) {
    auto& moved = scratch.moved;
    std::sort(moved.begin(), moved.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    std::u16string& merged = scratch.merged;
    merged.clear();
    size_t copied = from;
    for (const auto& text : moved) {
        merged.append(out, copied, text.at - copied);
        merged.append(scratch.ownTexts, text.begin, text.end - text.begin);
        copied = text.at;
    }
    merged.append(out, copied);
    out.replace(from, std::u16string::npos, merged);
}

// The element text of an item and its subtree for one record, appended to out: each element is
// "<id>" own text, children's elements, "</id>". As in a recursive write, the children are made
// before the node's own text and the first failure ends the write; an element with no own text
// and no children's text is left out when the item has rejectEmpty. Items of class Normal are
// written here; any other node is asked for its WriteNode text.
//
// One pass without recursion, straight into out: a start tag is written on the way down and
// taken back (out cut at its mark) when the element turns out to be left out. An element's own
// text is made after its children's; when both are there (a value on a grouping item, which the
// shipped definitions do not have) the own text is set aside and moved in front of the children's
// text at the end, in one pass, so each unit is still copied a bounded number of times whatever
// the depth of the tree. Returns false (ok set to 0, out unchanged) on failure.
template <class Node, class Normal>
bool AppendElement(Normal& top, CLCAccGeneric* view, int32_t record, int& ok, std::u16string& out,
                   ElementScratch<Node>& scratch) {
    auto& stack = scratch.stack;
    stack.clear();
    scratch.moved.clear();
    scratch.ownTexts.clear();
    const size_t start = out.size();
    const auto fail = [&] {
        out.resize(start);
        return false;
    };
    const auto open = [&](Node* node) {
        const size_t mark = out.size();
        out += u'<';
        out += node->id;
        out += u'>';
        stack.push_back({node, mark, out.size(), 0, false});
    };

    open(&top);
    while (!stack.empty()) {
        auto& frame = stack.back();
        if (frame.nextChild < frame.node->children.size()) {
            Node* child = frame.node->children[frame.nextChild++].get();
            if (child->isNormal) {
                open(child);  // frame is not used after this
                continue;
            }
            const size_t before = out.size();
            out += child->WriteNode(view, record, ok);
            if (ok == 0) return fail();
            frame.childWritten = frame.childWritten || out.size() != before;
            continue;
        }
        const size_t childrenEnd = out.size();
        frame.node->AppendNodeValue(view, record, ok, out);
        if (ok == 0) return fail();
        const bool ownText = out.size() != childrenEnd;
        const bool written = ownText || frame.childWritten || !frame.node->rejectEmpty;
        if (!written) {
            out.resize(frame.mark);
        } else {
            if (ownText && childrenEnd != frame.contentStart) {
                const size_t begin = scratch.ownTexts.size();
                scratch.ownTexts.append(out, childrenEnd);
                scratch.moved.push_back({frame.contentStart, begin, scratch.ownTexts.size()});
                out.resize(childrenEnd);
            }
            out += u"</";
            out += frame.node->id;
            out += u'>';
        }
        stack.pop_back();
        if (written && !stack.empty()) stack.back().childWritten = true;
    }
    if (!scratch.moved.empty()) PlaceOwnTexts(out, start, scratch);
    return true;
}

// WriteNode of the item classes of both families: the element text of top for one record, empty
// when the element is left out or on failure (ok set to 0; a throw recorded under functionName).
template <class Node, class Normal>
std::u16string WriteElement(Normal& top, CLCAccGeneric* view, int32_t record, int& ok,
                            const char* functionName) {
    std::u16string text;
    try {
        ElementScratch<Node> scratch;
        if (!AppendElement<Node>(top, view, record, ok, text, scratch)) return {};
    } catch (...) {
        internalerror::Record(functionName);
        ok = 0;
        return {};
    }
    return text;
}

// A child of a report node for one record, appended to out; false (ok 0) on failure.
template <class Node, class Normal>
bool AppendChild(Node& child, CLCAccGeneric* view, int32_t record, int& ok, std::u16string& out,
                 ElementScratch<Node>& scratch) {
    if (child.isNormal) {
        return AppendElement<Node, Normal>(static_cast<Normal&>(child), view, record, ok, out,
                                           scratch);
    }
    out += child.WriteNode(view, record, ok);
    return ok != 0;
}

// The buffers a report node reuses from record to record, so that writing a record allocates
// only what it stores.
template <class Node>
struct DocumentScratch {
    ElementScratch<Node> elements;
    std::u16string body;      // the children's text of a holder's first record
    std::u16string head;      // stylesheet instruction and root start tag of a new document
    std::u16string sections;  // what a later record inserts into its document
    std::string utf8;         // head and body, or sections, as they go into the document
};

// A column's text (code page) as element text, appended to out: converted straight into out and
// escaped only when it holds a character that needs it, which cell texts seldom do. The same
// text as CLCAccCommon::AppendXmlText.
void AppendColumnText(std::string_view narrow, std::u16string& out);

// Records per document key over a whole record view, counted once per view (and again when the
// view or its number of records changes): how many records a new document is going to take, so
// that its buffer is made large enough once instead of growing (and being copied) with each later
// record. Only a size hint: what is written never depends on it.
class RecordTally {
public:
    // The records of key in the view (1 for a key that keyOf never gave). keyOf(i, key) makes the
    // key of record i and returns false for a record that has none.
    template <class KeyOf>
    uint32_t Of(const void* view, int32_t records, const std::string& key, KeyOf&& keyOf) {
        if (view != m_view || records != m_records) {
            m_counts.clear();
            m_view = view;
            m_records = records;
            std::string recordKey;
            for (int32_t i = 0; i < records; ++i) {
                if (keyOf(i, recordKey)) ++m_counts[recordKey];
            }
        }
        const auto found = m_counts.find(key);
        return found == m_counts.end() ? 1 : found->second;
    }

private:
    const void* m_view = nullptr;
    int32_t m_records = -1;
    std::unordered_map<std::string, uint32_t> m_counts;
};

// The room to keep in a new document, beyond its closing tag, for the later records of its
// holder: each is expected to add about what the first record's sections took, with half as much
// again for records whose texts are longer (room never written is never touched).
inline size_t RoomForLaterRecords(uint32_t expectedRecords, size_t sectionsSize) {
    if (expectedRecords <= 1) return 0;
    const size_t later = static_cast<size_t>(expectedRecords - 1) * sectionsSize;
    return later + later / 2;
}

// The parts of a produced document that do not depend on the record.
// https://<host><path>, the namespace URIs http://<host>/XSD/kyotsu and http://<host>/XSD/general.
const std::u16string& XmlHost();

// Appends the stylesheet instruction and the root start tag of a new document.
void AppendDocumentHead(std::u16string& out, std::u16string_view stylesheetPath,
                        std::u16string_view reportId, std::u16string_view reportVR,
                        std::u16string_view creatorName, std::u16string_view softNM);

// The length of "</reportId>", which every document gets at the end.
inline size_t ClosingTagSize(std::u16string_view reportId) { return reportId.size() + 3; }

// Documents are stored in UTF-8, the form their files and the size check want (half the memory
// of UTF-16 for the tags and the numbers that make most of them); a record's text is written in
// UTF-16 and converted once, when it goes into its document: InsertSections and JoinDocument
// convert into utf8, a buffer reused from record to record, and copy the exact bytes into the
// document.

// Inserts a later record's sections (UTF-16) into its document (UTF-8) at byte position at. The
// buffer grows by half when it is full (enough to keep a holder of many records linear) and
// keeps room for the closing tag.
void InsertSections(std::string& document, size_t at, std::u16string_view sections,
                    std::u16string_view reportId, std::string& utf8);

// A new document: head then body (UTF-16), converted to UTF-8 into a buffer with room for about
// extraRoom more units (the closing tag and the expected later records, counted in the body's
// bytes per unit), so that neither closing the document nor, as a rule, its later records move
// it again.
std::string JoinDocument(std::u16string_view head, std::u16string_view body, size_t extraRoom,
                         std::string& utf8);

// The byte position of the last occurrence of an ASCII tag in a UTF-8 document, or npos.
size_t FindLastTag(std::string_view document, std::u16string_view asciiTag);

// The four fields of a result-list line: "first","-","holder","file name", where the file name is
// "<documentName>_<first>_<holder>.xml" with the characters a file name cannot hold replaced.
// The first field and the holder text are quote-doubled in the line.
std::u16string MakeResultLine(std::u16string_view documentName, std::u16string_view firstField,
                              std::u16string_view holderText);

// Record number i + 1 as "%05d".
std::u16string RecordNumberText(int32_t record);

// Where a text contains a pattern, by skipping (Horspool): the window moves by the distance
// that the low byte of its last unit allows, taken over the pattern's units with that low byte.
template <class Char>
class BasicTextFinder {
public:
    using View = std::basic_string_view<Char>;

    explicit BasicTextFinder(View pattern) : m_pattern(pattern) {
        const size_t m = m_pattern.size();
        for (size_t& skip : m_skip) skip = m == 0 ? 1 : m;
        for (size_t i = 0; i + 1 < m; ++i) m_skip[LowByte(m_pattern[i])] = m - 1 - i;
    }

    bool In(View text) const { return Find(text) != View::npos; }

    // The position of the first occurrence, or npos.
    size_t Find(View text) const {
        const size_t m = m_pattern.size();
        if (m == 0) return 0;
        for (size_t pos = 0; pos + m <= text.size(); pos += m_skip[LowByte(text[pos + m - 1])]) {
            if (text[pos + m - 1] == m_pattern[m - 1] && text.substr(pos, m) == m_pattern) {
                return pos;
            }
        }
        return View::npos;
    }

private:
    static size_t LowByte(Char unit) {
        return static_cast<size_t>(static_cast<std::make_unsigned_t<Char>>(unit) & 0xFF);
    }

    View m_pattern;
    size_t m_skip[256];
};
using TextFinder = BasicTextFinder<char16_t>;

// "</reportId>", which closes every document, and the search for it.
class ClosingTag {
public:
    explicit ClosingTag(std::u16string_view reportId);
    ClosingTag(const ClosingTag&) = delete;
    ClosingTag& operator=(const ClosingTag&) = delete;

    // Appends the tag to a document (UTF-8) that does not contain it yet. Every document is
    // searched whole: a skipping search reads a fraction of its bytes.
    void Close(std::string& xml) const {
        if (xml.ends_with(m_tag) || m_finder.In(xml)) return;
        xml += m_tag;
    }

private:
    std::string m_tag;
    BasicTextFinder<char> m_finder;  // refers to m_tag
};

// Appends "</reportId>" to every document of the map that does not contain it yet.
template <class DocumentMap>
void CloseDocuments(DocumentMap& documents, std::u16string_view reportId) {
    const ClosingTag tag(reportId);
    for (auto& entry : documents) tag.Close(entry.second.second);
}

// The AddClosingTag of both report nodes: closes every document of result. 0 when there is no
// document (an internal error, recorded under functionName), else 1.
int AddClosingTag(CSVConvResult& result, std::u16string_view reportId, const char* functionName);

}  // namespace nodetree
