// Runs one of the command-line tools as a program: exit code, standard
// output and standard error.
#pragma once

#include "imagemagick_support.h"
#include "test_support.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace assets_test {

// Runs a command through the shell, taking its standard output from a pipe while standard error
// goes to a file in the scratch folder, read back once the command has ended.
struct ToolResult {
    int status;
    std::string out;
    std::string err;
};

inline ToolResult runProgram(const std::string& program, const std::string& arguments, const ScratchDir& dir)
{
    const std::string errFile = dir.file("stderr.txt");
    ToolResult result;
    // The arguments go in as shell text, so the caller quotes each one that needs it.
    const std::string command = quoted(program) + " " + arguments + " 2>" + quoted(errFile);
    std::FILE* pipe = popen(command.c_str(), "r");
    char chunk[512];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        result.out.append(chunk, n);
    const int status = pclose(pipe);
    // An end without an exit code, as after a signal, gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const Bytes err = readFile(errFile);
    result.err.assign(err.begin(), err.end());
    return result;
}

} // namespace assets_test
