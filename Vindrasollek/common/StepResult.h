#pragma once

// The result of a pipeline step, a loader, a reader or a parser wrapper: 1 when it succeeded (or
// stopped because the operation was cancelled), 0 when it failed, having recorded why in the
// error store. These are the values the design fixes for such calls; the rules and the record
// loops give a RuleResult instead, where 0 passes.
using StepResult = int;

inline constexpr StepResult kStepSucceeded = 1;
inline constexpr StepResult kStepFailed = 0;
