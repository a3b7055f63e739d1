// Finding ImageMagick's own convert program (a different program of that
// name may come first on PATH) and running it.
#pragma once

#include "shell_command.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace assets_test {

inline std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

using test_support::commandOutput;

// The first candidate whose -version names ImageMagick; empty when none.
inline std::string findImageMagick()
{
    std::vector<std::string> candidates = {"/usr/bin/convert", "/usr/bin/convert-im6.q16", "/usr/bin/convert-im6"};
    if (const char* path = std::getenv("PATH")) {
        std::string dirs = path;
        size_t start = 0;
        while (start <= dirs.size()) {
            const size_t end = dirs.find(':', start);
            const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
            if (!dir.empty())
                candidates.push_back(dir + "/convert");
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    for (const std::string& candidate : candidates)
        if (commandOutput(quoted(candidate) + " -version 2>/dev/null").find("ImageMagick") != std::string::npos)
            return candidate;
    return {};
}

inline const std::string& imageMagick()
{
    static const std::string found = findImageMagick();
    return found;
}

inline bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

} // namespace assets_test
