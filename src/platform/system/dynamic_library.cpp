#include "platform/system/dynamic_library.h"

#include <dlfcn.h>

namespace Heron::Platform {

// RTLD_LOCAL: the symbols serve only this lookup, as when SDL loads the
// same library for itself (both then share one loaded copy).
DynamicLibrary::DynamicLibrary(const char* soname) : handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) { }

DynamicLibrary::~DynamicLibrary()
{
    if (handle)
        dlclose(handle);
}

void* DynamicLibrary::address(const char* name) const { return handle ? dlsym(handle, name) : nullptr; }

} // namespace Heron::Platform
