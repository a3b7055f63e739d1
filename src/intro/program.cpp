#include "intro/program.h"

#include "foundation/exception.h"

#include <exception>
#include <new>

namespace Heron {

int runReportingFailures(void (*body)())
{
    try {
        body();
        return ExitNormal;
    } catch (Exception& error) {
        error.show();
    } catch (const std::bad_alloc&) {
        Exception(Exception::Category::None, Exception::Code::NotEnoughMemory).show();
    } catch (const std::exception& failure) {
        Exception(Exception::Category::None, Exception::Code::None, failure.what()).show();
    }
    return ExitFailure;
}

} // namespace Heron
