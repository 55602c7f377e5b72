#pragma once

#include <memory>
#include <xercesc/util/XercesDefs.hpp>

#include "common/CLCXParser.h"

XERCES_CPP_NAMESPACE_BEGIN
class SAX2XMLReader;
XERCES_CPP_NAMESPACE_END

// SAX wrapper used as the well-formedness check of a produced document held in memory as UTF-16
// text. No content handler is installed: the parse only checks. External DTDs and entities are
// refused and entity expansion is limited.
class CLCXSax : public CLCXParser {
public:
    CLCXSax();
    ~CLCXSax() override;

    // 1 ready, 0 failure (HCD6000E). Initialises the XML platform once per wrapper.
    int Initialize() override;
    // Destroys the reader; ends the platform use.
    void Terminate() override;
    using CLCXParser::Parse;
    // 1 well-formed, 0 failure (HCD6000E, trace with the parser's message, line and column).
    // Typical call: Parse(xml.c_str(), u"Vindrasollek", u"UTF-16").
    int Parse(const char16_t* text, const char16_t* bufferId, const char16_t* encoding) override;

private:
    std::unique_ptr<xercesc::SAX2XMLReader> saxReader;
    bool platformHeld = false;  // this wrapper holds one reference of the XML platform
};
