// The process entry guard: runs the program inside a guard for the display
// layer's error type and reports a caught error. The exit code is the
// program's own, or 1 after a reported display error, so that scripts and
// launchers see the failure. The executable's main() is one line:
// return ptc::runMain(body).
#pragma once

namespace ptc {

// Exit code after a display error the guard has reported.
constexpr int FailureExitCode = 1;

int runMain(int (*program)());

} // namespace ptc
