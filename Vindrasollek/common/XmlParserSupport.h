#pragma once

#include <cstdint>
#include <string>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/util/SecurityManager.hpp>

// Pieces shared by the DOM and SAX wrappers: the reference-counted use of the XML platform, the
// refusal of every external entity, and the trace text of a parse failure.
namespace xmlsupport {

// Initialises the XML platform (one reference); false when that fails. Serialised with
// ReleasePlatform, so wrappers on different threads never race on the platform's own counter.
bool AcquirePlatform();
// Ends one reference taken by AcquirePlatform.
void ReleasePlatform();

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

// "想定しないエラーが発生しました。\n" + message + " (行番号: l, 列番号: c)".
std::u16string ParseFailureText(const XMLCh* message, uint64_t line, uint64_t column);

}  // namespace xmlsupport
