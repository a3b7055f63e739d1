/*
 * Turns a DynamicError escaping the program into an exit code; other exceptions pass through.
 */
#include "platform/ptc/entry.h"

#include "platform/ptc/error.h"

namespace ptc {

int runMain(int (*program)())
{
    try {
        return program();
    } catch (DynamicError& error) {
        error.report();
    }
    return FailureExitCode;
}

} // namespace ptc
