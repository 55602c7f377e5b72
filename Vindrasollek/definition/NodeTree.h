#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CLCAccCsvAccReport;
class CLCAccGeneric;

// Helpers shared by the two node families (specific-account and balance-certificate), which
// have no common base: reading item attributes, recording an internal error, and the walks over
// a node tree. The template tree is nested by "parent" ids that the definition file chooses, so
// its depth is not bounded by anything: every walk here keeps its own explicit stack.
namespace nodetree {

inline constexpr char16_t kUnexpectedError[] = u"想定しないエラーが発生しました。";
inline constexpr char16_t kNewFailed[] = u"クラスの生成(new)に失敗しました。";

// Records HCD6000E (replacing every entry of the error store) and writes a trace entry.
void RecordInternalError(const char* functionName, const char16_t* message = kUnexpectedError);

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
    int remembered = 0;
    std::vector<Node*> stack{&root};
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
// writing a record) so that a record costs a few allocations, not a few per item.
template <class Node>
struct ElementScratch {
    struct Visit {
        Node* node;
        size_t textBegin;  // own text (Normal) or whole WriteNode text (other nodes) in arena
        size_t textEnd;
        size_t end;  // index after the node's subtree
        bool normal;
        bool written;  // the element (or text) is part of the output
    };
    struct Frame {
        Node* node;
        size_t index;
        size_t nextChild;
        bool childWritten;
    };
    std::vector<Visit> visits;  // in document order (pre-order)
    std::vector<Frame> stack;
    std::vector<size_t> open;  // visits whose end tag is still to come
    std::u16string arena;
};

// The element text of an item and its subtree for one record, appended to out: each element is
// "<id>" own text, children's elements, "</id>". As in a recursive write, the children are made
// before the node's own text and the first failure ends the write; an element with no own text
// and no children's text is left out when the item has rejectEmpty. Items of class Normal are
// written here; any other node is asked for its WriteNode text.
//
// Two passes without recursion: the first makes every value in that order (post-order) and
// decides which elements are written, the second writes the tags in document order. Each byte of
// the result is written once, whatever the depth of the tree. Returns false (ok set to 0, out
// unchanged) on failure.
template <class Node, class Normal>
bool AppendElement(Normal& top, CLCAccGeneric* view, int32_t record, int& ok, std::u16string& out,
                   ElementScratch<Node>& scratch) {
    using Visit = typename ElementScratch<Node>::Visit;
    using Frame = typename ElementScratch<Node>::Frame;
    auto& visits = scratch.visits;
    auto& stack = scratch.stack;
    auto& arena = scratch.arena;
    visits.clear();
    stack.clear();
    arena.clear();

    visits.push_back(Visit{&top, 0, 0, 0, true, false});
    stack.push_back(Frame{&top, 0, 0, false});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.nextChild < frame.node->children.size()) {
            Node* child = frame.node->children[frame.nextChild++].get();
            const size_t index = visits.size();
            if (child->isNormal) {
                visits.push_back(Visit{child, 0, 0, 0, true, false});
                stack.push_back(Frame{child, index, 0, false});  // frame is not used after this
            } else {
                const size_t begin = arena.size();
                arena += child->WriteNode(view, record, ok);
                if (ok == 0) return false;
                const bool written = arena.size() != begin;
                visits.push_back(Visit{child, begin, arena.size(), index + 1, false, written});
                frame.childWritten = frame.childWritten || written;
            }
            continue;
        }
        const size_t begin = arena.size();
        frame.node->AppendNodeValue(view, record, ok, arena);
        if (ok == 0) return false;
        Visit& visit = visits[frame.index];
        visit.textBegin = begin;
        visit.textEnd = arena.size();
        visit.end = visits.size();
        visit.written = !(begin == arena.size() && !frame.childWritten && frame.node->rejectEmpty);
        stack.pop_back();
        if (visit.written && !stack.empty()) stack.back().childWritten = true;
    }

    auto& open = scratch.open;
    open.clear();
    const auto closeUpTo = [&](size_t index) {
        while (!open.empty() && visits[open.back()].end <= index) {
            out += u"</";
            out += visits[open.back()].node->id;
            out += u'>';
            open.pop_back();
        }
    };
    const std::u16string_view texts(arena);
    size_t index = 0;
    while (index < visits.size()) {
        closeUpTo(index);
        const Visit& visit = visits[index];
        if (!visit.written) {
            index = visit.end;
            continue;
        }
        const std::u16string_view text =
            texts.substr(visit.textBegin, visit.textEnd - visit.textBegin);
        if (!visit.normal) {
            out += text;
            ++index;
            continue;
        }
        out += u'<';
        out += visit.node->id;
        out += u'>';
        out += text;
        open.push_back(index);
        ++index;
    }
    closeUpTo(static_cast<size_t>(-1));
    return true;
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

// The parts of a produced document that do not depend on the record.
// https://<host><path>, the namespace URIs http://<host>/XSD/kyotsu and http://<host>/XSD/general.
const std::u16string& XmlHost();

// Appends the stylesheet instruction and the root start tag of a new document.
void AppendDocumentHead(std::u16string& out, std::u16string_view stylesheetPath,
                        std::u16string_view reportId, std::u16string_view reportVR,
                        std::u16string_view creatorName, std::u16string_view softNM);

// The four fields of a result-list line: "first","-","holder","file name". The first field and
// the holder text are quote-doubled; the file name is used as it is.
std::u16string MakeResultLine(std::u16string_view firstField, std::u16string_view holderText,
                              std::u16string_view fileName);

// Record number i + 1 as "%05d".
std::u16string RecordNumberText(int32_t record);

// Whether a text contains a pattern, by skipping (Horspool): the window moves by the distance
// that the low byte of its last unit allows, taken over the pattern's units with that low byte.
class TextFinder {
public:
    explicit TextFinder(std::u16string_view pattern) : m_pattern(pattern) {
        const size_t m = m_pattern.size();
        for (size_t& skip : m_skip) skip = m == 0 ? 1 : m;
        for (size_t i = 0; i + 1 < m; ++i) m_skip[m_pattern[i] & 0xFF] = m - 1 - i;
    }

    bool In(std::u16string_view text) const {
        const size_t m = m_pattern.size();
        if (m == 0) return true;
        for (size_t pos = 0; pos + m <= text.size(); pos += m_skip[text[pos + m - 1] & 0xFF]) {
            if (text[pos + m - 1] == m_pattern[m - 1] && text.substr(pos, m) == m_pattern) {
                return true;
            }
        }
        return false;
    }

private:
    std::u16string_view m_pattern;
    size_t m_skip[256];
};

// Appends "</reportId>" to every document of the map that does not contain it yet.
template <class DocumentMap>
void CloseDocuments(DocumentMap& documents, std::u16string_view reportId) {
    std::u16string tag = u"</";
    tag += reportId;
    tag += u'>';
    // Every document is searched whole: a skipping search reads a fraction of its units.
    const TextFinder finder(tag);
    for (auto& entry : documents) {
        std::u16string& xml = entry.second.second;
        if (xml.ends_with(tag) || finder.In(xml)) continue;
        xml += tag;
    }
}

}  // namespace nodetree
