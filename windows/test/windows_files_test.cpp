// The file rules of the Windows build, run under wine: binary mode for every
// stream, UTF-8 names through the wide-character API, and the archive's
// extraction (no file with other hard links, no device or trimmed name, no
// folder overwritten) and replacement of an existing archive.
#include "assets/file_manager.h"
#include "assets/stream.h"
#include "foundation/exception.h"
#include "pixels/bitmap.h"
#include "platform/system/directory.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

namespace {

using namespace Heron;
using namespace assets_test;

// Reads through a binary stream so that CR LF and 0x1A reach the comparison unchanged. A file that
// cannot be opened gives an empty vector, so a check against expected bytes fails instead of
// throwing.
std::vector<uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Messages escape backslashes, the separators of these paths among them.
std::string shown(const std::string& path) { return FileManager::printableName(path); }

TEST(WindowsFiles, StreamsAreBinaryEvenWhenTheModeAsksForText)
{
    ScratchDir dir("windows-binary");
    // Each byte that text mode treats specially is here: a text write would put a CR before both
    // 0x0A bytes and turn these 8 bytes into 10, and a text read would merge CR LF and could stop
    // at 0x1A.
    const std::vector<uint8_t> bytes = {'a', 0x0A, 'b', 0x0D, 0x0A, 0x1A, 'c', 0};
    for (uint32_t extra : {0u, uint32_t(FileStream::ModeText)}) {
        FileStream out;
        std::snprintf(out.name, sizeof out.name, "%s", dir.file("bytes.bin").c_str());
        out.mode = FileStream::ModeWrite | extra;
        ASSERT_TRUE(out.open());
        ASSERT_EQ(out.write(bytes.data(), uint32_t(bytes.size())), bytes.size());
        out.close();
        // Checked with a plain ifstream, not with FileStream: a translation on writing that is
        // undone on reading would otherwise go unnoticed.
        EXPECT_EQ(fileBytes(dir.file("bytes.bin")), bytes) << "written with mode bits " << out.mode;

        FileStream in;
        std::snprintf(in.name, sizeof in.name, "%s", dir.file("bytes.bin").c_str());
        in.mode = FileStream::ModeRead | extra;
        ASSERT_TRUE(in.open());
        // Four bytes more than the file holds, so the read has to meet the end of the file and
        // report 8, not merely fill the buffer.
        std::vector<uint8_t> back(bytes.size() + 4);
        EXPECT_EQ(in.read(back.data(), uint32_t(back.size())), bytes.size()) << "read stopped at 0x1A or merged CR LF";
        back.resize(bytes.size());
        EXPECT_EQ(back, bytes);
    }
}

TEST(WindowsFiles, NamesOutsideTheAnsiCodePageAreFoundAndOpened)
{
    ScratchDir dir("windows-utf8");
    // The hex escapes end only because no hex digit follows them: a letter from a to f right after
    // \xA1 would be taken into the escape.
    const std::string name = "p\xC3\xA1mpa-\xE2\x98\x85"; // pámpa-★, UTF-8
    // u8path converts the UTF-8 name to wide characters; a plain narrow string would be read in
    // the ANSI code page and name another file. The temporary stream closes at the end of the
    // statement, before the search.
    std::ofstream(std::filesystem::u8path(dir.prefix() + name + ".tga"), std::ios::binary)
        .write(reinterpret_cast<const char*>(tinyTga().data()), std::streamsize(tinyTga().size()));
    // The search takes the name without extension and gives it back with the extension but without
    // the folder, which is why the prefix is added again below.
    const std::vector<std::string> found = Platform::findByBaseName(dir.prefix(), name);
    ASSERT_EQ(found, std::vector<std::string> {name + ".tga"});
    FileManager files;
    Bitmap bitmap;
    files.loadPicture((dir.prefix() + name).c_str(), bitmap);
    EXPECT_EQ(bitmap.width, 1);
    EXPECT_EQ(std::string(bitmap.name), dir.prefix() + name + ".tga");
}

TEST(WindowsFiles, ExtractionRefusesWhatWindowsWouldNotWriteAsNamed)
{
    ScratchDir dir("windows-extract");
    const std::string archive = dir.file("a.hvf");
    {
        // The scope ends the writer before the reader opens the same archive.
        FileManager writer;
        writer.create(archive.c_str());
        writer.add("x", "payload", 7);
        writer.close();
    }
    FileManager reader;
    reader.open(archive.c_str());

    // A plain file is overwritten.
    std::ofstream(dir.file("plain")) << "old contents, longer than the new";
    // The old text is longer than the 7 bytes of payload, so a file that was not truncated would
    // show its tail in the next check.
    reader.extractTo("x", dir.file("plain").c_str());
    EXPECT_EQ(fileBytes(dir.file("plain")), (std::vector<uint8_t> {'p', 'a', 'y', 'l', 'o', 'a', 'd'}));

    // A file with another hard link is left alone, and so is its twin.
    std::ofstream(dir.file("victim")) << "keep";
    // An assertion that stops the test, as the refusals below mean nothing without the second
    // link. Both names share one content, so reading victim afterwards also shows whether a write
    // went through twin.
    ASSERT_TRUE(CreateHardLinkW(std::filesystem::path(dir.file("twin")).c_str(),
                                std::filesystem::path(dir.file("victim")).c_str(), nullptr));
    EXPECT_EQ(thrownMessage([&] { reader.extractTo("x", dir.file("twin").c_str()); }),
              "FileManager: Refused to overwrite a file that has other links: " + shown(dir.file("twin")));
    EXPECT_EQ(thrownMessage([&] { FileManager::checkExtractTarget(dir.file("twin").c_str()); }),
              "FileManager: Refused to overwrite a file that has other links: " + shown(dir.file("twin")));
    EXPECT_EQ(fileBytes(dir.file("victim")), (std::vector<uint8_t> {'k', 'e', 'e', 'p'}));

    // A folder is not a file.
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_EQ(thrownMessage([&] { reader.extractTo("x", dir.file("folder").c_str()); }),
              "FileManager: Refused to overwrite what is not a regular file: " + shown(dir.file("folder")));

    // Devices and names Windows would cut: refused, nothing written.
    for (const char* name : {"CON", "nul.txt", "Com1", "lpt9.dat", "aux ", "trailing.", "space "}) {
        const std::string target = dir.prefix() + name;
        // Extraction reports only that the file could not be created, while checkExtractTarget,
        // called without an archive, names the reason; both messages are fixed here.
        EXPECT_EQ(thrownMessage([&] { reader.extractTo("x", target.c_str()); }),
                  "FileManager: File: " + shown(target) + " could not be created")
            << name;
        EXPECT_EQ(thrownMessage([&] { FileManager::checkExtractTarget(target.c_str()); }),
                  "FileManager: Refused a name Windows would not keep as it is: " + shown(target))
            << name;
    }
    // Windows drops trailing dots and spaces from a name, so "trailing." would have landed in
    // "trailing"; the shortened name is therefore the one to look for.
    EXPECT_FALSE(std::filesystem::exists(dir.file("trailing"))) << "a cut name was written";
    EXPECT_FALSE(std::filesystem::exists(dir.file("space")));
}

TEST(WindowsFiles, ClosingAnArchiveReplacesAnExistingOne)
{
    ScratchDir dir("windows-replace");
    const std::string archive = dir.file("a.hvf");
    // The second round creates its archive over the one the first round closed, so the reader must
    // find "second one".
    for (const char* content : {"first", "second one"}) {
        FileManager writer;
        writer.create(archive.c_str());
        writer.add("x", content, uint32_t(std::strlen(content)));
        writer.close();
    }
    FileManager reader;
    reader.open(archive.c_str());
    const std::vector<uint8_t> got = reader.extract("x");
    EXPECT_EQ(std::string(got.begin(), got.end()), "second one");
    // Nothing of the writer is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

} // namespace
