/*
 * Encodes pictures in memory as TGA, PCX or BMP files. Each public function turns its picture into
 * rows of bytes, packs them where the format or the caller asks for run-length coding, and puts a
 * header in front. Pictures come in with the top row first; TGA rows are reordered as the
 * descriptor says and BMP rows are written bottom row first. The BMP functions build the pixel
 * data before the header, because the header states its size, while TGA and PCX write the header
 * straight away. Sizes or options that a check rejects end in std::invalid_argument.
 */
#include "kit/picture_writers.h"

#include <stdexcept>

namespace Demo {

namespace {

// Packets of one row of `n` pixels of `bpp` bytes each: a run of 2 to 128
// equal pixels is one pixel after 0x80 | (count - 1); anything else goes in
// literals of up to 128 pixels after count - 1. Packets never cross a row.
void tgaRleRow(ByteWriter& out, const uint8_t* row, int n, int bpp)
{
    // Compares whole pixels, so a run of true-colour pixels needs every byte to match.
    auto same = [&](int a, int b) { return std::memcmp(row + a * bpp, row + b * bpp, bpp) == 0; };
    int x = 0;
    while (x < n) {
        int run = 1;
        while (x + run < n && run < 128 && same(x, x + run))
            ++run;
        if (run >= 2) {
            out.u8(0x80 | (run - 1));
            out.raw(row + x * bpp, bpp);
            x += run;
            continue;
        }
        int lit = 1;
        // A literal stops just before a pixel that equals its successor, so that the next packet
        // can be a run. With one byte per pixel, 5 6 7 7 7 becomes 01 05 06, then 82 07.
        while (x + lit < n && lit < 128 && !(x + lit + 1 < n && same(x + lit, x + lit + 1)))
            ++lit;
        out.u8(lit - 1);
        out.raw(row + x * bpp, size_t(lit) * bpp);
        x += lit;
    }
}

// `pixels` holds the picture top row first, left to right; the file gets it
// in the order the descriptor names.
void tgaPixels(ByteWriter& out, const std::vector<uint8_t>& pixels, int w, int h, int bpp, const TgaWriter::Options& o)
{
    bool topDown = o.descriptor & TgaWriter::TopDown, rightToLeft = o.descriptor & TgaWriter::RightToLeft;
    // Each row is gathered in file order first, because the run-length packer needs its pixels
    // side by side in the order they are written.
    std::vector<uint8_t> row(size_t(w) * bpp);
    for (int fy = 0; fy < h; ++fy) {
        // Without TopDown the last picture row goes first: with h = 4, file row 0 takes picture
        // row 3.
        int y = topDown ? fy : h - 1 - fy;
        for (int fx = 0; fx < w; ++fx) {
            int x = rightToLeft ? w - 1 - fx : fx;
            std::memcpy(&row[size_t(fx) * bpp], &pixels[(size_t(y) * w + x) * bpp], bpp);
        }
        if (o.rle)
            tgaRleRow(out, row.data(), w, bpp);
        else
            out.raw(row.data(), row.size());
    }
}

// Writes the fixed header and then the image ID, so whatever the caller adds next must be the
// colour map, if there is one, and then the pixels.
void tgaHeader(ByteWriter& out, const TgaWriter::Options& o, int mapType, int type, int mapLength, int mapBits, int w,
               int h, int depth, int alphaBits)
{
    // The ID length is stored in one byte.
    if (o.id.size() > 255)
        throw std::invalid_argument("TGA image ID longer than 255 bytes");
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535)
        throw std::invalid_argument("TGA size out of range");
    out.u8(uint32_t(o.id.size()));
    out.u8(mapType);
    // Adding 8 selects the run-length form of an image type: true colour is 2 plain and 10 packed.
    out.u8(type + (o.rle ? 8 : 0));
    out.u16(0);
    out.u16(mapLength);
    out.u8(mapBits);
    out.u16(0);
    out.u16(0);
    out.u16(w);
    out.u16(h);
    out.u8(depth);
    // The low bits of this byte give the number of alpha bits; the orientation flags share it.
    out.u8(o.descriptor | alphaBits);
    out.raw(o.id.data(), o.id.size());
}

} // namespace

