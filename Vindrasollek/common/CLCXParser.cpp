#include "common/CLCXParser.h"

CLCXParser::~CLCXParser() = default;

int CLCXParser::Initialize() { return 0; }

void CLCXParser::Terminate() {}

int CLCXParser::Parse(const char16_t* /*text*/, const char16_t* /*bufferId*/,
                      const char16_t* /*encoding*/) {
    return 0;
}

int CLCXParser::Parse(const char* /*bytes*/, const char16_t* /*bufferId*/,
                      const char16_t* /*encoding*/) {
    return 0;
}
