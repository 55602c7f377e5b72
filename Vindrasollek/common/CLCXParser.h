#pragma once

#include "common/StepResult.h"

// Common base of the two wrappers over the XML parser: CLCXDom reads definition files into a DOM
// tree and walks it with a cursor, CLCXSax checks the well-formedness of produced documents. Both
// parse text that is already in memory and never open files, URLs or external entities.
//
// Results are StepResults (1 success, 0 failure). A failure has left HCD6000E in the error store
// and a trace entry.
class CLCXParser {
public:
    CLCXParser() = default;
    CLCXParser(const CLCXParser&) = delete;
    CLCXParser& operator=(const CLCXParser&) = delete;

    virtual ~CLCXParser();
    // Initialises the XML platform and creates the parser; the base returns 0.
    virtual StepResult Initialize();
    // Destroys the parser and ends this wrapper's use of the XML platform.
    virtual void Terminate();
    // Parses UTF-16 text up to its terminating zero, declared in the given encoding ("UTF-16").
    virtual StepResult Parse(const char16_t* text, const char16_t* bufferId,
                             const char16_t* encoding);
    // Parses bytes up to the first zero byte, decoded with the given encoding ("UTF-8") whatever
    // their XML declaration says.
    virtual StepResult Parse(const char* bytes, const char16_t* bufferId, const char16_t* encoding);
};