// Builds all pixels top row first in the file's byte order, blue before green before red, and
// leaves row order and packing to tgaPixels.
Bytes TgaWriter::trueColor(const Image& img, int depth, const Options& o)
{
    if (depth != 16 && depth != 24 && depth != 32)
        throw std::invalid_argument("TGA true-colour depth");
    int bpp = depth / 8;
    std::vector<uint8_t> px(img.pixels.size() * bpp);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Col& c = img.at(x, y);
            uint8_t* p = &px[(size_t(y) * img.width + x) * bpp];
            if (depth == 16) {
                // 5 bits a channel, ordered dither to hide the bands.
                float t = bayer8(x, y) / 31.0f;
                // The threshold is scaled to at most half a 5-bit step either way. A value of 0.5
                // is 15.5 steps, so half the positions of the dither tile give 15 and the other
                // half 16.
                auto q = [&](float v) { return uint32_t(clamp01(v + t) * 31.0f + 0.5f); };
                // Five bits each for red, green and blue from the top down; bit 15 stays clear.
                // The low byte is stored first.
                uint32_t v = q(c.r) << 10 | q(c.g) << 5 | q(c.b);
                p[0] = uint8_t(v);
                p[1] = uint8_t(v >> 8);
            } else {
                p[0] = toByte(c.b);
                p[1] = toByte(c.g);
                p[2] = toByte(c.r);
                if (depth == 32)
                    p[3] = toByte(c.a);
            }
        }
    ByteWriter out;
    // Only the 32-bit form declares alpha bits, matching the fourth byte written above.
    tgaHeader(out, o, 0, 2, 0, 0, img.width, img.height, depth, depth == 32 ? 8 : 0);
    tgaPixels(out, px, img.width, img.height, bpp, o);
    return out.bytes;
}

Bytes TgaWriter::greyscale(const Image& img, const Options& o)
{
    std::vector<uint8_t> px(img.pixels.size());
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = luma(img.pixels[i]);
    ByteWriter out;
    // Type 3 is greyscale: one brightness byte per pixel and no colour map.
    tgaHeader(out, o, 0, 3, 0, 0, img.width, img.height, 8, 0);
    tgaPixels(out, px, img.width, img.height, 1, o);
    return out.bytes;
}

Bytes TgaWriter::colorMapped(const IndexedImage& img, int entryBits, const Options& o)
{
    if (entryBits != 24 && entryBits != 32)
        throw std::invalid_argument("TGA colour-map entry size");
    if (img.palette.empty() || img.palette.size() > 256)
        throw std::invalid_argument("TGA palette size");
    ByteWriter out;
    // Image type 1 with a colour map of `entryBits` per entry; the pixels themselves remain 8-bit
    // indices.
    tgaHeader(out, o, 1, 1, int(img.palette.size()), entryBits, img.width, img.height, 8, 0);
    for (const Rgb8& c : img.palette) {
        out.u8(c.b);
        out.u8(c.g);
        out.u8(c.r);
        // In 32-bit entries every colour is written as opaque.
        if (entryBits == 32)
            out.u8(255);
    }
    tgaPixels(out, img.index, img.width, img.height, 1, o);
    return out.bytes;
}

