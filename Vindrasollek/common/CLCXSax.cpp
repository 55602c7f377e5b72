#include "common/CLCXSax.h"

#include <new>
#include <string>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLUni.hpp>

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
// off again on every path.
class ParseScope {
public:
    ParseScope(xercesc::SAX2XMLReader& reader, xercesc::ErrorHandler& handler,
               xercesc::EntityResolver& resolver, xercesc::SecurityManager& security)
        : reader_(reader) {
        reader_.setErrorHandler(&handler);
        reader_.setEntityResolver(&resolver);
        reader_.setProperty(xercesc::XMLUni::fgXercesSecurityManager, &security);
    }
    ~ParseScope() {
        try {
            reader_.setErrorHandler(nullptr);
            reader_.setEntityResolver(nullptr);
            reader_.setProperty(xercesc::XMLUni::fgXercesSecurityManager, nullptr);
        } catch (...) {
        }
    }
    ParseScope(const ParseScope&) = delete;
    ParseScope& operator=(const ParseScope&) = delete;

private:
    xercesc::SAX2XMLReader& reader_;
};

}  // namespace

CLCXSax::CLCXSax() = default;

CLCXSax::~CLCXSax() { Terminate(); }

int CLCXSax::Initialize() {
    static constexpr char kFunction[] = "CLCXSax::Initialize";
    try {
        if (!platformHeld) {
            if (!xmlsupport::AcquirePlatform()) {
                InternalError(kFunction, kUnexpected);
                return 0;
            }
            platformHeld = true;
        }
        if (saxReader) return 1;
        try {
            saxReader.reset(xercesc::XMLReaderFactory::createXMLReader());
        } catch (const std::bad_alloc&) {
            InternalError(kFunction, kCreationFailed);
            return 0;
        } catch (const xercesc::OutOfMemoryException&) {
            InternalError(kFunction, kCreationFailed);
            return 0;
        }
        if (!saxReader) {
            InternalError(kFunction, kCreationFailed);
            return 0;
        }
        saxReader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
        saxReader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, false);
        // Nothing outside the buffer is ever read; the resolver installed for each parse refuses
        // what is asked for anyway.
        saxReader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        return 1;
    } catch (...) {
        InternalError(kFunction, kUnexpected);
        return 0;
    }
}

void CLCXSax::Terminate() {
    saxReader.reset();
    if (platformHeld) {
        platformHeld = false;
        xmlsupport::ReleasePlatform();
    }
}

int CLCXSax::Parse(const char16_t* text, const char16_t* bufferId, const char16_t* encoding) {
    static constexpr char kFunction[] = "CLCXSax::Parse";
    if (!saxReader || text == nullptr || bufferId == nullptr || encoding == nullptr) {
        InternalError(kFunction, kUnexpected);
        return 0;
    }
    try {
        const size_t units = std::char_traits<char16_t>::length(text);
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text),
                                          units * sizeof(char16_t), bufferId, false);
        source.setEncoding(encoding);
        // Without a content handler the parse only checks well-formedness.
        xercesc::DefaultHandler handler;
        xmlsupport::RefusingEntityResolver resolver;
        xmlsupport::LimitedSecurityManager security;
        ParseScope scope(*saxReader, handler, resolver, security);
        saxReader->parse(source);
        return 1;
    } catch (const xercesc::SAXParseException& e) {
        const std::u16string message =
            xmlsupport::ParseFailureText(e.getMessage(), e.getLineNumber(), e.getColumnNumber());
        InternalError(kFunction, message.c_str());
    } catch (...) {
        InternalError(kFunction, kUnexpected);
    }
    return 0;
}
