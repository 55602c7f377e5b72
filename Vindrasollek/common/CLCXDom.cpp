#include "common/CLCXDom.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/validators/DTD/DTDElementDecl.hpp>
#include <xercesc/validators/DTD/DTDEntityDecl.hpp>
#include <xercesc/validators/DTD/DTDValidator.hpp>

#include "common/XmlParserSupport.h"
#include "diagnostics/InternalError.h"

namespace {

using internalerror::kNewFailed;
using internalerror::kUnexpected;

// Thrown through the parser when the cancel flag stops a parse.
struct ParseCancelled {};
// Thrown through the parser by a declaration of an XML version no document can have.
struct UnsupportedVersion {};

}  // namespace

// A parsed document, as far as the cursor can reach it: the document node, every element with
// its name and attributes, and the comments, processing instructions and document type beside
// the root (the cursor starts on the document's first child, whatever it is). Inside an element
// only the element children are kept; text, comments and instructions there only count for
// HasChildNodes. Names and values share one text buffer, so a document costs a few allocations.
class CLCXDom::Tree {
public:
    enum class Kind : uint8_t { Document, Element, Other };
    struct Span {
        uint32_t offset = 0;
        uint32_t length = 0;
    };
    struct Attribute {
        Span name;
        Span value;
    };
    struct Node {
        Kind kind = Kind::Other;
        bool hasChildNodes = false;
        Span name;
        uint32_t firstAttribute = 0;
        uint32_t attributeCount = 0;
        int parent = -1;
        int firstChild = -1;
        int lastChild = -1;
        int nextSibling = -1;
    };

    static constexpr int kDocument = 0;

    Tree() {
        m_nodes.push_back(Node{Kind::Document, false, Keep(u"#document"), 0, 0, -1, -1, -1, -1});
    }

    const Node& At(int node) const { return m_nodes[static_cast<size_t>(node)]; }
    std::u16string Text(Span span) const { return m_text.substr(span.offset, span.length); }

    // The first element among node and its following siblings; -1 when there is none.
    int ElementFrom(int node) const {
        while (node >= 0 && At(node).kind != Kind::Element) node = At(node).nextSibling;
        return node;
    }

    std::u16string Attribute(int node, std::u16string_view name) const {
        const Node& element = At(node);
        for (uint32_t i = 0; i < element.attributeCount; ++i) {
            const struct Attribute& attribute = m_attributes[element.firstAttribute + i];
            if (View(attribute.name) == name) return Text(attribute.value);
        }
        return {};
    }

    // Adds a node under parent, after its last child; returns the new node.
    int Append(int parent, Kind kind, Span name) {
        Node node;
        node.kind = kind;
        node.name = name;
        node.parent = parent;
        node.firstAttribute = static_cast<uint32_t>(m_attributes.size());
        const int added = static_cast<int>(m_nodes.size());
        m_nodes.push_back(node);
        Node& above = m_nodes[static_cast<size_t>(parent)];
        if (above.lastChild >= 0) {
            m_nodes[static_cast<size_t>(above.lastChild)].nextSibling = added;
        } else {
            above.firstChild = added;
        }
        above.lastChild = added;
        above.hasChildNodes = true;
        return added;
    }
    // Adds an attribute to the node added last.
    void AddAttribute(const XMLCh* name, const XMLCh* value) {
        m_attributes.push_back({Keep(name), Keep(value)});
        ++m_nodes.back().attributeCount;
    }
    void MarkChildNodes(int node) { m_nodes[static_cast<size_t>(node)].hasChildNodes = true; }

    Span Keep(std::u16string_view text) {
        const Span span{static_cast<uint32_t>(m_text.size()), static_cast<uint32_t>(text.size())};
        m_text.append(text);
        return span;
    }
    Span Keep(const XMLCh* text) { return Keep(std::u16string_view(text != nullptr ? text : u"")); }

private:
    std::u16string_view View(Span span) const {
        return std::u16string_view(m_text).substr(span.offset, span.length);
    }

