// The capture's own PNG writer against libpng's: every filter choice gives a
// file that decodes to exactly the pixels given, as libpng's does, and the
// same pixels always give the same bytes.
#include "png_encoder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Encodes generated pictures with Capture::encodeRgbPng and reads the result back through libpng
// as an independent check. frameLike makes the pixels, decode turns the file into tightly packed
// RGB again, and the two are compared for each pairing of size and setting. decode returns an
// empty vector when libpng rejects the file, which cannot equal a picture of at least one pixel.
std::vector<uint8_t> decode(const std::vector<uint8_t>& file, int& width, int& height)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return rgb;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        rgb.clear();
    width = int(image.width);
    height = int(image.height);
    return rgb;
}

// A frame like the intro's: flat runs, rows repeated from the one above,
// and noisy rows, from a fixed seed.
std::vector<uint8_t> frameLike(int width, int height, unsigned seed)
{
    // The C++ standard fixes the sequence mt19937 gives for a seed, so the picture does not depend
    // on the library in use.
    std::mt19937 random(seed);
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rgb.data() + size_t(y) * size_t(width) * 3;
        const unsigned kind = random() % 3;
        // Row 0 has no row above it to repeat, so with kind 0 it goes on to the loop below and is
        // filled with noise.
        if (kind == 0 && y > 0) {
            std::copy(row - size_t(width) * 3, row, row);
            continue;
        }
        // Kind 1 changes its value every 30 bytes, that is every 10 pixels: 0, 17, 34 and so on,
        // wrapping at 256.
        for (int x = 0; x < width * 3; ++x)
            row[x] = kind == 1 ? uint8_t((x / 30) * 17) : uint8_t(random());
    }
    return rgb;
}

TEST(CapturePng, EveryWriterAndFilterDecodesToThePixelsGiven)
{
    const Capture::PngSettings settings[] = {
        Capture::PngSettings::previous(),
        Capture::PngSettings::capture(),
        {1, PNG_FILTER_NONE, Z_RLE, "direct, none", true, false},
        {1, PNG_FILTER_SUB, Z_DEFAULT_STRATEGY, "direct, sub", true, false},
        {6, PNG_FILTER_UP, Z_DEFAULT_STRATEGY, "direct, up, level 6", true, false},
        {1, PNG_FILTER_SUB | PNG_FILTER_UP, Z_DEFAULT_STRATEGY, "direct, sub or up", true, false},
    };
    // A picture one pixel wide has no left neighbour for the sub filter, and one a single row high
    // has no row above for the up filter.
    const struct {
        int width, height;
    } sizes[] = {{320, 200}, {1, 1}, {7, 3}, {1, 50}};
    // Both are reused from case to case, so the encoder is also given vectors that still hold an
    // earlier file.
    std::vector<uint8_t> png, again;
    for (const auto& size : sizes) {
        const std::vector<uint8_t> pixels = frameLike(size.width, size.height, unsigned(size.width * 31 + size.height));
        for (const Capture::PngSettings& setting : settings) {
            SCOPED_TRACE(std::string(setting.name) + ", " + std::to_string(size.width) + " x " +
                         std::to_string(size.height));
            ASSERT_TRUE(Capture::encodeRgbPng(pixels.data(), size.width, size.height, setting, png));
            int width = 0, height = 0;
            EXPECT_TRUE(decode(png, width, height) == pixels);
            EXPECT_EQ(width, size.width);
            EXPECT_EQ(height, size.height);
            ASSERT_TRUE(Capture::encodeRgbPng(pixels.data(), size.width, size.height, setting, again));
            EXPECT_TRUE(png == again) << "the same pixels give the same bytes";
        }
    }
}

TEST(CapturePng, RefusesNoPixelsAndFilterSetsItCannotWrite)
{
    std::vector<uint8_t> png;
    const uint8_t pixel[3] = {1, 2, 3};
    EXPECT_FALSE(Capture::encodeRgbPng(nullptr, 1, 1, Capture::PngSettings::capture(), png));
    EXPECT_FALSE(Capture::encodeRgbPng(pixel, 0, 1, Capture::PngSettings::capture(), png));
    // Paeth is a valid PNG filter, but not one this setting can be written with: the call must
    // return false rather than fall back to another filter.
    EXPECT_FALSE(Capture::encodeRgbPng(pixel, 1, 1, {1, PNG_FILTER_PAETH, Z_RLE, "direct, paeth", true, false}, png));
}

} // namespace