namespace {

// One plane line of PCX run-length data: runs of up to 63 equal bytes as
// 0xC0 | count then the byte; a single byte below 0xC0 stands for itself.
void pcxRleLine(ByteWriter& out, const uint8_t* line, int n)
{
    int x = 0;
    while (x < n) {
        int run = 1;
        while (x + run < n && run < 63 && line[x + run] == line[x])
            ++run;
        // A byte of 0xC0 or more would be read as a count, so even a single one needs a count of 1
        // before it: 0xC5 is written as C1 C5. The count has six bits, which is why runs stop at
        // 63.
        if (run > 1 || line[x] >= 0xC0)
            out.u8(0xC0 | run);
        out.u8(line[x]);
        x += run;
    }
}

void pcxHeader(ByteWriter& out, int w, int h, int bitsPerPixel, int planes, int bytesPerLine,
               const std::vector<Rgb8>* headerPalette)
{
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535)
        throw std::invalid_argument("PCX size out of range");
    out.u8(0x0A);
    out.u8(5);
    out.u8(1);
    out.u8(bitsPerPixel);
    out.u16(0);
    out.u16(0);
    // The header holds the last column and row, not the size: a width of 320 is stored as 319.
    out.u16(w - 1);
    out.u16(h - 1);
    out.u16(72);
    out.u16(72);
    // All 16 entries are written whatever the palette size, with black for the missing ones, since
    // the fields after them sit at fixed places.
    for (int i = 0; i < 16; ++i) {
        Rgb8 c = headerPalette && i < int(headerPalette->size()) ? (*headerPalette)[i] : Rgb8 {};
        out.u8(c.r);
        out.u8(c.g);
        out.u8(c.b);
    }
    out.u8(0);
    out.u8(planes);
    out.u16(bytesPerLine);
    out.u16(1); // colour palette
    out.u16(0);
    out.u16(0);
    // Fills the header up to its fixed 128 bytes.
    out.zeros(54);
}

// PCX lines take an even number of bytes: 5 becomes 6, and 6 stays.
int evenUp(int n) { return (n + 1) & ~1; }

} // namespace

// The 16-colour palette in the header stays black here; the real one follows the pixels.
Bytes PcxWriter::indexed256(const IndexedImage& img)
{
    int bpl = evenUp(img.width);
    ByteWriter out;
    pcxHeader(out, img.width, img.height, 8, 1, bpl, nullptr);
    // The padding byte of an odd width is set to zero once and stays so, because the copies below
    // cover only the picture's width.
    std::vector<uint8_t> line(bpl, 0);
    for (int y = 0; y < img.height; ++y) {
        std::memcpy(line.data(), &img.index[size_t(y) * img.width], img.width);
        pcxRleLine(out, line.data(), bpl);
    }
    // The marker byte and 768 palette bytes must be the last thing in the file, as readers look
    // for them by counting back from its end.
    out.u8(0x0C);
    for (int i = 0; i < 256; ++i) {
        Rgb8 c = i < int(img.palette.size()) ? img.palette[i] : Rgb8 {};
        out.u8(c.r);
        out.u8(c.g);
        out.u8(c.b);
    }
    return out.bytes;
}

Bytes PcxWriter::rgb24(const Image& img)
{
    int bpl = evenUp(img.width);
    ByteWriter out;
    pcxHeader(out, img.width, img.height, 8, 3, bpl, nullptr);
    std::vector<uint8_t> line(bpl, 0);
    // Each picture row is stored as a red, a green and a blue line. They are packed separately, so
    // no run crosses from one plane into the next.
    for (int y = 0; y < img.height; ++y)
        for (int plane = 0; plane < 3; ++plane) {
            for (int x = 0; x < img.width; ++x) {
                const Col& c = img.at(x, y);
                line[x] = toByte(plane == 0 ? c.r : (plane == 1 ? c.g : c.b));
            }
            pcxRleLine(out, line.data(), bpl);
        }
    return out.bytes;
}