    std::vector<Node> m_nodes;  // m_nodes[kDocument] is the document node
    std::vector<struct Attribute> m_attributes;
    std::u16string m_text;
};

// The parser: refuses a document whose entity declares a replacement text longer than
// kMaxEntityText (the declaration is the one place that sees every entity before any use:
// references inside attribute values are expanded without an event of their own), and tells the
// builder of the document type.
class CLCXDom::BoundedParser : public xercesc::SAXParser {
public:
    // The parser's own validator writes out the message of every validity error it reports, and
    // a definition without grammar gives one for each element and attribute; none of them is
    // fatal and the handler of a parse ignores them all. A validator of our own, which the
    // parser never connects to its error reporting, validates alike and counts the same errors
    // without writing their messages.
    BoundedParser() : SAXParser(new xercesc::DTDValidator()) {}

    // Parses source into the builder's tree. The handler takes the declarations: the parser
    // reports them (and the document type) to us only while it has one.
    void ParseInto(const xercesc::InputSource& source, TreeBuilder& builder,
                   xercesc::DTDHandler& handler);

    void doctypeDecl(const xercesc::DTDElementDecl& elemDecl, const XMLCh* const publicId,
                     const XMLCh* const systemId, const bool hasIntSubset,
                     const bool hasExtSubset) override;
    void entityDecl(const xercesc::DTDEntityDecl& entityDecl, const bool isPEDecl,
                    const bool isIgnored) override {
        if (entityDecl.getValueLen() > kMaxEntityText) {
            Refuse(u"the replacement text of an entity is longer than " + Decimal(kMaxEntityText) +
                   u" characters");
        }
        SAXParser::entityDecl(entityDecl, isPEDecl, isIgnored);
    }

    // Fails the parse with a fatal error at the position reached, as the parser's own.
    [[noreturn]] void Refuse(const std::u16string& message) {
        throw xercesc::SAXParseException(message.c_str(), *getScanner().getLocator());
    }
    static std::u16string Decimal(size_t value) {
        const std::string digits = std::to_string(value);
        return std::u16string(digits.begin(), digits.end());
    }

private:
    TreeBuilder* m_builder = nullptr;  // set for the time of a parse
};

// Builds the tree of one parse from the parser's document events. It stops the parse when the
// cancel flag is set and fails it where an element nests deeper than kMaxDepth.
class CLCXDom::TreeBuilder : public xercesc::XMLDocumentHandler {
public:
    TreeBuilder(BoundedParser& parser, Tree& tree, const std::atomic<bool>* cancel)
        : m_parser(parser), m_tree(tree), m_cancel(cancel) {}

    void DocumentType(const XMLCh* name) {
        m_tree.Append(Tree::kDocument, Tree::Kind::Other, m_tree.Keep(name));
    }

