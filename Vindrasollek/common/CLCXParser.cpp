/*
 * Base defaults that do no work: Initialize and both Parse overloads return 0, meaning failure,
 * and Terminate does nothing.
 */
#include "common/CLCXParser.h"

CLCXParser::~CLCXParser() = default;

StepResult CLCXParser::Initialize() { return 0; }

void CLCXParser::Terminate() {}

// Returns failure without recording HCD6000E or a trace entry, unlike the wrappers' own failures.
StepResult CLCXParser::Parse(const char16_t* /*text*/, const char16_t* /*bufferId*/,
                             const char16_t* /*encoding*/) {
    return 0;
}

StepResult CLCXParser::Parse(const char* /*bytes*/, const char16_t* /*bufferId*/,
                             const char16_t* /*encoding*/) {
    return 0;
}
