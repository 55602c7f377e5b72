#include "common/CLCXDom.h"

#include <cstring>
#include <new>
#include <string>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/validators/DTD/DTDEntityDecl.hpp>

#include "common/XmlParserSupport.h"
#include "diagnostics/InternalError.h"

namespace {

using internalerror::kNewFailed;
using internalerror::kUnexpected;

// Thrown through the parser when the cancel flag stops a parse.
struct ParseCancelled {};

}  // namespace

// The DOM parser, watching the events that build the document: it stops the parse when the cancel
// flag is set, and fails it (a fatal error at the position reached, as the parser's own fatal
// errors) where an element nests deeper than kMaxDepth or an entity declares a replacement text
// longer than kMaxEntityText. The declaration is the one place that sees every entity before
// any use: references inside attribute values are expanded without an event of their own.
class CLCXDom::BoundedParser : public xercesc::XercesDOMParser {
public:
    const std::atomic<bool>* cancel = nullptr;

    void startDocument() override {
        depth = 0;
        XercesDOMParser::startDocument();
    }
    void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                      const XMLCh* const elemPrefix,
                      const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                      const XMLSize_t attrCount, const bool isEmpty, const bool isRoot) override {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) throw ParseCancelled{};
        // An empty element is ended by the base class itself, through endElement below.
        if (++depth > kMaxDepth) {
            Refuse(u"elements nest deeper than " + Decimal(kMaxDepth) + u" levels");
        }
        XercesDOMParser::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount, isEmpty,
                                      isRoot);
    }
    void endElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                    const bool isRoot, const XMLCh* const elemPrefix) override {
        XercesDOMParser::endElement(elemDecl, urlId, isRoot, elemPrefix);
        --depth;
    }
    void entityDecl(const xercesc::DTDEntityDecl& entityDecl, const bool isPEDecl,
                    const bool isIgnored) override {
        if (entityDecl.getValueLen() > kMaxEntityText) {
            Refuse(u"the replacement text of an entity is longer than " + Decimal(kMaxEntityText) +
                   u" characters");
        }
        XercesDOMParser::entityDecl(entityDecl, isPEDecl, isIgnored);
    }

private:
    [[noreturn]] void Refuse(const std::u16string& message) {
        throw xercesc::SAXParseException(message.c_str(), *getScanner()->getLocator());
    }
    static std::u16string Decimal(size_t value) {
        const std::string digits = std::to_string(value);
        return std::u16string(digits.begin(), digits.end());
    }

    size_t depth = 0;  // elements open at the current position
};

CLCXDom::CLCXDom() = default;

CLCXDom::~CLCXDom() { Terminate(); }

StepResult CLCXDom::Initialize() {
    static constexpr char kFunction[] = "CLCXDom::Initialize";
    try {
        if (!m_platform.Acquire()) {
            internalerror::Record(kFunction, kUnexpected);
            return kStepFailed;
        }
        if (m_domParser) return kStepSucceeded;
        try {
            m_domParser = std::make_unique<BoundedParser>();
        } catch (const std::bad_alloc&) {
            internalerror::Record(kFunction, kNewFailed);
            return kStepFailed;
        } catch (const xercesc::OutOfMemoryException&) {
            internalerror::Record(kFunction, kNewFailed);
            return kStepFailed;
        }
        // Always validate (documents without a grammar only give recoverable errors, which are
        // ignored), namespaces on, entity references replaced by their text.
        m_domParser->setValidationScheme(xercesc::XercesDOMParser::Val_Always);
        m_domParser->setDoNamespaces(true);
        m_domParser->setCreateEntityReferenceNodes(false);
        // Nothing outside the buffer is ever read; the resolver installed for each parse refuses
        // what is asked for anyway.
        m_domParser->setDisableDefaultEntityResolution(true);
        return kStepSucceeded;
    } catch (...) {
        internalerror::Record(kFunction, kUnexpected);
        return kStepFailed;
    }
}

void CLCXDom::Terminate() {
    // Destroying the parser destroys every document it built.
    m_current = nullptr;
    m_document = nullptr;
    m_domParser.reset();
    m_platform.Release();
}

StepResult CLCXDom::Parse(const char* bytes, const char16_t* bufferId, const char16_t* encoding) {
    static constexpr char kFunction[] = "CLCXDom::Parse";
    if (!m_domParser || bytes == nullptr || bufferId == nullptr || encoding == nullptr) {
        internalerror::Record(kFunction, kUnexpected);
        return kStepFailed;
    }
    try {
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes),
                                          std::strlen(bytes), bufferId, false);
        source.setEncoding(encoding);
        xercesc::HandlerBase handler;
        m_domParser->cancel = m_cancelFlag;
        {
            xmlsupport::ParseScope<xercesc::XercesDOMParser> scope(*m_domParser, handler);
            m_domParser->parse(source);
            xercesc::DOMDocument* parsed = m_domParser->getDocument();
            if (parsed == nullptr) {
                internalerror::Record(kFunction, kUnexpected);
                return kStepFailed;
            }
            m_document = parsed;
            m_current = parsed->getFirstChild();
        }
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
    if (m_document == nullptr) return -1;
    m_current = m_document->getFirstChild();
    return 0;
}

int CLCXDom::MoveToFirstChild() {
    if (m_current == nullptr) return -1;
    for (xercesc::DOMNode* node = m_current->getFirstChild(); node != nullptr;
         node = node->getNextSibling()) {
        if (node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) {
            m_current = node;
            return 0;
        }
    }
    return -1;
}

int CLCXDom::MoveToNextSibling() {
    if (m_current == nullptr) return -1;
    for (xercesc::DOMNode* node = m_current->getNextSibling(); node != nullptr;
         node = node->getNextSibling()) {
        if (node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) {
            m_current = node;
            return 0;
        }
    }
    return -1;
}

int CLCXDom::MoveToParent() {
    if (m_current == nullptr) return -1;
    xercesc::DOMNode* parent = m_current->getParentNode();
    if (parent == nullptr) return -1;
    m_current = parent;
    return 0;
}

std::u16string CLCXDom::GetNodeName() const {
    if (m_current == nullptr) return {};
    const XMLCh* name = m_current->getNodeName();
    return name != nullptr ? std::u16string(name) : std::u16string();
}

std::u16string CLCXDom::GetAttribute(std::u16string_view name) const {
    if (m_current == nullptr || m_current->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
        return {};
    const auto* element = static_cast<const xercesc::DOMElement*>(m_current);
    const std::u16string key(name);  // the parser wants a terminated name
    const xercesc::DOMAttr* attribute = element->getAttributeNode(key.c_str());
    if (attribute == nullptr) return {};
    const XMLCh* value = attribute->getValue();
    return value != nullptr ? std::u16string(value) : std::u16string();
}

bool CLCXDom::HasChildNodes() const { return m_current != nullptr && m_current->hasChildNodes(); }