    void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int /*urlId*/,
                      const XMLCh* const elemPrefix,
                      const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                      const XMLSize_t attrCount, const bool isEmpty,
                      const bool /*isRoot*/) override {
        if (m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed)) {
            throw ParseCancelled{};
        }
        if (m_open.size() > kMaxDepth) {
            m_parser.Refuse(u"elements nest deeper than " + BoundedParser::Decimal(kMaxDepth) +
                            u" levels");
        }
        const int element = m_tree.Append(m_open.back(), Tree::Kind::Element,
                                          m_tree.Keep(QualifiedName(elemDecl, elemPrefix)));
        for (XMLSize_t i = 0; i < attrCount; ++i) {
            const xercesc::XMLAttr* attribute = attrList.elementAt(i);
            m_tree.AddAttribute(attribute->getQName(), attribute->getValue());
        }
        if (!isEmpty) m_open.push_back(element);  // an empty element gets no end event
    }
    void endElement(const xercesc::XMLElementDecl& /*elemDecl*/, const unsigned int /*uriId*/,
                    const bool /*isRoot*/, const XMLCh* const /*prefixName*/) override {
        if (m_open.size() > 1) m_open.pop_back();
    }
    void docCharacters(const XMLCh* const /*chars*/, const XMLSize_t /*length*/,
                       const bool /*cdataSection*/) override {
        m_tree.MarkChildNodes(m_open.back());
    }
    void ignorableWhitespace(const XMLCh* const /*chars*/, const XMLSize_t /*length*/,
                             const bool /*cdataSection*/) override {
        m_tree.MarkChildNodes(m_open.back());
    }
    void docComment(const XMLCh* const /*comment*/) override { Other(u"#comment"); }
    void docPI(const XMLCh* const target, const XMLCh* const /*data*/) override {
        Other(target != nullptr ? std::u16string_view(target) : std::u16string_view());
    }
    void startDocument() override {}
    void endDocument() override {}
    void resetDocument() override {}
    void startEntityReference(const xercesc::XMLEntityDecl& /*entDecl*/) override {}
    void endEntityReference(const xercesc::XMLEntityDecl& /*entDecl*/) override {}
    // A declaration of any version but 1.0 or 1.1 leaves the parser with a recoverable error
    // only, but a document of that version cannot be built: the parse fails as an unexpected
    // error (no parser message), as it always has.
    void XMLDecl(const XMLCh* const versionStr, const XMLCh* const /*encodingStr*/,
                 const XMLCh* const /*standaloneStr*/,
                 const XMLCh* const /*actualEncodingStr*/) override {
        if (versionStr == nullptr) return;
        const std::u16string_view version(versionStr);
        if (version != u"1.0" && version != u"1.1") throw UnsupportedVersion{};
    }

private:
    // The element's name as the document wrote it: prefix:local, or local alone.
    std::u16string_view QualifiedName(const xercesc::XMLElementDecl& elemDecl,
                                      const XMLCh* prefix) {
        const XMLCh* local = elemDecl.getBaseName();
        if (prefix == nullptr || *prefix == 0) return local != nullptr ? local : u"";
        m_name.assign(prefix);
        m_name += u':';
        if (local != nullptr) m_name += local;
        return m_name;
    }
    // A comment or instruction beside the root is a node of its own; inside an element it only
    // counts as a child.
    void Other(std::u16string_view name) {
        if (m_open.size() == 1) {
            m_tree.Append(Tree::kDocument, Tree::Kind::Other, m_tree.Keep(name));
        } else {
            m_tree.MarkChildNodes(m_open.back());
        }
    }

    BoundedParser& m_parser;
    Tree& m_tree;
    const std::atomic<bool>* m_cancel;
    std::vector<int> m_open{Tree::kDocument};  // the document, then the open elements
    std::u16string m_name;
};

void CLCXDom::BoundedParser::ParseInto(const xercesc::InputSource& source, TreeBuilder& builder,
                                       xercesc::DTDHandler& handler) {
    // Takes the builder and the handler off again on every path.
    struct Attached {
        BoundedParser& parser;
        TreeBuilder& builder;
        ~Attached() {
            parser.setDTDHandler(nullptr);
            parser.removeAdvDocHandler(&builder);
            parser.m_builder = nullptr;
        }
    } attached{*this, builder};
    m_builder = &builder;
    installAdvDocHandler(&builder);
    setDTDHandler(&handler);
    parse(source);
}

void CLCXDom::BoundedParser::doctypeDecl(const xercesc::DTDElementDecl& elemDecl,
                                         const XMLCh* const publicId, const XMLCh* const systemId,
                                         const bool hasIntSubset, const bool hasExtSubset) {
    SAXParser::doctypeDecl(elemDecl, publicId, systemId, hasIntSubset, hasExtSubset);
    if (m_builder != nullptr) m_builder->DocumentType(elemDecl.getFullName());
}

CLCXDom::CLCXDom() = default;

CLCXDom::~CLCXDom() { Terminate(); }

