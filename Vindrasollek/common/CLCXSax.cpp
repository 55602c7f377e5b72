#include "common/CLCXSax.h"

#include <new>
#include <string>
#include <utility>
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
constexpr char kInitializeFunction[] = "CLCXSax::Initialize";
constexpr char kParseFunction[] = "CLCXSax::Parse";

int Failed(CLCXSax::Failure& failure, const char* functionName, std::u16string message) {
    failure.functionName = functionName;
    failure.message = std::move(message);
    return 0;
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

void CLCXSax::Failure::Record() const {
    CLCValidResult::GetInstance()->SetUnexpectedError();
    VS_TRACE(functionName, message.c_str());
}

CLCXSax::CLCXSax() = default;

CLCXSax::~CLCXSax() { Terminate(); }

int CLCXSax::Initialize() {
    Failure failure;
    if (InitializeQuietly(failure) == 1) return 1;
    failure.Record();
    return 0;
}

int CLCXSax::InitializeQuietly(Failure& failure) {
    try {
        if (!platformHeld) {
            if (!xmlsupport::AcquirePlatform()) {
                return Failed(failure, kInitializeFunction, kUnexpected);
            }
            platformHeld = true;
        }
        if (saxReader) return 1;
        try {
            saxReader.reset(xercesc::XMLReaderFactory::createXMLReader());
        } catch (const std::bad_alloc&) {
            return Failed(failure, kInitializeFunction, kCreationFailed);
        } catch (const xercesc::OutOfMemoryException&) {
            return Failed(failure, kInitializeFunction, kCreationFailed);
        }
        if (!saxReader) return Failed(failure, kInitializeFunction, kCreationFailed);
        saxReader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
        saxReader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, false);
        // Nothing outside the buffer is ever read; the resolver installed for each parse refuses
        // what is asked for anyway.
        saxReader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        return 1;
    } catch (...) {
        return Failed(failure, kInitializeFunction, kUnexpected);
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
    Failure failure;
    if (ParseQuietly(text, bufferId, encoding, failure) == 1) return 1;
    failure.Record();
    return 0;
}

int CLCXSax::ParseQuietly(const char16_t* text, const char16_t* bufferId, const char16_t* encoding,
                          Failure& failure) {
    if (!saxReader || text == nullptr || bufferId == nullptr || encoding == nullptr) {
        return Failed(failure, kParseFunction, kUnexpected);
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
        return Failed(
            failure, kParseFunction,
            xmlsupport::ParseFailureText(e.getMessage(), e.getLineNumber(), e.getColumnNumber()));
    } catch (...) {
        return Failed(failure, kParseFunction, kUnexpected);
    }
}
