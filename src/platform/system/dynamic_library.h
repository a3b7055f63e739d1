// A shared library looked up at run time, for the optional hooks of the
// libraries SDL itself loads that way (ALSA, Wayland): when the library is
// not installed the hook is simply absent and nothing depends on it.
#pragma once

namespace Heron::Platform {

class DynamicLibrary {
public:
    // Empty when the library cannot be loaded.
    explicit DynamicLibrary(const char* soname);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // The function named `name`, or null.
    template <class Function>
    Function function(const char* name) const
    {
        return reinterpret_cast<Function>(address(name));
    }

private:
    void* address(const char* name) const;

    void* handle = nullptr;
};

// Puts a library's message handler in place for as long as it lives and
// another one afterwards: for libraries that SDL loads and that print to
// stderr on their own. `Result` is what the library's setter returns.
template <class Handler, class Result = void>
class ScopedMessageHandler {
public:
    ScopedMessageHandler(const char* soname, const char* setterName, Handler during, Handler afterwards)
        : library(soname), setter(library.function<Setter>(setterName)), restore(afterwards)
    {
        if (setter)
            setter(during);
    }
    ~ScopedMessageHandler()
    {
        if (setter)
            setter(restore);
    }
    ScopedMessageHandler(const ScopedMessageHandler&) = delete;
    ScopedMessageHandler& operator=(const ScopedMessageHandler&) = delete;

private:
    using Setter = Result (*)(Handler);

    DynamicLibrary library;
    Setter setter;
    Handler restore;
};

} // namespace Heron::Platform
