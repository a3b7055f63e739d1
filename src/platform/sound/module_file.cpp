#include "platform/sound/module_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace Heron::Platform::Sound {

namespace {

std::string unreadable(int error) { return std::string("unreadable (") + std::strerror(error) + ")"; }

} // namespace

std::string readModuleFile(const char* name, uint32_t offset, uint32_t length, std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(name, "rb");
    if (!file)
        return errno == ENOENT ? std::string("missing") : unreadable(errno);
    std::string problem;
    struct stat about { };
    if (fstat(fileno(file), &about) == 0 && S_ISDIR(about.st_mode)) {
        problem = unreadable(EISDIR);
    } else if (std::fseek(file, 0, SEEK_END) != 0) {
        problem = unreadable(errno);
    } else {
        const long end = std::ftell(file);
        const uint64_t available = end > long(offset) ? uint64_t(end) - offset : 0;
        const uint64_t wanted = length ? length : available;
        if (end < 0)
            problem = unreadable(errno);
        else if (wanted > MaxModuleBytes)
            problem =
                "too large (" + std::to_string(wanted) + " bytes, at most " + std::to_string(MaxModuleBytes) + ")";
        else if (wanted > available || std::fseek(file, long(offset), SEEK_SET) != 0)
            problem = "shorter than the part asked for";
        else
            bytes.resize(size_t(wanted));
    }
    if (problem.empty() && !bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        problem = std::ferror(file) ? unreadable(errno) : "shorter than the part asked for";
    std::fclose(file);
    if (problem.empty() && bytes.empty())
        problem = "empty";
    if (!problem.empty())
        bytes.clear();
    return problem;
}

} // namespace Heron::Platform::Sound
