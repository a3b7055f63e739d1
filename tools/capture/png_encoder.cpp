#include "png_encoder.h"

#include <png.h>
#include <zlib.h>

namespace Capture {

PngSettings PngSettings::previous() { return {1, 0, Z_DEFAULT_STRATEGY, "level 1, adaptive filters"}; }

PngSettings PngSettings::capture() { return {1, PNG_FILTER_UP, Z_RLE, "level 1, up filter, run-length"}; }

namespace {

struct Sink {
    std::vector<uint8_t>* bytes;
};

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    sink->bytes->insert(sink->bytes->end(), data, data + length);
}

void noFlush(png_structp) {}

// Plain C state only between setjmp and its end: libpng's error path jumps
// over this frame.
bool encode(Sink* sink, const uint8_t* rgb, int width, int height, const PngSettings* settings)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, appendBytes, noFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, settings->level);
    png_set_compression_strategy(png, settings->strategy);
    if (settings->filters != 0)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, settings->filters);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb + size_t(y) * size_t(width) * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool encodeRgbPng(const uint8_t* rgb, int width, int height, const PngSettings& settings, std::vector<uint8_t>& png)
{
    png.clear();
    if (!rgb || width <= 0 || height <= 0)
        return false;
    Sink sink{&png};
    return encode(&sink, rgb, width, height, &settings);
}

} // namespace Capture
