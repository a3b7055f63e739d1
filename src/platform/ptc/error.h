// The display layer's own error type. Every failing operation of the ptc
// layer throws it; it travels past the engine's catch clause to the entry
// guard (or to the Screen's guarded opening), which reports it.
#pragma once

#include <string>

namespace ptc {

class DynamicError {
public:
    explicit DynamicError(std::string message);

    const char* message() const { return text.c_str(); }

    // Writes the message to stderr and shows it in a message box captioned
    // "Error" when a display exists. Reports once: reporting the same error
    // again (after a rethrow) does nothing.
    void report() const;
    bool reported() const { return wasReported; }

private:
    std::string text;
    mutable bool wasReported = false;
};

} // namespace ptc
