// The process entry guard: runs the program inside a guard for the display
// layer's error type, reports a caught error, and ends with exit code 0 in
// every case. The executable's main() is one line: return ptc::runMain(body).
#pragma once

namespace ptc {

int runMain(int (*program)());

} // namespace ptc
