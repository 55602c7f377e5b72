#pragma once

#include <source_location>

// The one path of an internal error: an allocation that failed, an exception no step expected or
// a state that cannot be. The process-wide error store then holds HCD6000E alone (the host learns
// only that the operation failed), and the trace log says where: the function and the line that
// called.
namespace internalerror {

// Trace texts of an internal error.
inline constexpr char16_t kUnexpected[] = u"想定しないエラーが発生しました。";
inline constexpr char16_t kNewFailed[] = u"クラスの生成(new)に失敗しました。";

// Replaces every entry of the process-wide error store by HCD6000E (row 0, column 0) and writes
// a trace entry naming the caller's file and line. functionName reads "Class::Method".
void Record(const char* functionName, const char16_t* message = kUnexpected,
            std::source_location where = std::source_location::current());

// Writes a trace entry naming the caller's file and line and records nothing: for a failure
// that is reported otherwise, or that the caller records itself.
void Trace(const char* functionName, const char16_t* message,
           std::source_location where = std::source_location::current());

}  // namespace internalerror
