// The decoders against a real encoder: ImageMagick writes every variant of
// TGA, PCX and BMP that it can produce, and its own decoding of each file is
// compared pixel by pixel with ours. Variants it cannot write are covered by
// the hand-made fixtures of the other tests.
#include "assets/bmp.h"
#include "assets/file_manager.h"
#include "assets/pcx.h"
#include "assets/tga.h"
#include "pixels/bitmap.h"

#include "imagemagick_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace assets_test;
using Heron::Bitmap;

namespace {

// One file to be written and what must come of it. When error is set the file has to be refused,
// and format, depth and features are not looked at.
struct Variant {
    const char* name;
    const char* extension; // and ImageMagick's output prefix
    const char* options;
    bool alpha; // source picture with an alpha channel
    int format; // bitmap format we decode to; 0: we reject the file
    uint32_t depth; // bits per pixel the file must declare
    const char* features; // text the header description must hold
    const char* error; // our message for a rejected file
};

// The expected format follows from what the encoder stores, not from the kind of picture asked
// for: a greyscale PCX is written with three planes and so decodes to RGB888, while a greyscale
// TGA becomes an indexed bitmap.
const Variant variants[] = {
    {"tga-24-raw", "tga", "", false, Heron::RGB888, 24, "true colour, raw, bottom-to-top", nullptr},
    {"tga-24-rle", "tga", "-compress RLE", false, Heron::RGB888, 24, "run-length", nullptr},
    {"tga-24-top-left", "tga", "-orient TopLeft", false, Heron::RGB888, 24, "raw, top-to-bottom", nullptr},
    {"tga-24-top-right", "tga", "-orient TopRight", false, Heron::RGB888, 24, "top-to-bottom, right-to-left", nullptr},
    {"tga-24-bottom-right", "tga", "-orient BottomRight", false, Heron::RGB888, 24, "bottom-to-top, right-to-left",
     nullptr},
    {"tga-24-rle-top-right", "tga", "-compress RLE -orient TopRight", false, Heron::RGB888, 24,
     "run-length, top-to-bottom, right-to-left", nullptr},
    {"tga-32-raw", "tga", "-type TrueColorAlpha", true, Heron::ARGB8888, 32, "true colour, raw", nullptr},
    {"tga-32-rle", "tga", "-type TrueColorAlpha -compress RLE", true, Heron::ARGB8888, 32, "run-length", nullptr},
    {"tga-16-raw", "tga", "-depth 5", false, Heron::RGB555, 16, "true colour, raw", nullptr},
    {"tga-16-rle", "tga", "-depth 5 -compress RLE", false, Heron::RGB555, 16, "run-length", nullptr},
    {"tga-palette-raw", "tga", "-type Palette", false, Heron::Indexed8Pal24, 8, "colour-mapped", nullptr},
    {"tga-palette-rle", "tga", "-type Palette -compress RLE", false, Heron::Indexed8Pal24, 8, "run-length", nullptr},
    {"tga-palette-rle-bottom-right", "tga", "-type Palette -compress RLE -orient BottomRight", false,
     Heron::Indexed8Pal24, 8, "run-length, bottom-to-top, right-to-left", nullptr},
    {"tga-palette-alpha", "tga", "-type PaletteAlpha", true, Heron::Indexed8Pal24, 8, "colour-mapped", nullptr},
    {"tga-grey-raw", "tga", "-type Grayscale", false, Heron::Indexed8Pal24, 8, "greyscale, raw", nullptr},
    {"tga-grey-rle", "tga", "-type Grayscale -compress RLE", false, Heron::Indexed8Pal24, 8, "greyscale, run-length",
     nullptr},
    {"tga-grey-top-left", "tga", "-type Grayscale -orient TopLeft", false, Heron::Indexed8Pal24, 8, "top-to-bottom",
     nullptr},

    {"pcx-24", "pcx", "", false, Heron::RGB888, 24, "3 planes of 8 bits", nullptr},
    {"pcx-grey", "pcx", "-type Grayscale", false, Heron::RGB888, 24, "3 planes", nullptr},
    {"pcx-palette", "pcx", "-type Palette", false, Heron::Indexed8Pal24, 8, "1 plane of 8 bits", nullptr},
    {"pcx-16-colours", "pcx", "-colors 16", false, Heron::Indexed8Pal24, 8, "1 plane", nullptr},
    {"pcx-2-colours", "pcx", "-colors 2", false, Heron::Indexed8Pal24, 8, "1 plane", nullptr},
    {"pcx-alpha", "pcx", "-type TrueColorAlpha", true, 0, 0, "", "PCX: Bad file data format: PCX::Header::check()"},

    {"bmp-24", "bmp3", "", false, Heron::RGB888, 24, "40-byte info header, raw", nullptr},
    {"bmp-8-rle", "bmp3", "-type Palette", false, Heron::Indexed8Pal24, 8, "run-length 8-bit", nullptr},
    {"bmp-8-raw", "bmp3", "-type Palette -compress None", false, Heron::Indexed8Pal24, 8, "raw", nullptr},
    {"bmp-8-grey-rle", "bmp3", "-type Grayscale -type Palette", false, Heron::Indexed8Pal24, 8, "run-length 8-bit",
     nullptr},
    {"bmp-8-rle-16-colours", "bmp3", "-colors 16 -compress RLE", false, Heron::Indexed8Pal24, 8, "run-length 8-bit",
     nullptr},
    {"bmp-4-raw", "bmp3", "-colors 16 -compress None", false, Heron::Indexed8Pal24, 4, "raw", nullptr},
    {"bmp-1-raw", "bmp3", "-monochrome -compress None", false, Heron::Indexed8Pal24, 1, "raw", nullptr},
    {"bmp-1-palette", "bmp3", "-colors 2 -type Palette", false, Heron::Indexed8Pal24, 1, "raw", nullptr},
    {"bmp-v5-header", "bmp", "", false, 0, 0, "", "BMP: Bad file data format: BMP::(info)Header::check()"},
    {"bmp-v5-alpha", "bmp", "-type TrueColorAlpha", true, 0, 0, "",
     "BMP: Bad file data format: BMP::(info)Header::check()"},
    {"bmp-os2-header", "bmp2", "", false, 0, 0, "", "BMP: Bad file data format: BMP::(info)Header::check()"},
};

struct Size {
    uint32_t width, height;
};

// Pseudo-random pixels from a fixed seed; a quarter of them share a few
// colours so that palettes and runs have something to do.
Bytes sourcePixels(const Size& size, bool alpha, uint32_t seed)
{
    const int channels = alpha ? 4 : 3;
    Bytes pixels;
    uint32_t state = seed;
    // A linear congruential generator that relies on unsigned wrap-around at 2^32. It returns the
    // top eight bits because the low bits of such a generator repeat after short periods.
    auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 24; };
    for (uint32_t i = 0; i < size.width * size.height; ++i) {
        // True for one value in four. Those pixels all get the same colour, 30, 70, 110 and with
        // alpha 150, and draw no further numbers; the others draw one per channel.
        const bool common = (next() & 3) == 0;
        for (int c = 0; c < channels; ++c)
            pixels.push_back(uint8_t(common ? 40 * c + 30 : next()));
    }
    return pixels;
}

