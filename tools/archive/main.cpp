// heron-archive: the engine's archive from the command line. Packs files
// (stored under their own names, without folders), lists an archive and
// extracts its files into a folder.
#include "../failure_text.h"
#include "../signal_cleanup.h"
#include "assets/file_manager.h"
#include "foundation/exception.h"
#include "pixels/tables.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Creates, lists and extracts archives through Heron::FileManager, with one function for each
// command. main settles help and wrong command lines, installs the signal cleanup and then calls
// create, list or extract; their failures travel up as exceptions and become a message and exit
// code 1. Files being written have temporary names, and SignalCleanup is told of them so that an
// interrupted run can remove them. extract checks its whole selection of names before it hands the
// entries to extractInto.
const char usage[] = "usage: heron-archive create ARCHIVE FILE...\n"
                     "       heron-archive list ARCHIVE\n"
                     "       heron-archive extract ARCHIVE [-C DIR] [NAME...]\n"
                     "\n"
                     "  create    writes a new archive holding each FILE under its own name (the\n"
                     "            part after the last folder separator); names are 1 to 127\n"
                     "            characters without control characters, no two equal ignoring\n"
                     "            case; only regular files (never a FIFO or a device). On any\n"
                     "            failure, or when a signal stops it, no archive is left behind.\n"
                     "  list      prints each archived file's size and name, in archive order\n"
                     "            (control characters in names shown as escapes such as \\n)\n"
                     "  extract   writes the named files (all when none is named) into DIR, the\n"
                     "            current folder unless -C names another (an existing folder).\n"
                     "            Nothing is written when a name would leave DIR, holds a\n"
                     "            control character or would be written twice, or when a link\n"
                     "            or anything but a regular file, or the archive itself, stands\n"
                     "            at a target: links are never followed. Each file is written\n"
                     "            beside its target and renamed over it when complete.\n"
                     "  --help    show this text\n"
                     "\n"
                     "Opening an archive checks its signature, checksum and directory. On failure\n"
                     "the engine's message goes to stderr and the exit code is 1; a wrong command\n"
                     "line exits with 2.\n";

// Returns the exit code for a wrong command line, so a caller can report and leave in one
// statement.
int wrongUsage(const std::string& why)
{
    std::fprintf(stderr, "heron-archive: %s\n\n%s", why.c_str(), usage);
    return 2;
}

