#include "platform/ptc/entry.h"

#include "platform/ptc/error.h"

namespace ptc {

int runMain(int (*program)())
{
    try {
        program();
    } catch (DynamicError& error) {
        error.report();
    }
    return 0;
}

} // namespace ptc
