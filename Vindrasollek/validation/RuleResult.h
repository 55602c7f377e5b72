#pragma once

#include <cstdint>

// The result of every rule and rule-driven loop of the validation layer: 0 passes, 1 is an
// internal failure (the error store then holds HCD6000E only), any other value is the message id
// of a finding that has been (or is to be) recorded.
using RuleResult = int32_t;

inline constexpr RuleResult kPass = 0;
inline constexpr RuleResult kInternalFailure = 1;