void writeSource(const std::string& path, const Size& size, bool alpha)
{
    Bytes file;
    // P6 has no alpha channel, so translucent pictures are written as P7, whose header names the
    // depth and tuple type.
    const std::string header = alpha
        ? "P7\nWIDTH " + std::to_string(size.width) + "\nHEIGHT " + std::to_string(size.height) +
            "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
        : "P6\n" + std::to_string(size.width) + " " + std::to_string(size.height) + "\n255\n";
    file.assign(header.begin(), header.end());
    // The seed depends only on the size, for example 7 * 131 + 5 = 922, so a failure can be
    // repeated with the same picture.
    append(file, sourcePixels(size, alpha, size.width * 131 + size.height));
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // A fatal assertion returns from the function it stands in, which is why this one returns
    // void.
    ASSERT_NE(out, nullptr);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
}

// Our bitmap as r, g, b, a bytes, without the engine's converter.
Bytes rgbaOf(const Bitmap& bitmap)
{
    Bytes out;
    const uint32_t n = bitmap.width * bitmap.height;
    for (uint32_t i = 0; i < n; ++i) {
        // Pixels are addressed without regard to rows, which holds because bitmap rows follow each
        // other without padding.
        const uint8_t* p = bitmap.pixels + i * bitmap.format.bytesPerPixel;
        switch (bitmap.format.code) {
        case Heron::Indexed8Pal24: {
            // Palette entries are three bytes in the order blue, green, red. They carry no alpha,
            // so the pixel counts as opaque.
            const uint8_t* e = bitmap.palette + 3 * p[0];
            append(out, {e[2], e[1], e[0], 255});
            break;
        }
        case Heron::RGB888: append(out, {p[2], p[1], p[0], 255}); break;
        case Heron::ARGB8888: append(out, {p[2], p[1], p[0], p[3]}); break;
        case Heron::RGB555: {
            // The five stored bits of each channel, kept as they are.
            const uint32_t v = p[0] | p[1] << 8;
            // Red is in bits 10 to 14, green in 5 to 9 and blue in 0 to 4: 0x7C00 gives 31, 0, 0.
            // The top bit is ignored and alpha set to 255.
            append(out, {uint8_t((v >> 10) & 31), uint8_t((v >> 5) & 31), uint8_t(v & 31), 255});
            break;
        }
        // Nothing is appended for such a pixel, so the caller's comparison of sizes fails as well.
        default: ADD_FAILURE() << "unexpected format " << bitmap.format.code;
        }
    }
    return out;
}

