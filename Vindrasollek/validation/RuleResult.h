#pragma once

#include <cstdint>
#include <source_location>

#include "diagnostics/InternalError.h"

// The result of every rule and rule-driven loop of the validation layer: 0 passes, 1 is an
// internal failure (the error store then holds HCD6000E only), any other value is the message id
// of a finding that has been (or is to be) recorded.
using RuleResult = int32_t;

inline constexpr RuleResult kPass = 0;
inline constexpr RuleResult kInternalFailure = 1;

// Records the internal error (HCD6000E alone in the error store, a trace entry naming the caller's
// line) and gives the result that reports it.
inline RuleResult InternalFailure(const char* functionName,
                                  const char16_t* message = internalerror::kUnexpected,
                                  std::source_location where = std::source_location::current()) {
    internalerror::Record(functionName, message, where);
    return kInternalFailure;
}