// Spreads each 4-bit index over four one-bit planes, lowest bit first: index 5 sets its pixel in
// planes 0 and 2.
Bytes PcxWriter::planar16(const IndexedImage& img)
{
    if (img.palette.size() > 16)
        throw std::invalid_argument("PCX planar picture with more than 16 colours");
    // Eight pixels share a byte, rounded up and then made even: 17 pixels need 3 bytes and get 4.
    int bpl = evenUp((img.width + 7) / 8);
    ByteWriter out;
    pcxHeader(out, img.width, img.height, 1, 4, bpl, &img.palette);
    std::vector<uint8_t> line(bpl);
    for (int y = 0; y < img.height; ++y)
        for (int plane = 0; plane < 4; ++plane) {
            // The bits are ORed in below, so those of the previous plane have to be cleared.
            std::fill(line.begin(), line.end(), 0);
            for (int x = 0; x < img.width; ++x)
                if (img.at(x, y) >> plane & 1)
                    line[x / 8] |= uint8_t(0x80 >> (x % 8));
            pcxRleLine(out, line.data(), bpl);
        }
    return out.bytes;
}

namespace {

void bmpHeaders(ByteWriter& out, int w, int h, int bits, int compression, int paletteSize, uint32_t dataSize)
{
    // The pixels start after the 14-byte file header, the 40-byte info header and four bytes per
    // palette entry: 118 for 16 colours.
    uint32_t offBits = 14 + 40 + 4 * paletteSize;
    out.u8('B');
    out.u8('M');
    out.u32(offBits + dataSize);
    out.u16(0);
    out.u16(0);
    out.u32(offBits);
    out.u32(40);
    out.i32(w);
    // A positive height means that the bottom row comes first, which is how both callers order
    // their rows.
    out.i32(h);
    out.u16(1);
    out.u16(bits);
    out.u32(compression);
    out.u32(dataSize);
    out.u32(2835); // 72 dots per inch
    out.u32(2835);
    out.u32(paletteSize);
    out.u32(0);
}

// Entries are four bytes, blue first and the last one unused, as counted in the header's pixel
// offset.
void bmpPalette(ByteWriter& out, const std::vector<Rgb8>& palette)
{
    for (const Rgb8& c : palette) {
        out.u8(c.b);
        out.u8(c.g);
        out.u8(c.r);
        out.u8(0);
    }
}

// RLE8: runs as (count, value); three or more pixels without a run go in
// absolute mode (0, count, bytes, padded to a 16-bit word).
void rle8Row(ByteWriter& out, const uint8_t* row, int n)
{
    int x = 0;
    while (x < n) {
        int run = 1;
        while (x + run < n && run < 255 && row[x + run] == row[x])
            ++run;
        if (run >= 2) {
            out.u8(run);
            out.u8(row[x]);
            x += run;
            continue;
        }
        int lit = 1;
        while (x + lit < n && lit < 255 && !(x + lit + 1 < n && row[x + lit] == row[x + lit + 1]))
            ++lit;
        // After a zero byte, the values 0, 1 and 2 are control codes rather than lengths. One or
        // two lone pixels therefore go out as runs of one: 4 9 becomes 01 04 01 09.
        if (lit < 3) {
            for (int i = 0; i < lit; ++i) {
                out.u8(1);
                out.u8(row[x + i]);
            }
        } else {
            out.u8(0);
            out.u8(lit);
            out.raw(row + x, lit);
            if (lit & 1)
                out.u8(0);
        }
        x += lit;
    }
}

// RLE4: runs of one index as (count, index twice in the nibbles); other
// stretches of at least three pixels in absolute mode, nibbles high first,
// padded to a 16-bit word.
void rle4Row(ByteWriter& out, const uint8_t* row, int n)
{
    int x = 0;
    while (x < n) {
        int run = 1;
        while (x + run < n && run < 255 && row[x + run] == row[x])
            ++run;
        // A pair does not start a run here; it joins the stretch around it, where two pixels take
        // only one byte.
        if (run >= 3) {
            out.u8(run);
            out.u8(row[x] << 4 | row[x]);
            x += run;
            continue;
        }
        int lit = 1;
        // The limit of 252 is a multiple of four, so a full stretch fills its 16-bit words
        // exactly: 126 bytes without padding.
        while (x + lit < n && lit < 252 &&
               !(x + lit + 2 < n && row[x + lit] == row[x + lit + 1] && row[x + lit] == row[x + lit + 2]))
            ++lit;
        if (lit < 3) {
            for (int i = 0; i < lit; ++i) {
                out.u8(1);
                out.u8(row[x + i] << 4);
            }
        } else {
            out.u8(0);
            out.u8(lit);
            // Two pixels per byte, rounded up to whole 16-bit words: 5 pixels give 4 bytes, so 1 2
            // 3 4 5 is stored as 12 34 50 00.
            int bytes = (lit + 3) / 4 * 2;
            for (int b = 0; b < bytes; ++b) {
                uint8_t hi = 2 * b < lit ? row[x + 2 * b] : 0, lo = 2 * b + 1 < lit ? row[x + 2 * b + 1] : 0;
                out.u8(hi << 4 | lo);
            }
        }
        x += lit;
    }
}

} // namespace

