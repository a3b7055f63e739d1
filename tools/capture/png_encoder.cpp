/*
 * Turns one RGB frame into a complete PNG in memory, in one of two ways chosen by settings.direct.
 * One hands the rows to libpng; the other filters them itself, compresses them with a single zlib
 * call and assembles the chunks. encodeRgbPng is the way in and empties the output, to which both
 * ways only append. The direct way keeps its zlib stream and buffers in one static state, so two
 * threads must not encode at once.
 */
#include "png_encoder.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>

namespace Capture {

PngSettings PngSettings::previous()
{
    return {1, 0, Z_DEFAULT_STRATEGY, "libpng, level 1, adaptive filters", false, false};
}

PngSettings PngSettings::capture()
{
    return {1,
            PNG_FILTER_SUB | PNG_FILTER_UP,
            Z_DEFAULT_STRATEGY,
            "direct, level 1, sub or up filter, default matching",
            true,
            true};
}

namespace {

// Carries the output vector through libpng's untyped io pointer to appendBytes.
struct Sink {
    std::vector<uint8_t>* bytes;
};

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    sink->bytes->insert(sink->bytes->end(), data, data + length);
}

// The bytes are already in memory. Passing null instead would make libpng use its own flush, which
// takes the io pointer for a FILE.
void noFlush(png_structp) { }

// Plain C state only between setjmp and its end: libpng's error path jumps
// over this frame.
bool encode(Sink* sink, const uint8_t* rgb, int width, int height, const PngSettings* settings)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null info covers both failures, as it also stays null when png could not be created.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Returns 0 at first and non-zero when libpng reports an error in a call below, which is why
    // none of those calls is checked.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, appendBytes, noFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, settings->level);
    png_set_compression_strategy(png, settings->strategy);
    // 0 leaves the choice of filters to libpng.
    if (settings->filters != 0)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, settings->filters);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb + size_t(y) * size_t(width) * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    out.insert(out.end(), bytes, bytes + 4);
}

// Appends a chunk: length, type, data, and the CRC of type and data.
void putChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size)
{
    putBigEndian(out, uint32_t(size));
    // An index rather than a pointer, because the inserts below may move the vector's storage.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0)
        out.insert(out.end(), data, data + size);
    // The CRC also covers the 4 type bytes, hence size + 4, while the length field counts the data
    // alone.
    putBigEndian(out, uint32_t(crc32(0, out.data() + typeAt, uInt(size + 4))));
}

// The buffers and zlib stream of the direct writer, kept from frame to frame.
struct DirectState {
    z_stream stream {};
    bool ready = false;
    int level = -1, strategy = -1;
    std::vector<uint8_t> filtered, compressed;
    ~DirectState()
    {
        if (ready)
            deflateEnd(&stream);
    }
};

// libpng's filter constants are bit masks, while each row in the file starts with a small filter
// number. 0xFE and 0xFF are markers for encodeDirect and are not written to a row.
uint8_t filterCode(int filters)
{
    switch (filters) {
    case PNG_FILTER_NONE: return 0;
    case PNG_FILTER_SUB: return 1;
    case PNG_FILTER_UP: return 2;
    case PNG_FILTER_SUB | PNG_FILTER_UP: return 0xFE; // up for a repeated row, sub otherwise
    default: return 0xFF;
    }
}

bool encodeDirect(const uint8_t* rgb, int width, int height, const PngSettings& settings, std::vector<uint8_t>& png)
{
    const uint8_t filter = filterCode(settings.filters);
    if (filter == 0xFF)
        return false;
    // One writer per process: the capture encodes on one thread per worker.
    static DirectState state;
    // The stream is set up again only when the level or strategy changes; otherwise deflateReset
    // keeps its memory for the next frame. After a failed setup ready is false, so the next call
    // tries again.
    if (!state.ready || state.level != settings.level || state.strategy != settings.strategy) {
        if (state.ready)
            deflateEnd(&state.stream);
        state.stream = z_stream {};
        state.ready = deflateInit2(&state.stream, settings.level, Z_DEFLATED, 15, 8, settings.strategy) == Z_OK;
        if (!state.ready)
            return false;
        state.level = settings.level;
        state.strategy = settings.strategy;
    } else if (deflateReset(&state.stream) != Z_OK) {
        return false;
    }

    const size_t rowBytes = size_t(width) * 3;
    // One filter byte stands before each row: 320 x 200 takes (960 + 1) x 200 = 192200 bytes.
    state.filtered.resize((rowBytes + 1) * size_t(height));
    uint8_t* out = state.filtered.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rgb + size_t(y) * rowBytes;
        const uint8_t* above = y > 0 ? row - rowBytes : nullptr;
        uint8_t rowFilter = filter;
        // A repeated row becomes all zeros with up, which compresses very well. The first row has
        // nothing above it and takes sub.
        if (filter == 0xFE)
            rowFilter = above && std::equal(row, row + rowBytes, above) ? 2 : 1;
        *out++ = rowFilter;
        if (rowFilter == 2 && above) {
            if (filter == 0xFE) {
                std::fill(out, out + rowBytes, uint8_t(0));
                out += rowBytes;
                continue;
            }
            // Differences wrap at 256: 5 - 10 is stored as 251, and the decoder's addition wraps
            // back to 5.
            for (size_t i = 0; i < rowBytes; ++i)
                out[i] = uint8_t(row[i] - above[i]);
        } else if (rowFilter == 1) {
            // Three bytes back is the same channel of the pixel to the left; the first pixel has
            // none and is stored as it is.
            for (size_t i = 0; i < rowBytes; ++i)
                out[i] = uint8_t(row[i] - (i >= 3 ? row[i - 3] : 0));
        } else {
            std::copy(row, row + rowBytes, out); // up on the first row: the row above is zero
        }
        out += rowBytes;
    }

    // With room for the worst case, the one deflate call below can finish the stream; a smaller
    // buffer could end it without Z_STREAM_END.
    state.compressed.resize(deflateBound(&state.stream, uLong(state.filtered.size())));
    state.stream.next_in = state.filtered.data();
    state.stream.avail_in = uInt(state.filtered.size());
    state.stream.next_out = state.compressed.data();
    state.stream.avail_out = uInt(state.compressed.size());
    if (deflate(&state.stream, Z_FINISH) != Z_STREAM_END)
        return false;
    const size_t compressedSize = state.compressed.size() - state.stream.avail_out;

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.insert(png.end(), signature, signature + 8);
    uint8_t header[13];
    // PNG stores sizes with the high byte first: 320 becomes 0, 0, 1, 64.
    const uint32_t sizes[2] = {uint32_t(width), uint32_t(height)};
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 4; ++b)
            header[4 * i + b] = uint8_t(sizes[i] >> (24 - 8 * b));
    header[8] = 8; // bits per channel
    header[9] = 2; // colour type: RGB
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering (one filter byte per row)
    header[12] = 0; // no interlace
    putChunk(png, "IHDR", header, sizeof header);
    putChunk(png, "IDAT", state.compressed.data(), compressedSize);
    putChunk(png, "IEND", nullptr, 0);
    return true;
}

} // namespace

bool encodeRgbPng(const uint8_t* rgb, int width, int height, const PngSettings& settings, std::vector<uint8_t>& png)
{
    // Cleared before the checks, so refused input leaves an empty result and not the previous
    // frame.
    png.clear();
    if (!rgb || width <= 0 || height <= 0)
        return false;
    if (settings.direct)
        return encodeDirect(rgb, width, height, settings, png);
    Sink sink {&png};
    return encode(&sink, rgb, width, height, &settings);
}

} // namespace Capture
