// What the command-line tools print for a failure: the engine's message, and
// where the engine's text names nothing, what the tool knows beyond it. The
// asset lookup's "File not supported" says neither which file it met nor
// what it wanted, so the tools add both: the files of the asked base name
// and the extensions looked for. Running out of memory, or any other
// standard exception, is told as plainly (the tools catch those last). Any
// other failure of a lookup gets the file and its fault that the lookup
// noted (FileManager::failureNote).
#pragma once

#include "assets/file_manager.h"
#include "foundation/exception.h"
#include "platform/system/directory.h"

#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>
#include <string>

namespace ToolText {

inline bool isFileNotSupported(const Heron::Exception& failure)
{
    return failure.category == int32_t(Heron::Exception::Category::FileManager) &&
        failure.code == int32_t(Heron::Exception::Code::None) && failure.detail == "File not supported";
}

// "dir/titulo.png and dir/titulo.txt (looked for .BMP, .PCX or .TGA)", or
// empty when nothing of that base name is there, or when one of them has an
// accepted extension (then the lookup that failed was for another name).
inline std::string unsupportedFiles(const std::string& name, std::initializer_list<const char*> extensions)
{
    const Heron::Platform::PathParts parts = Heron::Platform::splitPath(name);
    const std::string where = parts.drive + parts.directory;
    const std::vector<std::string> found = Heron::Platform::findByBaseName(where, parts.baseName);
    for (const std::string& file : found)
        for (const char* extension : extensions)
            if (Heron::Platform::sameNameIgnoringCase(Heron::Platform::splitPath(file).extension, extension))
                return ""; // this name was found: the failure lies elsewhere
    if (found.empty())
        return "";
    std::string text;
    for (size_t i = 0; i < found.size(); ++i)
        text += (i == 0 ? "" : i + 1 == found.size() ? " and " : ", ") + where + found[i];
    text += " (looked for ";
    size_t i = 0;
    for (const char* extension : extensions) {
        text += (i == 0 ? "" : i + 1 == extensions.size() ? " or " : ", ") + std::string(extension);
        ++i;
    }
    return text + ")";
}

// The engine's message word for word, and after it what the engine's text
// leaves out: the file and what is wrong with it, as the lookup noted it.
inline std::string describe(const Heron::Exception& failure)
{
    const std::string note = Heron::FileManager::failureNote();
    return note.empty() ? failure.text() : failure.text() + ": " + note;
}

// The engine's message for `failure` while the tool looked up `name` with
// `extensions`; "File not supported" gets the files and extensions added.
inline std::string describe(const Heron::Exception& failure, const std::string& name,
                            std::initializer_list<const char*> extensions)
{
    if (!Heron::FileManager::failureNote().empty())
        return describe(failure);
    std::string text = failure.text();
    if (isFileNotSupported(failure)) {
        const std::string files = unsupportedFiles(name, extensions);
        if (!files.empty())
            text += ": " + files;
    }
    return text;
}

// The text for a standard exception caught after the engine's: "Not enough
// memory" as the engine words it, or the exception's own text.
inline std::string describe(const std::exception& failure)
{
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return Heron::Exception(Heron::Exception::Category::None, Heron::Exception::Code::NotEnoughMemory).text();
    return failure.what();
}

} // namespace ToolText
