#include "intro/program.h"

#include "assets/file_manager.h"
#include "foundation/exception.h"

#include <cstdio>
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
        // The box keeps the engine's words; which file, and what is wrong
        // with it, goes on a line of its own.
        const std::string note = FileManager::failureNote();
        if (!note.empty())
            std::fprintf(stderr, "%s\n", note.c_str());
    } catch (const std::bad_alloc&) {
        Exception(Exception::Category::None, Exception::Code::NotEnoughMemory).show();
    } catch (const std::exception& failure) {
        Exception(Exception::Category::None, Exception::Code::None, failure.what()).show();
    }
    return ExitFailure;
}

} // namespace Heron
