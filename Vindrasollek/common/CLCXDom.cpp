#include "common/CLCXDom.h"

#include <cstring>
#include <new>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>

#include "common/XmlParserSupport.h"
#include "diagnostics/CLCDebugDump.h"
#include "diagnostics/CLCValidResult.h"

namespace {

constexpr char16_t kUnexpected[] = u"想定しないエラーが発生しました。";
constexpr char16_t kCreationFailed[] = u"クラスの生成(new)に失敗しました。";

void InternalError(const char* functionName, const char16_t* message) {
    CLCValidResult::GetInstance()->SetUnexpectedError();
    VS_TRACE(functionName, message);
}

// Installs the handler, the refusing resolver and the expansion limit for one parse and takes them
// off again on every path, so the parser never keeps pointers to objects of a finished parse.
class ParseScope {
public:
    ParseScope(xercesc::XercesDOMParser& parser, xercesc::ErrorHandler& handler,
               xercesc::EntityResolver& resolver, xercesc::SecurityManager& security)
        : parser_(parser) {
        parser_.reset();
        parser_.setErrorHandler(&handler);
        parser_.setEntityResolver(&resolver);
        parser_.setSecurityManager(&security);
    }
    ~ParseScope() {
        try {
            parser_.reset();
        } catch (...) {
        }
        parser_.setErrorHandler(nullptr);
        parser_.setEntityResolver(nullptr);
        parser_.setSecurityManager(nullptr);
    }
    ParseScope(const ParseScope&) = delete;
    ParseScope& operator=(const ParseScope&) = delete;

private:
    xercesc::XercesDOMParser& parser_;
};

}  // namespace

CLCXDom::CLCXDom() = default;

CLCXDom::~CLCXDom() { Terminate(); }

int CLCXDom::Initialize() {
    static constexpr char kFunction[] = "CLCXDom::Initialize";
    try {
        if (!platformHeld) {
            if (!xmlsupport::AcquirePlatform()) {
                InternalError(kFunction, kUnexpected);
                return 0;
            }
            platformHeld = true;
        }
        if (domParser) return 1;
        try {
            domParser = std::make_unique<xercesc::XercesDOMParser>();
        } catch (const std::bad_alloc&) {
            InternalError(kFunction, kCreationFailed);
            return 0;
        } catch (const xercesc::OutOfMemoryException&) {
            InternalError(kFunction, kCreationFailed);
            return 0;
        }
        // Always validate (documents without a grammar only give recoverable errors, which are
        // ignored), namespaces on, entity references replaced by their text.
        domParser->setValidationScheme(xercesc::XercesDOMParser::Val_Always);
        domParser->setDoNamespaces(true);
        domParser->setCreateEntityReferenceNodes(false);
        // Nothing outside the buffer is ever read; the resolver installed for each parse refuses
        // what is asked for anyway.
        domParser->setDisableDefaultEntityResolution(true);
        return 1;
    } catch (...) {
        InternalError(kFunction, kUnexpected);
        return 0;
    }
}

void CLCXDom::Terminate() {
    // Destroying the parser destroys every document it built.
    current = nullptr;
    document = nullptr;
    domParser.reset();
    if (platformHeld) {
        platformHeld = false;
        xmlsupport::ReleasePlatform();
    }
}

int CLCXDom::Parse(const char* bytes, const char16_t* bufferId, const char16_t* encoding) {
    static constexpr char kFunction[] = "CLCXDom::Parse";
    if (!domParser || bytes == nullptr || bufferId == nullptr || encoding == nullptr) {
        InternalError(kFunction, kUnexpected);
        return 0;
    }
    try {
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes),
                                          std::strlen(bytes), bufferId, false);
        source.setEncoding(encoding);
        xercesc::HandlerBase handler;
        xmlsupport::RefusingEntityResolver resolver;
        xmlsupport::LimitedSecurityManager security;
        {
            ParseScope scope(*domParser, handler, resolver, security);
            domParser->parse(source);
            xercesc::DOMDocument* parsed = domParser->getDocument();
            if (parsed == nullptr) {
                InternalError(kFunction, kUnexpected);
                return 0;
            }
            document = parsed;
            current = parsed->getFirstChild();
        }
        return 1;
    } catch (const xercesc::SAXParseException& e) {
        const std::u16string text =
            xmlsupport::ParseFailureText(e.getMessage(), e.getLineNumber(), e.getColumnNumber());
        InternalError(kFunction, text.c_str());
    } catch (...) {
        InternalError(kFunction, kUnexpected);
    }
    return 0;
}

int CLCXDom::MoveToDocumentStart() {
    if (document == nullptr) return -1;
    current = document->getFirstChild();
    return 0;
}

int CLCXDom::MoveToFirstChild() {
    if (current == nullptr) return -1;
    for (xercesc::DOMNode* node = current->getFirstChild(); node != nullptr;
         node = node->getNextSibling()) {
        if (node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) {
            current = node;
            return 0;
        }
    }
    return -1;
}

int CLCXDom::MoveToNextSibling() {
    if (current == nullptr) return -1;
    for (xercesc::DOMNode* node = current->getNextSibling(); node != nullptr;
         node = node->getNextSibling()) {
        if (node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) {
            current = node;
            return 0;
        }
    }
    return -1;
}

int CLCXDom::MoveToParent() {
    if (current == nullptr) return -1;
    xercesc::DOMNode* parent = current->getParentNode();
    if (parent == nullptr) return -1;
    current = parent;
    return 0;
}

std::u16string CLCXDom::GetNodeName() const {
    if (current == nullptr) return {};
    const XMLCh* name = current->getNodeName();
    return name != nullptr ? std::u16string(name) : std::u16string();
}

std::u16string CLCXDom::GetAttribute(std::u16string_view name) const {
    if (current == nullptr || current->getNodeType() != xercesc::DOMNode::ELEMENT_NODE) return {};
    const auto* element = static_cast<const xercesc::DOMElement*>(current);
    const std::u16string key(name);  // the parser wants a terminated name
    const xercesc::DOMAttr* attribute = element->getAttributeNode(key.c_str());
    if (attribute == nullptr) return {};
    const XMLCh* value = attribute->getValue();
    return value != nullptr ? std::u16string(value) : std::u16string();
}

bool CLCXDom::HasChildNodes() const { return current != nullptr && current->hasChildNodes(); }
