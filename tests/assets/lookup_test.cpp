#include "assets/file_manager.h"
#include "pixels/bitmap.h"
#include "platform/system/directory.h"
#include "scene/curve.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

using namespace assets_test;
using Heron::Bitmap;
using Heron::FileManager;

namespace {

int decodedFormat(FileManager& files, const std::string& name)
{
    Bitmap bitmap;
    files.loadPicture(name.c_str(), bitmap);
    return bitmap.format.code;
}

TEST(AssetsPathSplit, SplitsIntoDirectoryBaseNameAndExtension)
{
    const struct {
        const char* path;
        const char* directory;
        const char* base;
        const char* extension;
    } cases[] = {
        {"logo", "", "logo", ""},
        {"logo.tga", "", "logo", ".tga"},
        {"pics/logo.tar.TGA", "pics/", "logo.tar", ".TGA"},
        {"/a.b/c", "/a.b/", "c", ""},
        {"dir\\x.pcx", "dir\\", "x", ".pcx"},
        {"pics/", "pics/", "", ""},
    };
    for (const auto& c : cases) {
        const auto parts = Heron::Platform::splitPath(c.path);
        EXPECT_EQ(parts.directory, c.directory) << c.path;
        EXPECT_EQ(parts.baseName, c.base) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
    }
}

TEST(AssetsDirectorySearch, MatchesTheBaseNameWithoutRegardToCaseAndLeavesDirectoriesOut)
{
    ScratchDir dir("search");
    for (const char* name : {"LOGO.Tga", "logo.txt", "logo", "logos.tga", "xlogo.tga", "Logo.a.b"})
        dir.write(name, {1});
    std::filesystem::create_directory(dir.file("logo.pcx"));
    const std::vector<std::string> expected = {"logo", "Logo.a.b", "LOGO.Tga", "logo.txt"};
    EXPECT_EQ(Heron::Platform::findByBaseName(dir.prefix(), "lOgO"), expected);
    // A base name is taken literally, never as a wildcard.
    EXPECT_TRUE(Heron::Platform::findByBaseName(dir.prefix(), "l*").empty());
    EXPECT_TRUE(Heron::Platform::findByBaseName(dir.file("missing"), "logo").empty());
}

TEST(AssetsLookup, SkipsFilesOfOtherTypesAndDecodesTheFirstPictureFound)
{
    ScratchDir dir("lookup");
    FileManager files;
    dir.write("logo.txt", {1, 2, 3});
    dir.write("logo.tga", tinyTga());
    EXPECT_EQ(decodedFormat(files, dir.prefix() + "logo"), Heron::ARGB8888);

    // With two pictures the search order decides: names sort without regard
    // to case, so the BMP comes first.
    dir.write("LOGO.Bmp", tinyBmp());
    EXPECT_EQ(decodedFormat(files, dir.prefix() + "logo"), Heron::RGB888);

    // A requested extension is ignored.
    dir.write("title.PCX", tinyPcx());
    EXPECT_EQ(decodedFormat(files, dir.prefix() + "title.png"), Heron::Indexed8Pal24);
    EXPECT_EQ(decodedFormat(files, dir.prefix() + "TITLE"), Heron::Indexed8Pal24);
}

TEST(AssetsLookup, TheBitmapIsNamedAfterTheFileFound)
{
    ScratchDir dir("lookup");
    dir.write("Pampa.TGA", tinyTga());
    FileManager files;
    Bitmap bitmap;
    files.loadPicture((dir.prefix() + "pampa").c_str(), bitmap);
    EXPECT_EQ(std::string(bitmap.name), dir.prefix() + "Pampa.TGA");
    EXPECT_EQ(files.locatePicture((dir.prefix() + "pampa").c_str()), dir.prefix() + "Pampa.TGA");
}

TEST(AssetsLookup, FailuresNameWhatWasSought)
{
    ScratchDir dir("lookup");
    dir.write("escenita.tga", tinyTga());
    dir.write("notes", {1});
    std::filesystem::create_symlink(dir.file("gone.tga"), dir.file("broken.tga"));
    std::filesystem::create_directory(dir.file("folder.tga"));
    FileManager files;
    Bitmap bitmap;
    const std::string p = dir.prefix();
    EXPECT_EQ(thrownMessage([&] { files.loadPicture((p + "titulo").c_str(), bitmap); }),
              "FileManager: File: " + p + "titulo.* not found");
    EXPECT_EQ(thrownMessage([&] { files.loadPicture((p + "titulo.png").c_str(), bitmap); }),
              "FileManager: File: " + p + "titulo.* not found");
    // The lookup fails before any scene is touched, so a stand-in object
    // of the incomplete type will do.
    alignas(std::max_align_t) unsigned char sceneStandIn[64] = {};
    Heron::Scene& scene = *reinterpret_cast<Heron::Scene*>(sceneStandIn);
    EXPECT_EQ(thrownMessage([&] { files.loadScene((p + "escenita").c_str(), scene); }),
              "FileManager: File not supported");
    Heron::Curve curve;
    EXPECT_EQ(thrownMessage([&] { files.loadCurves((p + "escenita").c_str(), curve); }),
              "FileManager: File not supported");
    EXPECT_EQ(thrownMessage([&] { files.loadPicture((p + "notes").c_str(), bitmap); }),
              "FileManager: File not supported");
    // Found but not readable: reported, never read from a closed stream.
    EXPECT_EQ(thrownMessage([&] { files.loadPicture((p + "broken").c_str(), bitmap); }),
              "FileManager: File: " + p + "broken.tga could not be opened");
    // A directory of a picture's name is not a picture.
    EXPECT_EQ(thrownMessage([&] { files.loadPicture((p + "folder").c_str(), bitmap); }),
              "FileManager: File: " + p + "folder.* not found");
}

TEST(AssetsLookup, AFoundPathTooLongForTheStreamIsReportedNotCut)
{
    // The stream's name holds 255 characters; cutting the path would open
    // some other file.
    ScratchDir dir("lookup");
    const std::string deep = dir.prefix() + std::string(120, 'd') + "/" + std::string(120, 'e');
    std::filesystem::create_directories(deep);
    const Bytes picture = tinyTga();
    std::ofstream(deep + "/logo.tga", std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
    FileManager files;
    Bitmap bitmap;
    EXPECT_EQ(thrownMessage([&] { files.loadPicture((deep + "/logo").c_str(), bitmap); }),
              std::string("FileManager: File: " + deep + "/logo.tga could not be opened").substr(0, 255));
}

TEST(AssetsLookup, APictureCutShortNamesItsFile)
{
    ScratchDir dir("lookup");
    // 2 x 2 run-length true colour, top to bottom: one packet of two pixels,
    // then the file ends.
    Bytes cut = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x20};
    append(cut, {0x81, 1, 2, 3});
    dir.write("kolibri.tga", cut);
    FileManager files;
    Bitmap bitmap;
    EXPECT_EQ(thrownMessage([&] { files.loadPicture((dir.prefix() + "kolibri").c_str(), bitmap); }),
              "TGA: Error reading: " + dir.prefix() + "kolibri.tga");
}

TEST(AssetsLookup, PicturesShareOneBudgetCheckedBeforeDecoding)
{
    EXPECT_EQ(FileManager().pictureBudget, uint64_t(512) << 20);

    // 1 x 1 pictures count 4 bytes each, whatever their format.
    ScratchDir dir("lookup");
    dir.write("one.tga", tinyTga());
    dir.write("two.bmp", tinyBmp());
    dir.write("three.pcx", tinyPcx());
    FileManager files;
    files.pictureBudget = 8;
    Bitmap first, second, third;
    files.loadPicture((dir.prefix() + "one").c_str(), first);
    files.loadPicture((dir.prefix() + "two").c_str(), second);
    EXPECT_EQ(files.pictureBytes, 8u);
    EXPECT_EQ(thrownMessage([&] { files.loadPicture((dir.prefix() + "three").c_str(), third); }),
              "FileManager: " + dir.prefix() + "three.pcx (decoded pictures over 8 bytes) -> Too big");
    EXPECT_EQ(third.pixels, nullptr) << "refused before anything was allocated";
    EXPECT_EQ(files.pictureBytes, 8u);

    // 512 MiB hold four of the largest pictures (128 MiB each once
    // converted), not five; the file is run-length and a mere 1 MiB.
    Bytes largest = tgaHeader(10, 8192, 4096, 32, 0x20);
    for (int packet = 0; packet < 8192 * 4096 / 128; ++packet)
        append(largest, {0xFF, 1, 2, 3, 4});
    dir.write("large.tga", largest);
    FileManager demo;
    demo.pictureBytes = uint64_t(3 * 128) << 20; // three of them loaded already
    {
        Bitmap fourth;
        demo.loadPicture((dir.prefix() + "large").c_str(), fourth);
        EXPECT_EQ(fourth.width, 8192u);
    }
    Bitmap fifth;
    EXPECT_EQ(thrownMessage([&] { demo.loadPicture((dir.prefix() + "large").c_str(), fifth); }),
              "FileManager: " + dir.prefix() + "large.tga (decoded pictures over 512 MiB) -> Too big");

    // A picture beyond the decoder's own limit keeps the decoder's message.
    dir.write("huge.tga", tgaHeader(2, 65535, 65535, 24));
    EXPECT_EQ(thrownMessage([&] { files.loadPicture((dir.prefix() + "huge").c_str(), third); }),
              "TGA: TGA::load(): 65535 x 65535 -> Too big");
}

TEST(AssetsLookup, AssetsOfTwoGibibytesOrMoreAreRefusedWhole)
{
    // The streams' positions are 32 bits: such a file cannot be read as it
    // is. Sparse files here, with headers that would otherwise decode.
    ScratchDir dir("lookup");
    FileManager files;
    for (const char* name : {"big.tga", "big.tsc", "big.tcv"}) {
        dir.write(name, tinyTga());
        std::filesystem::resize_file(dir.file(name), uint64_t(1) << 31);
    }
    Bitmap bitmap;
    EXPECT_EQ(thrownMessage([&] { files.loadPicture((dir.prefix() + "big").c_str(), bitmap); }),
              "FileManager: " + dir.prefix() + "big.tga (2 GiB or more) -> Too big");
    Heron::Curve curve;
    EXPECT_EQ(thrownMessage([&] { files.loadCurves((dir.prefix() + "big").c_str(), curve); }),
              "FileManager: " + dir.prefix() + "big.tcv (2 GiB or more) -> Too big");
    // The lookup fails before any scene is touched.
    alignas(std::max_align_t) unsigned char sceneStandIn[64] = {};
    Heron::Scene& scene = *reinterpret_cast<Heron::Scene*>(sceneStandIn);
    EXPECT_EQ(thrownMessage([&] { files.loadScene((dir.prefix() + "big").c_str(), scene); }),
              "FileManager: " + dir.prefix() + "big.tsc (2 GiB or more) -> Too big");
}

TEST(AssetsLookup, DecoderFailuresPassThroughUnchanged)
{
    ScratchDir dir("lookup");
    dir.write("bad.bmp", {'B', 'A', 0, 0});
    FileManager files;
    Bitmap bitmap;
    EXPECT_EQ(thrownMessage([&] { files.loadPicture((dir.prefix() + "bad").c_str(), bitmap); }),
              "BMP: Bad file data format: BMP::(file)Header::check()");
}

// The engine's words stay as they are; what they leave out, which file and
// what is wrong with it, is noted beside them for the tools and the intro
// to print. A FIFO is refused at once (opened as a file it would block).
TEST(AssetsLookup, FailuresNoteTheFileAndItsFault)
{
    ScratchDir dir("lookup");
    const std::string p = dir.prefix();
    dir.write("efectos.tcv", {'1'});
    dir.write("mod_song.it", {'I', 'M', 'P', 'M'});
    dir.write("bad.bmp", {'B', 'A', 0, 0});
    dir.write("plain", {1});
    dir.write("good.tga", tinyTga());
    ASSERT_EQ(mkfifo((p + "pipe.tcv").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((p + "stall.tga").c_str(), 0600), 0);
    FileManager files;
    Bitmap bitmap;
    Heron::Curve curve;
    const struct {
        std::function<void()> load;
        std::string message, note;
    } cases[] = {
        // A texture name that leads to the curve or to the module.
        {[&] { files.loadPicture((p + "efectos").c_str(), bitmap); }, "FileManager: File not supported",
         p + "efectos.tcv (looked for .BMP, .PCX or .TGA)"},
        {[&] { files.loadPicture((p + "mod_song").c_str(), bitmap); }, "FileManager: File not supported",
         p + "mod_song.it (looked for .BMP, .PCX or .TGA)"},
        {[&] { files.loadCurves((p + "pipe").c_str(), curve); },
         "FileManager: File: " + p + "pipe.tcv could not be opened", p + "pipe.tcv: a FIFO, not a regular file"},
        {[&] { files.loadPicture((p + "stall").c_str(), bitmap); },
         "FileManager: File: " + p + "stall.tga could not be opened", p + "stall.tga: a FIFO, not a regular file"},
        {[&] { files.loadPicture((p + "bad").c_str(), bitmap); },
         "BMP: Bad file data format: BMP::(file)Header::check()", "while reading " + p + "bad.bmp"},
        {[&] { files.loadPicture((p + "plain/kolibri").c_str(), bitmap); },
         "FileManager: File: " + p + "plain/kolibri.* not found",
         "the folder " + p + "plain/ cannot be read (not a folder)"},
        {[&] { files.loadPicture((p + "absent/kolibri").c_str(), bitmap); },
         "FileManager: File: " + p + "absent/kolibri.* not found",
         "the folder " + p + "absent/ cannot be read (missing)"},
        {[&] { files.loadPicture((p + "titulo").c_str(), bitmap); }, "FileManager: File: " + p + "titulo.* not found",
         ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrownMessage(c.load), c.message);
        EXPECT_EQ(FileManager::failureNote(), c.note) << c.message;
    }
    files.loadPicture((p + "good").c_str(), bitmap);
    EXPECT_EQ(FileManager::failureNote(), "") << "a lookup that succeeds has nothing to note";
}

} // namespace
