// heron-picture end to end: decoding through the asset lookup, the PAM and
// PNG outputs, --info, --help and the failures.
#include "imagemagick_support.h"
#include "shell_command.h"
#include "test_support.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <png.h>

#include <filesystem>
#include <string>
#include <utility>

using namespace assets_test;

namespace {

// Runs the built picture tool on pictures made in memory and checks its exit code, its two output
// streams and the files it writes. Each test has its own ScratchDir, writes the input there and
// starts the tool with shell-quoted paths. translucentTga and expectedRgba belong together: the
// first holds the pixels as stored, the second as they must come out of both PAM and PNG. Exit
// code 1 is for a picture or output file that fails, 2 for a wrong command line.
const std::string tool = std::string(HERON_BINARY_DIR) + "/tools/picture/heron-picture";

using Result = ToolResult;

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

Result runTool(const std::string& arguments, const ScratchDir& dir) { return runProgram(tool, arguments, dir); }

// A 2 x 2 top-to-bottom 32-bit TGA with four different alphas.
Bytes translucentTga()
{
    Bytes file = tgaHeader(2, 2, 2, 32, 0x28);
    // TGA stores a pixel as blue, green, red, alpha.
    append(file, {1, 2, 3, 0, 4, 5, 6, 0x40, 7, 8, 9, 0x80, 10, 11, 12, 0xFF});
    return file;
}
// The same pixels with red and blue exchanged: 1, 2, 3, 0 becomes 3, 2, 1, 0. The colour under
// alpha 0 must survive, so the tool may neither multiply by alpha nor clear such pixels.
const Bytes expectedRgba = {3, 2, 1, 0, 6, 5, 4, 0x40, 9, 8, 7, 0x80, 12, 11, 10, 0xFF};

TEST(AssetsPictureTool, WritesPamWithAlphaAsStored)
{
    ScratchDir dir("tool");
    // Name and extension differ in case from the glass asked for below.
    dir.write("Glass.TGA", translucentTga());
    const Result r = runTool(quoted(dir.file("glass")) + " " + quoted(dir.file("out.pam")), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // A PAM file is this text header followed directly by the raw samples. Comparing the whole
    // file also rules out trailing bytes.
    const std::string header = "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    Bytes expected(header.begin(), header.end());
    append(expected, expectedRgba);
    EXPECT_EQ(readFile(dir.file("out.pam")), expected);
}

TEST(AssetsPictureTool, WritesPngThatDecodesToTheSamePixels)
{
    ScratchDir dir("tool");
    dir.write("glass.tga", translucentTga());
    const Result r = runTool(quoted(dir.file("glass.tga")) + " " + quoted(dir.file("out.png")), dir);
    ASSERT_EQ(r.status, 0) << r.err;

    png_image image {};
    // libpng's simplified interface refuses an image whose version is not set; the other fields
    // start as zero.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, dir.file("out.png").c_str()));
    // The format is chosen after the header is read and before PNG_IMAGE_SIZE, which computes the
    // buffer size from it: 2 x 2 x 4 = 16 bytes.
    image.format = PNG_FORMAT_RGBA;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(pixels, expectedRgba);
}

TEST(AssetsPictureTool, InfoDescribesTheFileAndTheBitmapFormat)
{
    ScratchDir dir("tool");
    Bytes file = tgaHeader(10, 3, 1, 24, 0x00);
    // A run-length packet: the high bit of 0x82 marks a run and the low seven bits hold its length
    // less one, so 2 + 1 = 3 equal pixels fill the 3 x 1 picture.
    append(file, {0x82, 1, 2, 3});
    dir.write("logo.tga", file);
    const Result r = runTool("--info " + quoted(dir.file("logo")), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The file is named with the extension that was found, though the command line left it out.
    EXPECT_EQ(r.out,
              "file: " + dir.file("logo.tga") +
                  "\nformat: TGA (true colour, run-length, bottom-to-top)\nsize: 3 x 1\n"
                  "bit depth: 24\ndecodes to: RGB888 (0x41)\n");
}

TEST(AssetsPictureTool, FailuresPrintTheEnginesMessageAndExitWithOne)
{
    ScratchDir dir("tool");
    // A BMP begins with the letters BM, so these two bytes fail the header check.
    dir.write("broken.bmp", {'B', 'A'});
    dir.write("glass.tga", translucentTga());
    // Messages from the engine stand without a prefix, while the tool's own begin with its name.
    // The last case reads a good picture and fails only because the output folder does not exist.
    const struct {
        std::string arguments;
        int status;
        std::string err;
    } cases[] = {
        {quoted(dir.file("nothing")) + " x.png", 1, "FileManager: File: " + dir.file("nothing") + ".* not found\n"},
        {quoted(dir.file("broken")) + " " + quoted(dir.file("x.png")), 1,
         "BMP: Bad file data format: BMP::(file)Header::check(): while reading " + dir.file("broken.bmp") + "\n"},
        {quoted(dir.file("glass")) + " " + quoted(dir.file("no/such/dir/x.png")), 1,
         "heron-picture: cannot write " + dir.file("no/such/dir/x.png") + "\n"},
    };
    for (const auto& c : cases) {
        const Result r = runTool(c.arguments, dir);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        EXPECT_EQ(r.err, c.err) << c.arguments;
    }
}

// A FIFO of the picture's name is refused at once (opened as a file it
// would wait for a writer forever), with and without --info.
TEST(AssetsPictureTool, RefusesAFifoAtOnce)
{
    ScratchDir dir("tool");
    ASSERT_EQ(mkfifo(dir.file("logo.tga").c_str(), 0600), 0);
    for (const std::string& arguments :
         {quoted(dir.file("logo")) + " " + quoted(dir.file("x.png")), "--info " + quoted(dir.file("logo"))}) {
        // timeout kills a tool that still hangs after 20 seconds. The exit code is then not 1, so
        // the test fails instead of stalling.
        const Result r = runProgram("timeout", "-s KILL 20 " + quoted(tool) + " " + arguments, dir);
        EXPECT_EQ(r.status, 1) << arguments;
        EXPECT_NE(r.err.find("FileManager: File: " + dir.file("logo.tga") + " could not be opened"), std::string::npos)
            << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));
}

TEST(AssetsPictureTool, WrongCommandLinesSayWhatIsWrongBeforeTheUsage)
{
    ScratchDir dir("tool");
    dir.write("glass.tga", translucentTga());
    const struct {
        std::string arguments;
        std::string says;
    } cases[] = {
        {"", "heron-picture: the picture NAME is missing\n\nusage: heron-picture"},
        {quoted(dir.file("glass")), "heron-picture: the output file OUT is missing (or ask for --info)\n\nusage:"},
        {quoted(dir.file("glass")) + " " + quoted(dir.file("out.jpg")),
         "heron-picture: OUT must end in .png or .pam: " + dir.file("out.jpg") + "\n\nusage:"},
        {quoted(dir.file("glass")) + " " + quoted(dir.file("out")), "heron-picture: OUT must end in .png or .pam"},
        {"a b c", "heron-picture: only NAME and OUT, not also c\n"},
        {"--fast glass", "heron-picture: unknown option --fast\n"},
    };
    for (const auto& c : cases) {
        const Result r = runTool(c.arguments, dir);
        EXPECT_EQ(r.status, 2) << c.arguments;
        // Position 0 means that the reason has to come first, with the usage text after it.
        EXPECT_EQ(r.err.find(c.says), 0u) << c.arguments << ":\n" << r.err;
    }
    EXPECT_FALSE(fileExists(dir.file("out.jpg"))) << "a refused name is not written";
    EXPECT_FALSE(fileExists(dir.file("out")));
    // Either ending in any case.
    EXPECT_EQ(runTool(quoted(dir.file("glass")) + " " + quoted(dir.file("OUT.PNG")), dir).status, 0);
    EXPECT_EQ(runTool(quoted(dir.file("glass")) + " " + quoted(dir.file("out.Pam")), dir).status, 0);
}

TEST(AssetsPictureTool, AFileOfAnotherKindIsNamedWithTheExtensionsLookedFor)
{
    ScratchDir dir("tool");
    // The contents do not matter, since both files are refused by their extension. PNG is a format
    // the tool writes but does not look for as input.
    dir.write("photo.png", {1, 2, 3});
    dir.write("photo.txt", {1});
    const Result r = runTool(quoted(dir.file("photo")) + " " + quoted(dir.file("x.png")), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "FileManager: File not supported: " + dir.file("photo.png") + " and " + dir.file("photo.txt") +
                  " (looked for .BMP, .PCX or .TGA)\n");
}

TEST(AssetsPictureTool, APictureWithoutPixelsIsAnErrorNotAnEmptyFile)
{
    ScratchDir dir("tool");
    for (const auto& size : {std::pair<int, int> {0, 2}, std::pair<int, int> {2, 0}}) {
        // Gives empty02 and empty20, so the two inputs do not overwrite each other.
        const std::string name = "empty" + std::to_string(size.first) + std::to_string(size.second);
        // The header alone makes a complete file here, because a width or height of zero leaves no
        // pixel data to follow.
        dir.write(name + ".tga", tgaHeader(2, uint16_t(size.first), uint16_t(size.second), 32, 0x28));
        for (const char* out : {"x.png", "x.pam"}) {
            const Result r = runTool(quoted(dir.file(name)) + " " + quoted(dir.file(out)), dir);
            EXPECT_EQ(r.status, 1) << name << " " << out << ": " << r.err;
            EXPECT_NE(
                r.err.find("has no pixels (" + std::to_string(size.first) + " x " + std::to_string(size.second) + ")"),
                std::string::npos)
                << r.err;
            EXPECT_FALSE(fileExists(dir.file(out)));
        }
        // Describing the file needs no pixels, so --info succeeds on the same picture that cannot
        // be converted.
        const Result info = runTool("--info " + quoted(dir.file(name)), dir);
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("size: " + std::to_string(size.first) + " x " + std::to_string(size.second)),
                  std::string::npos);
    }
}

// A 4096 x 4096 picture (512 KiB of run-length data) under a 120 MB
// address-space limit: whichever allocation runs out first, in the engine or
// in the tool, the tool says so and exits with 1 instead of aborting.
TEST(AssetsPictureTool, RunningOutOfMemoryIsToldAndEndsWithOne)
{
#ifdef HERON_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer needs more address space than the limit leaves";
#else
    ScratchDir dir("tool");
    Bytes file = tgaHeader(10, 4096, 4096, 24);
    // 0xFF is a run of 128 equal pixels, so 16777216 / 128 = 131072 packets of 4 bytes cover the
    // picture. At 3 bytes a pixel the decoded picture takes 48 MiB, so a small file leads to large
    // allocations.
    for (int packet = 0; packet < 4096 * 4096 / 128; ++packet)
        append(file, {0xFF, 10, 20, 30});
    dir.write("big.tga", file);
    const test_support::ShellRun r = test_support::runUnderAddressLimit(
        120000, quoted(tool) + " " + quoted(dir.file("big")) + " " + quoted(dir.file("big.png")));
    EXPECT_EQ(r.status, 1) << r.output;
    // The input picture is named whichever allocation failed.
    EXPECT_NE(r.output.find("Not enough memory: while reading " + dir.file("big.tga") + "\n"), std::string::npos)
        << r.output;
#endif
}

TEST(AssetsPictureTool, HelpAnswers)
{
    ScratchDir dir("tool");
    const Result r = runTool("--help", dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: heron-picture [--info] NAME [OUT]\n", 0), 0u);
    EXPECT_NE(r.out.find(".pam"), std::string::npos);
}

} // namespace