// Reads the header description straight from the decoder's own class, without the lookup of
// FileManager. Whatever is neither tga nor pcx is taken for BMP.
Heron::PictureInfo inspect(const std::string& path, const std::string& extension)
{
    const Bytes file = readFile(path);
    Heron::MemoryStream stream(file.data(), file.size());
    if (extension == "tga")
        return Heron::TGA::inspect(stream);
    if (extension == "pcx")
        return Heron::PCX::inspect(stream);
    return Heron::BMP::inspect(stream);
}

class AssetsImageMagick : public testing::TestWithParam<Size> {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so a machine without the
        // program reports skipped tests, not failures.
        if (imageMagick().empty())
            GTEST_SKIP() << "ImageMagick's convert was not found";
    }
    // A new fixture object is made for each size, so the sizes do not share a folder.
    ScratchDir dir {"imagemagick"};
};

// For each variant the encoder writes a file from a source picture, inspect confirms that the file
// has the intended layout, loadPicture decodes it, and the encoder turns the same file into raw
// RGBA for the comparison. Without the second step, a changed encoder default could leave a
// variant untested unnoticed.
TEST_P(AssetsImageMagick, EveryVariantItWritesDecodesToItsOwnPixels)
{
    const std::string convert = quoted(imageMagick());
    // One manager loads all the variants, so their sizes add up in its picture budget. At 4 bytes
    // a pixel, 33 x 17 counts 2244 bytes, which leaves the limit far away.
    Heron::FileManager files;
    {
        // At 7 pixels a 24-bit row has 21 bytes and at 33 it has 99, so BMP has to pad both, to 24
        // and 100.
        const Size size = GetParam();
        const std::string dims = std::to_string(size.width) + "x" + std::to_string(size.height);
        const std::string opaque = dir.file("source-" + dims + ".ppm");
        const std::string translucent = dir.file("source-" + dims + ".pam");
        writeSource(opaque, size, false);
        writeSource(translucent, size, true);
        for (const Variant& v : variants) {
            SCOPED_TRACE(std::string(v.name) + " " + dims);
            // Cuts bmp2 and bmp3 to bmp. The full word picks the kind of header to write, but the
            // file needs an ending that the picture lookup knows.
            const std::string extension = std::string(v.extension).substr(0, 3);
            // Kept without an ending because loadPicture searches by base name. Variant name and
            // size together make it unique, so the search cannot find another variant's file.
            const std::string base = dir.file(std::string(v.name) + "-" + dims);
            const std::string file = base + "." + extension;
            // The prefix before the colon fixes the output format whatever the file is called. A
            // failure here ends the test for this size, as the later steps need the file.
            ASSERT_TRUE(run(convert + " " + quoted(v.alpha ? translucent : opaque) + " " + v.options + " " +
                            v.extension + ":" + quoted(file)));

            Bitmap bitmap;
            if (v.error) {
                EXPECT_EQ(thrownMessage([&] { files.loadPicture(base.c_str(), bitmap); }), v.error);
                // A refused file has no pixels to compare.
                continue;
            }
            // The file really is the variant named (a single pixel cannot
            // force a palette's depth, so only larger pictures are checked).
            const Heron::PictureInfo info = inspect(file, extension);
            if (size.width * size.height > 1) {
                EXPECT_EQ(info.bitDepth, v.depth);
                EXPECT_NE(info.variant.find(v.features), std::string::npos) << info.variant;
            }

            ASSERT_NO_THROW(files.loadPicture(base.c_str(), bitmap));
            if (size.width * size.height > 1) {
                EXPECT_EQ(bitmap.format.code, v.format);
            }
            ASSERT_EQ(bitmap.width, size.width);
            ASSERT_EQ(bitmap.height, size.height);

            const std::string raw = base + ".rgba";
            // Files may store their rows upwards or from right to left. -auto-orient applies that
            // orientation, so the bytes start at the top left as ours do; without it those
            // variants could compare as mirrored. -depth 8 gives one byte per channel.
            ASSERT_TRUE(run(convert + " " + quoted(file) + " -auto-orient -depth 8 rgba:" + quoted(raw)));
            // Not const, since 5-bit pictures have it narrowed below. Level 3 may be widened to 24
            // or 25, and both lead back to it: (24 * 31 + 127) / 255 and (25 * 31 + 127) / 255 are
            // 3. Every fourth byte is alpha and stays.
            Bytes theirs = readFile(raw);
            const Bytes ours = rgbaOf(bitmap);
            // Must hold before the loops below, which index both arrays with one counter.
            ASSERT_EQ(ours.size(), theirs.size());
            // The one documented difference: 5-bit channels stay 5-bit in
            // our bitmap, so ImageMagick's widened values are narrowed back
            // (whichever widening rule it uses, the nearest 5-bit level).
            if (bitmap.format.code == Heron::RGB555)
                for (size_t i = 0; i < theirs.size(); ++i)
                    if (i % 4 != 3)
                        theirs[i] = uint8_t((theirs[i] * 31 + 127) / 255);
            // Counts all differences but remembers only the first. The counter is raised only when
            // the bytes differ, and first is set while it was still 0.
            size_t mismatches = 0, first = 0;
            for (size_t i = 0; i < ours.size(); ++i)
                if (ours[i] != theirs[i] && mismatches++ == 0)
                    first = i;
            // Four bytes make a pixel, so index 30 is reported as pixel 7, channel 2, its blue.
            // With no mismatch first stays 0, which is a valid index since the smallest picture
            // has four bytes.
            EXPECT_EQ(mismatches, 0u) << "first at pixel " << first / 4 << " channel " << first % 4 << ": ours "
                                      << int(ours[first]) << ", ImageMagick's " << int(theirs[first]);
        }
    }
}

// Odd sizes, so that rows need padding and runs end inside their words.
INSTANTIATE_TEST_SUITE_P(Sizes, AssetsImageMagick, testing::Values(Size {1, 1}, Size {7, 5}, Size {33, 17}),
                         [](const testing::TestParamInfo<Size>& size) {
                             // Test names may hold only letters, digits and underscores, which
                             // "7x5" respects.
                             return std::to_string(size.param.width) + "x" + std::to_string(size.param.height);
                         });

} // namespace
