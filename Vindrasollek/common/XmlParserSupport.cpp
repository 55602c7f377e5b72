/*
 * Implements the shared parser pieces: one process-wide lock around every platform Initialize and
 * Terminate, a resolver whose sources never open, the setting and clearing of handler, resolver
 * and security manager on both parser kinds, and the failure trace text. ParseScope calls Install
 * when a parse opens and Uninstall when it closes.
 */
#include "common/XmlParserSupport.h"

#include <mutex>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "diagnostics/InternalError.h"

namespace xmlsupport {
namespace {

// Never destroyed: a worker thread may still release the platform while the library's static
// objects are being destroyed (a host that ends its process right after the outcome).
std::mutex& PlatformLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// A source whose stream can never be made: the parser reports the entity as unopenable.
class UnopenableSource : public xercesc::InputSource {
public:
    explicit UnopenableSource(const XMLCh* systemId) : xercesc::InputSource(systemId) {}
    xercesc::BinInputStream* makeStream() const override { return nullptr; }
};

// Writes the decimal digits of value; ASCII digits widen one to one into UTF-16 code units, so 42
// appends u"42".
void AppendNumber(std::u16string& out, uint64_t value) {
    const std::string digits = std::to_string(value);
    out.append(digits.begin(), digits.end());
}

}  // namespace

bool AcquirePlatform() {
    std::lock_guard<std::mutex> guard(PlatformLock());
    // Any exception from the platform start becomes false, so PlatformReference stays unheld and
    // its next Acquire tries again.
    try {
        xercesc::XMLPlatformUtils::Initialize();
        return true;
    } catch (...) {
        return false;
    }
}

void ReleasePlatform() {
    std::lock_guard<std::mutex> guard(PlatformLock());
    xercesc::XMLPlatformUtils::Terminate();
}

xercesc::InputSource* RefusingEntityResolver::resolveEntity(const XMLCh* /*publicId*/,
                                                            const XMLCh* systemId) {
    // A null systemId is replaced by this empty string, so the source is always built from a valid
    // pointer.
    static const XMLCh kEmpty[] = {0};
    return new UnopenableSource(systemId != nullptr ? systemId : kEmpty);
}

void Install(xercesc::SAXParser& parser, xercesc::ErrorHandler* handler,
             xercesc::EntityResolver* resolver, xercesc::SecurityManager* security) {
    parser.setErrorHandler(handler);
    parser.setEntityResolver(resolver);
    parser.setSecurityManager(security);
}

void Uninstall(xercesc::SAXParser& parser) noexcept {
    // ParseScope's destructor calls this, so an exception must not escape the noexcept; a throw
    // skips the setters after it.
    try {
        parser.setErrorHandler(nullptr);
        parser.setEntityResolver(nullptr);
        parser.setSecurityManager(nullptr);
    } catch (...) {
    }
}

void Install(xercesc::SAX2XMLReader& reader, xercesc::ErrorHandler* handler,
             xercesc::EntityResolver* resolver, xercesc::SecurityManager* security) {
    reader.setErrorHandler(handler);
    reader.setEntityResolver(resolver);
    // A SAX2 reader takes the security manager as a property rather than through a setter.
    reader.setProperty(xercesc::XMLUni::fgXercesSecurityManager, security);
}

void Uninstall(xercesc::SAX2XMLReader& reader) noexcept {
    try {
        reader.setErrorHandler(nullptr);
        reader.setEntityResolver(nullptr);
        reader.setProperty(xercesc::XMLUni::fgXercesSecurityManager, nullptr);
    } catch (...) {
    }
}

std::u16string ParseFailureText(const XMLCh* message, uint64_t line, uint64_t column) {
    std::u16string text = internalerror::kUnexpected;
    text += u'\n';
    if (message != nullptr) text += message;
    text += u" (行番号: ";
    AppendNumber(text, line);
    text += u", 列番号: ";
    AppendNumber(text, column);
    text += u")";
    return text;
}

}  // namespace xmlsupport