StepResult CLCXDom::Initialize() {
    static constexpr char kFunction[] = "CLCXDom::Initialize";
    try {
        if (!m_platform.Acquire()) {
            internalerror::Record(kFunction, kUnexpected);
            return kStepFailed;
        }
        if (m_parser) return kStepSucceeded;
        try {
            m_parser = std::make_unique<BoundedParser>();
        } catch (const std::bad_alloc&) {
            internalerror::Record(kFunction, kNewFailed);
            return kStepFailed;
        } catch (const xercesc::OutOfMemoryException&) {
            internalerror::Record(kFunction, kNewFailed);
            return kStepFailed;
        }
        // Always validate (documents without a grammar only give recoverable errors, which are
        // ignored), namespaces on, entity references replaced by their text.
        m_parser->setValidationScheme(xercesc::SAXParser::Val_Always);
        m_parser->setDoNamespaces(true);
        // Nothing outside the buffer is ever read; the resolver installed for each parse refuses
        // what is asked for anyway.
        m_parser->setDisableDefaultEntityResolution(true);
        return kStepSucceeded;
    } catch (...) {
        internalerror::Record(kFunction, kUnexpected);
        return kStepFailed;
    }
}

void CLCXDom::Terminate() {
    m_current = -1;
    m_document.reset();
    m_parser.reset();
    m_platform.Release();
}

StepResult CLCXDom::Parse(const char* bytes, const char16_t* bufferId, const char16_t* encoding) {
    static constexpr char kFunction[] = "CLCXDom::Parse";
    if (!m_parser || bytes == nullptr || bufferId == nullptr || encoding == nullptr) {
        internalerror::Record(kFunction, kUnexpected);
        return kStepFailed;
    }
    try {
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes),
                                          std::strlen(bytes), bufferId, false);
        source.setEncoding(encoding);
        xercesc::HandlerBase handler;
        auto tree = std::make_unique<Tree>();
        TreeBuilder builder(*m_parser, *tree, m_cancelFlag);
        {
            xmlsupport::ParseScope<xercesc::SAXParser> scope(*m_parser, handler);
            m_parser->ParseInto(source, builder, handler);
        }
        m_document = std::move(tree);
        m_current = m_document->At(Tree::kDocument).firstChild;
        return kStepSucceeded;
    } catch (const ParseCancelled&) {
        return kStepFailed;  // the operation ends as cancelled: nothing to report
    } catch (const xercesc::SAXParseException& e) {
        const std::u16string text =
            xmlsupport::ParseFailureText(e.getMessage(), e.getLineNumber(), e.getColumnNumber());
        internalerror::Record(kFunction, text.c_str());
    } catch (...) {
        internalerror::Record(kFunction, kUnexpected);
    }
    return kStepFailed;
}

int CLCXDom::MoveToDocumentStart() {
    if (!m_document) return -1;
    m_current = m_document->At(Tree::kDocument).firstChild;
    return 0;
}

int CLCXDom::MoveToFirstChild() {
    if (m_current < 0) return -1;
    const int child = m_document->ElementFrom(m_document->At(m_current).firstChild);
    if (child < 0) return -1;
    m_current = child;
    return 0;
}

int CLCXDom::MoveToNextSibling() {
    if (m_current < 0) return -1;
    const int sibling = m_document->ElementFrom(m_document->At(m_current).nextSibling);
    if (sibling < 0) return -1;
    m_current = sibling;
    return 0;
}

int CLCXDom::MoveToParent() {
    if (m_current < 0) return -1;
    const int parent = m_document->At(m_current).parent;
    if (parent < 0) return -1;
    m_current = parent;
    return 0;
}

std::u16string CLCXDom::GetNodeName() const {
    if (m_current < 0) return {};
    return m_document->Text(m_document->At(m_current).name);
}

std::u16string CLCXDom::GetAttribute(std::u16string_view name) const {
    if (m_current < 0 || m_document->At(m_current).kind != Tree::Kind::Element) return {};
    return m_document->Attribute(m_current, name);
}

bool CLCXDom::HasChildNodes() const {
    return m_current >= 0 && m_document->At(m_current).hasChildNodes;
}
