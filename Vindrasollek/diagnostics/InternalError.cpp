/*
 * Both functions name the caller's file and line, which the default source_location argument
 * captures at the call site. Record first leaves HCD6000E alone in the store, then traces.
 */
#include "diagnostics/InternalError.h"

#include "diagnostics/CLCDebugDump.h"
#include "diagnostics/CLCValidResult.h"

namespace internalerror {

void Record(const char* functionName, const char16_t* message, std::source_location where) {
    CLCValidResult::GetInstance()->SetUnexpectedError();
    Trace(functionName, message, where);
}

void Trace(const char* functionName, const char16_t* message, std::source_location where) {
    CLCDebugDump::WriteTrace(where.file_name(), static_cast<int>(where.line()), functionName,
                             message);
}

}  // namespace internalerror
