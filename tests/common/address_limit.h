// Runs a shell command line under an address-space limit (ulimit -v), for
// the tests that check a tool tells it ran out of memory and exits with 1
// instead of aborting. Such tests skip themselves where
// HERON_ADDRESS_SANITIZER is defined: the sanitizer's shadow memory needs
// more address space than any such limit leaves.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace test_support {

struct LimitedRun {
    int status;         // the exit code, -1 when a signal ended the program
    std::string output; // standard output and error together
};

// `command` is a program and its arguments, quoted for the shell.
inline LimitedRun runUnderAddressLimit(unsigned kibibytes, const std::string& command)
{
    const std::string line = "ulimit -v " + std::to_string(kibibytes) + "; exec " + command + " 2>&1";
    LimitedRun result{-1, ""};
    std::FILE* pipe = popen(line.c_str(), "r");
    if (!pipe)
        return result;
    char chunk[512];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        result.output.append(chunk, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace test_support
