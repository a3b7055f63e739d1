// Shell command lines run from the tests: what they print and how they end.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace test_support {

struct ShellRun {
    int status; // the exit code, -1 when a signal ended the command
    std::string output; // what it wrote on standard output
};

inline ShellRun runShell(const std::string& line)
{
    ShellRun result {-1, ""};
    std::FILE* pipe = popen(line.c_str(), "r");
    if (!pipe)
        return result;
    char chunk[4096];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        result.output.append(chunk, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// What a command prints on stdout.
inline std::string commandOutput(const std::string& line) { return runShell(line).output; }

// `command` (a program and its arguments, quoted for the shell) under an
// address-space limit (ulimit -v), its standard error in the output too:
// for the tests that check a tool tells it ran out of memory and exits with
// 1 instead of aborting. Such tests skip themselves where
// HERON_ADDRESS_SANITIZER is defined: the sanitizer's shadow memory needs
// more address space than any such limit leaves.
inline ShellRun runUnderAddressLimit(unsigned kibibytes, const std::string& command)
{
    return runShell("ulimit -v " + std::to_string(kibibytes) + "; exec " + command + " 2>&1");
}

} // namespace test_support
