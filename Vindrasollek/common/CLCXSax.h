#pragma once

#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <xercesc/util/XercesDefs.hpp>

#include "common/CLCXParser.h"
#include "common/XmlParserSupport.h"

XERCES_CPP_NAMESPACE_BEGIN
class MemoryManager;
class SAX2XMLReader;
XERCES_CPP_NAMESPACE_END

// SAX wrapper used as the well-formedness check of a produced document held in memory (UTF-8 or
// UTF-16 text). No content handler is installed: the parse only checks. External DTDs and entities
// are refused and entity expansion is limited.
//
// The quiet forms of Initialize and Parse record nothing: they hand back what the plain form would
// have recorded, so that a check running on a helper thread leaves the (unlocked) error store and
// the order of trace entries to the operation's thread, which records the failure that decides.
class CLCXSax : public CLCXParser {
public:
    // What a failing Initialize or Parse records: HCD6000E and one trace entry.
    struct Failure {
        const char* functionName = nullptr;  // "CLCXSax::Initialize" or "CLCXSax::Parse"
        std::u16string message;
        std::source_location where;  // the line that failed

        // Records HCD6000E in the error store and the trace entry, as the plain call does.
        void Record() const;
    };

    CLCXSax();
    ~CLCXSax() override;

    // 1 ready, 0 failure (HCD6000E). Initialises the XML platform once per wrapper.
    StepResult Initialize() override;
    // Destroys the reader; ends the platform use.
    void Terminate() override;
    using CLCXParser::Parse;
    // 1 well-formed, 0 failure (HCD6000E, trace with the parser's message, line and column).
    // Typical call: Parse(xml.c_str(), u"Vindrasollek", u"UTF-16").
    StepResult Parse(const char16_t* text, const char16_t* bufferId,
                     const char16_t* encoding) override;

    // Initialize and Parse that record nothing: 0 with `failure` set to what the plain call would
    // have recorded. One wrapper is used by one thread at a time.
    StepResult InitializeQuietly(Failure& failure);
    StepResult ParseQuietly(const char16_t* text, const char16_t* bufferId,
                            const char16_t* encoding, Failure& failure);
    // The same for bytes of a known length, decoded with the given encoding ("UTF-8").
    StepResult ParseQuietly(std::string_view bytes, const char16_t* bufferId,
                            const char16_t* encoding, Failure& failure);

private:
    StepResult ParseBuffer(const void* data, size_t size, const char16_t* bufferId,
                           const char16_t* encoding, Failure& failure);

    // Declared first: the platform outlives the reader and its allocator.
    xmlsupport::PlatformReference m_platform;
    // The reader's own allocator; declared before the reader so that it outlives the reader.
    std::unique_ptr<xercesc::MemoryManager> m_readerMemory;
    std::unique_ptr<xercesc::SAX2XMLReader> m_saxReader;
};
