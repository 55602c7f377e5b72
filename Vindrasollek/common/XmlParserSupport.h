#pragma once

#include <cstdint>
#include <string>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/util/SecurityManager.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class ErrorHandler;
class SAX2XMLReader;
class SAXParser;
XERCES_CPP_NAMESPACE_END

// Pieces shared by the DOM and SAX wrappers: the reference-counted use of the XML platform, the
// scope of one parse that refuses every external entity and limits entity expansion, and the
// trace text of a parse failure.
namespace xmlsupport {

// Initialises the XML platform (one reference); false when that fails. Serialised with
// ReleasePlatform, so wrappers on different threads never race on the platform's own counter.
bool AcquirePlatform();
// Ends one reference taken by AcquirePlatform.
void ReleasePlatform();

// One wrapper's reference of the XML platform: taken by the wrapper's first Initialize, given
// back by its Terminate (or when the wrapper goes).
class PlatformReference {
public:
    PlatformReference() = default;
    ~PlatformReference() { Release(); }
    PlatformReference(const PlatformReference&) = delete;
    PlatformReference& operator=(const PlatformReference&) = delete;

    // True when the reference is held, from before or from now.
    bool Acquire() {
        if (!m_held) m_held = AcquirePlatform();
        return m_held;
    }
    void Release() {
        if (!m_held) return;
        m_held = false;
        ReleasePlatform();
    }

private:
    bool m_held = false;
};

// Answers every request for an external DTD, external entity or parameter entity with a source
// that cannot be opened, so the parser never reads a file or URL and the parse fails with a fatal
// error ("unable to open ...") that carries line and column. This holds whatever the validation
// scheme: the parser ignores its own "do not load" settings while validating.
class RefusingEntityResolver : public xercesc::EntityResolver {
public:
    xercesc::InputSource* resolveEntity(const XMLCh* publicId, const XMLCh* systemId) override;
};

// Most entity expansions a document may make. Produced documents and definitions use none but
// the predefined entities (which are not counted), so a few are plenty; an expansion bomb fails
// with a fatal error instead of filling the memory.
constexpr XMLSize_t kEntityExpansionLimit = 100;

// A security manager carrying kEntityExpansionLimit. Lives on the stack of a parse: objects of
// the parser's own classes must not be heap-allocated outside an initialised platform.
class LimitedSecurityManager : public xercesc::SecurityManager {
public:
    LimitedSecurityManager() { setEntityExpansionLimit(kEntityExpansionLimit); }
};

// What ParseScope does to each kind of parser.
void Install(xercesc::SAXParser& parser, xercesc::ErrorHandler* handler,
             xercesc::EntityResolver* resolver, xercesc::SecurityManager* security);
void Uninstall(xercesc::SAXParser& parser) noexcept;
void Install(xercesc::SAX2XMLReader& reader, xercesc::ErrorHandler* handler,
             xercesc::EntityResolver* resolver, xercesc::SecurityManager* security);
void Uninstall(xercesc::SAX2XMLReader& reader) noexcept;

// The handler, the refusing resolver and the expansion limit of one parse, installed on the
// parser when the scope opens and taken off again when it closes, on every path, so that the
// parser never keeps pointers to objects of a finished parse. Lives on the stack of the parse.
template <typename Parser>
class ParseScope {
public:
    ParseScope(Parser& parser, xercesc::ErrorHandler& handler) : m_parser(parser) {
        Install(m_parser, &handler, &m_resolver, &m_security);
    }
    ~ParseScope() { Uninstall(m_parser); }
    ParseScope(const ParseScope&) = delete;
    ParseScope& operator=(const ParseScope&) = delete;

private:
    Parser& m_parser;
    RefusingEntityResolver m_resolver;
    LimitedSecurityManager m_security;
};

// "想定しないエラーが発生しました。\n" + message + " (行番号: l, 列番号: c)".
std::u16string ParseFailureText(const XMLCh* message, uint64_t line, uint64_t column);

}  // namespace xmlsupport