std::string baseName(const std::string& path)
{
    // Both separators count on every platform: dir/a.txt and dir\a.txt give a.txt. A path that
    // ends in a separator gives an empty name.
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string fileCount(size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

// Reports a rejected name as the same exception type the engine uses, so main handles both alike.
[[noreturn]] void refuse(const std::string& why)
{
    throw Heron::Exception(Heron::Exception::Category::FileManager, Heron::Exception::Code::BadFileFormat, why.c_str());
}

// Control characters are escaped, so a rejected name cannot disturb the terminal that shows the
// message.
std::string quotedName(const std::string& name) { return "\"" + Heron::FileManager::printableName(name) + "\""; }

// Names come from the archive, that is from outside: extract only names that
// stay inside the target folder and that a terminal shows as they are.
void checkExtractable(const std::string& name)
{
    // A colon is refused along with the separators, because on Windows it can follow a drive
    // letter or introduce a stream name.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos)
        refuse("archive name " + quotedName(name) + " would leave the target folder");
    if (!Heron::FileManager::hasNoControlCharacters(name))
        refuse("archive name " + quotedName(name) + " holds control characters");
}

// The archive is written beside ARCHIVE and put in its place only when every
// file is in: a failure leaves nothing behind.
int create(const std::string& archive, const std::vector<std::string>& files)
{
    Heron::FileManager manager;
    int cleanup = -1;
    {
        // Stopped by a signal, the half-written archive goes too: none may
        // come between its creation and this note of it.
        const SignalCleanup::Deferred holdingSignals;
        manager.create(archive.c_str());
        cleanup = SignalCleanup::remember(manager.temporaryFile());
    }
    try {
        // Only the last part of each path is stored, so a/x.txt and b/x.txt ask for the same name,
        // which the usage text rules out.
        for (const std::string& file : files)
            manager.addFile(baseName(file).c_str(), file.c_str());
        manager.close();
    } catch (...) {
        // The temporary file is abandoned before its note is forgotten, so a signal between the
        // two still finds it noted. The exception then goes on to main.
        manager.abandon();
        SignalCleanup::forget(cleanup);
        throw;
    }
    // After close the archive stands under its final name, so there is no temporary file left to
    // note.
    SignalCleanup::forget(cleanup);
    std::fprintf(stderr, "heron-archive: %s written to %s\n", fileCount(files.size()).c_str(), archive.c_str());
    return 0;
}

int list(const std::string& archive)
{
    Heron::FileManager manager;
    manager.open(archive.c_str());
    // Escaping the names keeps each entry on one line, even when a name holds a newline.
    for (const Heron::FileManager::Entry& entry : manager.entries())
        std::printf("%10u  %s\n", entry.size, Heron::FileManager::printableName(entry.name).c_str());
    manager.close();
    return 0;
}

// Every entry is taken by its position in the directory. Everything is
// checked before the first file is written: the names, that no file would be
// written twice, and that nothing but a regular file stands at a target.
int extract(const std::string& archive, const std::string& folder, const std::vector<std::string>& names)
{
    Heron::FileManager manager;
    manager.open(archive.c_str());
    const std::vector<Heron::FileManager::Entry> all = manager.entries();

    std::vector<size_t> chosen;
    if (names.empty()) {
        for (size_t i = 0; i < all.size(); ++i)
            chosen.push_back(i);
    } else {
        // Names are matched in folded form, and several entries may fold to the same one. So each
        // folded name leads to a list of positions, and a request takes all of them; the check for
        // double targets below then refuses such a group.
        std::unordered_map<std::string, std::vector<size_t>> positions;
        for (size_t i = 0; i < all.size(); ++i)
            positions[Heron::FileManager::foldedName(all[i].name)].push_back(i);
        for (const std::string& name : names) {
            const auto found = positions.find(Heron::FileManager::foldedName(name));
            if (found == positions.end())
                throw Heron::Exception(Heron::Exception::Category::FileManager, Heron::Exception::Code::FileNotFound,
                                       Heron::FileManager::printableName(name).c_str());
            chosen.insert(chosen.end(), found->second.begin(), found->second.end());
        }
    }

    std::unordered_set<std::string> targets;
    std::vector<Heron::FileManager::Entry> entries;
    for (size_t i : chosen) {
        const std::string& name = all[i].name;
        checkExtractable(name);
        // insert reports false when the name is already present. Folding makes Readme and README
        // one target, as they would be on a file system that ignores case. Naming the same entry
        // twice on the command line ends here too.
        if (!targets.insert(Heron::FileManager::foldedName(name)).second)
            refuse("archive name " + quotedName(name) + " would be written twice");
        entries.push_back(all[i]);
    }
    // The folder is opened once and every file written through it.
    // A file being written when a signal stops the tool is removed.
    int cleanup = -1;
    // The first callback prints a path; the second is told when a temporary file begins and when
    // it is finished with. The single cleanup variable relies on the files being written one after
    // another.
    manager.extractInto(
        entries, folder,
        [](const std::string& path) {
            std::fprintf(stderr, "  %s\n", Heron::FileManager::printableName(path).c_str());
        },
        [&cleanup](const std::string& temporary, bool begun) {
            if (begun) {
                cleanup = SignalCleanup::remember(temporary);
            } else {
                SignalCleanup::forget(cleanup);
                cleanup = -1;
            }
        });
    manager.close();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is looked for among all arguments before anything else, so it answers even after a
    // command or in the place of a file name.
    for (const std::string& arg : args)
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
    // Each command needs an archive. With two arguments assured, args[1] exists and the rest can
    // start at the third, possibly empty.
    if (args.size() < 2)
        return wrongUsage(args.empty() ? "no command given" : "no archive given");

    Heron::initTables();
    // Has to come before create and extract, which note their temporary files with SignalCleanup.
    SignalCleanup::install();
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
            // -C may stand before, between or after the names; given twice, the last folder
            // counts. Its value is stepped over so that it is not taken for a name as well.
            for (size_t i = 0; i < rest.size(); ++i) {
                if (rest[i] == "-C") {
                    if (i + 1 == rest.size())
                        return wrongUsage("-C needs a folder");
                    folder = rest[++i];
                } else if (!rest[i].empty() && rest[i][0] == '-') {
                    // An entry whose name begins with a dash therefore cannot be asked for by
                    // name; it is extracted only when no names are given.
                    return wrongUsage("unknown option " + rest[i]);
                } else {
                    names.push_back(rest[i]);
                }
            }
            return extract(archive, folder, names);
        }
        return wrongUsage("unknown command " + command);
    } catch (Heron::Exception& e) {
        std::fprintf(stderr, "heron-archive: %s\n", ToolText::describe(e).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "heron-archive: %s\n", ToolText::describe(e).c_str());
        return 1;
    }
}
