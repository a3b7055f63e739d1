// The program's outer catch clauses, apart from main() so that tests can
// drive them: the engine's exception is shown in its message box (and on
// stderr); running out of memory, or any other standard exception, is shown
// the same way, as an engine failure would be. Every shown failure ends the
// program with exit code 1; a normal end (and Escape) with 0.
#pragma once

#include "platform/ptc/entry.h"

namespace Heron {

constexpr int ExitNormal = 0;
// The code the entry guard gives after a display error: every shown failure
// ends the program alike.
constexpr int ExitFailure = ptc::FailureExitCode;

// Runs `body` and returns the exit code.
int runReportingFailures(void (*body)());

} // namespace Heron
