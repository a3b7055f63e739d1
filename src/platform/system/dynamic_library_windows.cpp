#if defined(_WIN32)

#include "platform/system/dynamic_library.h"

#include "platform/system/wide_text_windows.h"

#include <windows.h>

namespace Heron::Platform {

// Only the application's folder and the system's are searched, never the
// working directory, so a file planted beside the demo cannot be loaded.
DynamicLibrary::DynamicLibrary(const char* soname)
{
    const std::wstring name = wideFromUtf8(soname ? soname : "");
    if (!name.empty())
        handle = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

DynamicLibrary::~DynamicLibrary()
{
    if (handle)
        FreeLibrary(static_cast<HMODULE>(handle));
}

void* DynamicLibrary::address(const char* name) const
{
    return handle ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name)) : nullptr;
}

} // namespace Heron::Platform

#endif