Bytes BmpWriter::indexed(const IndexedImage& img, int bits, bool rle)
{
    if (bits != 1 && bits != 4 && bits != 8)
        throw std::invalid_argument("BMP palette depth");
    if (rle && bits == 1)
        throw std::invalid_argument("BMP has no 1-bit run-length coding");
    if (img.palette.size() > (1u << bits))
        throw std::invalid_argument("BMP palette too large for the depth");
    // Checked before packing, because an index too large for its bits would spill into the
    // neighbouring pixel or lose its upper part.
    for (uint8_t i : img.index)
        if (i >= img.palette.size())
            throw std::invalid_argument("BMP index outside the palette");
    ByteWriter data;
    int w = img.width, h = img.height;
    for (int fy = 0; fy < h; ++fy) {
        const uint8_t* row = &img.index[size_t(h - 1 - fy) * w];
        if (rle) {
            (bits == 8 ? rle8Row : rle4Row)(data, row, w);
            // Zero followed by zero ends a line and zero followed by one ends the bitmap, so the
            // last row gets only the second kind. Packed rows need no four-byte padding.
            data.u8(0);
            data.u8(fy == h - 1 ? 1 : 0); // end of line, or of the bitmap after the last
            continue;
        }
        size_t start = data.size();
        int perByte = 8 / bits;
        for (int x = 0; x < w; x += perByte) {
            uint8_t b = 0;
            // The leftmost pixel takes the highest bits: at 4 bits the shifts are 4 and 0, at 1
            // bit they run from 7 down to 0. Positions past the right edge stay zero.
            for (int k = 0; k < perByte; ++k)
                if (x + k < w)
                    b |= uint8_t(row[x + k] << (8 - bits * (k + 1)));
            data.u8(b);
        }
        // Uncompressed rows fill whole groups of four bytes: 10 pixels at 1 bit take 2 bytes and 2
        // of padding.
        while ((data.size() - start) % 4)
            data.u8(0);
    }
    ByteWriter out;
    // Compression 1 is the 8-bit run-length form, 2 the 4-bit one and 0 means none.
    bmpHeaders(out, w, h, bits, rle ? (bits == 8 ? 1 : 2) : 0, int(img.palette.size()), uint32_t(data.size()));
    bmpPalette(out, img.palette);
    out.raw(data.bytes);
    return out.bytes;
}

Bytes BmpWriter::rgb24(const Image& img)
{
    ByteWriter data;
    for (int fy = 0; fy < img.height; ++fy) {
        int y = img.height - 1 - fy;
        for (int x = 0; x < img.width; ++x) {
            const Col& c = img.at(x, y);
            data.u8(toByte(c.b));
            data.u8(toByte(c.g));
            data.u8(toByte(c.r));
        }
        // Every earlier row ended on a multiple of four, so the total size serves to pad this one:
        // 5 pixels are 15 bytes and get one more.
        while (data.size() % 4)
            data.u8(0);
    }
    ByteWriter out;
    bmpHeaders(out, img.width, img.height, 24, 0, 0, uint32_t(data.size()));
    out.raw(data.bytes);
    return out.bytes;
}

} // namespace Demo
