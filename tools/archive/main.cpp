// heron-archive: the engine's archive from the command line. Packs files
// (stored under their own names, without folders), lists an archive and
// extracts its files into a folder.
#include "assets/file_manager.h"
#include "foundation/exception.h"
#include "pixels/tables.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char usage[] =
    "usage: heron-archive create ARCHIVE FILE...\n"
    "       heron-archive list ARCHIVE\n"
    "       heron-archive extract ARCHIVE [-C DIR] [NAME...]\n"
    "\n"
    "  create    writes a new archive holding each FILE under its own name (the\n"
    "            part after the last folder separator)\n"
    "  list      prints each archived file's size and name, in archive order\n"
    "  extract   writes the named files (all when none is named) into DIR, the\n"
    "            current folder unless -C gives another\n"
    "  --help    show this text\n"
    "\n"
    "Opening an archive checks its signature, checksum and directory. On failure\n"
    "the engine's message goes to stderr and the exit code is 1; a wrong command\n"
    "line exits with 2.\n";

int wrongUsage(const std::string& why)
{
    std::fprintf(stderr, "heron-archive: %s\n\n%s", why.c_str(), usage);
    return 2;
}

std::string baseName(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Names come from the archive, that is from outside: extract only names that
// stay inside the target folder.
bool safeToExtract(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string::npos;
}

int create(const std::string& archive, const std::vector<std::string>& files)
{
    Heron::FileManager manager;
    manager.create(archive.c_str());
    for (const std::string& file : files)
        manager.addFile(baseName(file).c_str(), file.c_str());
    manager.close();
    std::fprintf(stderr, "heron-archive: %zu files written to %s\n", files.size(), archive.c_str());
    return 0;
}

int list(const std::string& archive)
{
    Heron::FileManager manager;
    manager.open(archive.c_str());
    for (const Heron::FileManager::Entry& entry : manager.entries())
        std::printf("%10u  %s\n", entry.size, entry.name.c_str());
    manager.close();
    return 0;
}

int extract(const std::string& archive, const std::string& folder, std::vector<std::string> names)
{
    Heron::FileManager manager;
    manager.open(archive.c_str());
    if (names.empty())
        for (const Heron::FileManager::Entry& entry : manager.entries())
            names.push_back(entry.name);
    for (const std::string& name : names) {
        if (!safeToExtract(name))
            throw Heron::Exception(Heron::Exception::Category::FileManager,
                                   Heron::Exception::Code::BadFileFormat,
                                   ("archive name \"" + name + "\" would leave the target folder").c_str());
        const std::string path = folder + "/" + name;
        manager.extractTo(name.c_str(), path.c_str());
        std::fprintf(stderr, "  %s\n", path.c_str());
    }
    manager.close();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args)
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
    if (args.size() < 2)
        return wrongUsage(args.empty() ? "no command given" : "no archive given");

    Heron::initTables();
    const std::string command = args[0];
    const std::string archive = args[1];
    std::vector<std::string> rest(args.begin() + 2, args.end());
    try {
        if (command == "create") {
            if (rest.empty())
                return wrongUsage("create needs at least one file");
            return create(archive, rest);
        }
        if (command == "list") {
            if (!rest.empty())
                return wrongUsage("list takes only the archive");
            return list(archive);
        }
        if (command == "extract") {
            std::string folder = ".";
            std::vector<std::string> names;
            for (size_t i = 0; i < rest.size(); ++i) {
                if (rest[i] == "-C") {
                    if (i + 1 == rest.size())
                        return wrongUsage("-C needs a folder");
                    folder = rest[++i];
                } else if (!rest[i].empty() && rest[i][0] == '-') {
                    return wrongUsage("unknown option " + rest[i]);
                } else {
                    names.push_back(rest[i]);
                }
            }
            return extract(archive, folder, names);
        }
        return wrongUsage("unknown command " + command);
    } catch (Heron::Exception& e) {
        std::fprintf(stderr, "heron-archive: %s\n", e.text().c_str());
        return 1;
    }
}
