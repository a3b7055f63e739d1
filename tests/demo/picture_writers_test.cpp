// The picture encoders against the engine's own decoders: every variant the
// demo ships decodes to the pixels it was written from, including odd widths
// (row padding) and rows longer than one run-length packet can hold.
#include "kit/picture_writers.h"

#include "assets/bmp.h"
#include "assets/memory_stream.h"
#include "assets/pcx.h"
#include "assets/tga.h"
#include "pixels/bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Demo;

namespace {

// A picture with flat runs (for the run-length coders), a gradient and
// noise; channel values are multiples of 1/31 so that 5-bit pixels hold them
// exactly.
Image testImage(int w, int h, bool withAlpha)
{
    Image img(w, h);
    // The comparisons run against the returned picture itself, so no expected value depends on
    // this seed or on the order of the draws.
    Random r(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Col& c = img.at(x, y);
            if (y % 3 == 0) {
                // Every third row, starting with row 0, is two flat halves. At width 1, w / 2 is 0
                // and the single pixel takes the bright value.
                c = {x < w / 2 ? 4 / 31.0f : 1.0f, 10 / 31.0f, 20 / 31.0f, 1};
            } else {
                c = {(x % 32) / 31.0f, (y % 32) / 31.0f, (r.next() % 32) / 31.0f, 1};
            }
            // Alpha moves on by a third with each pixel, so with alpha no two neighbours in a row
            // are equal, not even in the flat rows.
            if (withAlpha)
                c.a = ((x + y) % 4) / 3.0f;
        }
    return img;
}

// The casts wrap modulo 256: entry 7 gets 7 * 37 = 259, stored as 3. Because 37 is odd, the first
// channel differs between all 256 entries, so a palette shifted by one entry shows up as a
// mismatch.
IndexedImage testIndexed(int w, int h, int colours)
{
    IndexedImage img;
    img.width = w;
    img.height = h;
    for (int i = 0; i < colours; ++i)
        img.palette.push_back({uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5 + 3)});
    Random r(11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The pattern repeats every four rows: one row has runs of seven pixels, one has a
            // single value all the way across, and two are noise. The modulo keeps the fixed 3 in
            // range for two colours, where it becomes 1.
            int v = (y % 4 == 1) ? (x / 7) % colours : (y % 4 == 2 ? 3 % colours : int(r.next() % colours));
            img.index.push_back(uint8_t(v));
        }
    return img;
}

// Decodes into a bitmap that lives as long as the test needs it.
const Heron::Bitmap& decode(const Bytes& file, void (*load)(Heron::Stream&, Heron::Bitmap&))
{
    // One static bitmap serves every call, so an earlier reference shows the new picture after the
    // next decode. Finish comparing one result before decoding another. Each load after the first
    // also starts from a bitmap that has already been loaded into.
    static Heron::Bitmap bitmap;
    Heron::MemoryStream stream(file.data(), file.size());
    load(stream, bitmap);
    return bitmap;
}

// Rows are stepped by pitch, not by width times pixel size, which skips the padding at the row
// end. There is no bounds check, so x and y must lie inside the decoded bitmap.
const uint8_t* pixel(const Heron::Bitmap& b, int x, int y)
{
    return b.pixels + size_t(y) * b.layout.pitch + size_t(x) * b.format.bytesPerPixel;
}

// A failed ASSERT leaves only this helper, so the calling loop goes on to its next variant, and
// the text in what tells them apart. Size and format come first because the pixel loop relies on
// both.
void expectTrueColor(const Heron::Bitmap& b, const Image& img, int depth, const std::string& what)
{
    ASSERT_EQ(int(b.width), img.width) << what;
    ASSERT_EQ(int(b.height), img.height) << what;
    int expectedFormat = depth == 16 ? Heron::RGB555 : (depth == 24 ? Heron::RGB888 : Heron::ARGB8888);
    ASSERT_EQ(b.format.code, expectedFormat) << what;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Col& c = img.at(x, y);
            const uint8_t* p = pixel(b, x, y);
            if (depth == 16) {
                // The 16-bit pixel is stored low byte first, with red in bits 10 to 14. Levels 4,
                // 10, 20 give 4096 + 320 + 20 = 0x1154, stored as 0x54, 0x11. The expected value
                // leaves bit 15 clear, so the decoded one must too.
                uint32_t v = p[0] | p[1] << 8;
                // Rounding is needed because 4 / 31.0f * 31 may land just below 4, and truncation
                // would then give 3.
                uint32_t want = uint32_t(std::lround(c.r * 31)) << 10 | uint32_t(std::lround(c.g * 31)) << 5 |
                    uint32_t(std::lround(c.b * 31));
                ASSERT_EQ(v, want) << what << " at " << x << "," << y;
            } else {
                ASSERT_EQ(p[0], toByte(c.b)) << what << " at " << x << "," << y;
                ASSERT_EQ(p[1], toByte(c.g)) << what << " at " << x << "," << y;
                ASSERT_EQ(p[2], toByte(c.r)) << what << " at " << x << "," << y;
                if (depth == 32) {
                    ASSERT_EQ(p[3], toByte(c.a)) << what << " at " << x << "," << y;
                }
            }
        }
}

// The decoded palette is packed blue, green, red, three bytes an entry. Only as many entries as
// the source has are compared. Palette mismatches use EXPECT and are all reported, while the first
// wrong pixel ends the helper.
void expectIndexed(const Heron::Bitmap& b, const IndexedImage& img, const std::string& what)
{
    ASSERT_EQ(int(b.width), img.width) << what;
    ASSERT_EQ(int(b.height), img.height) << what;
    ASSERT_EQ(b.format.code, Heron::Indexed8Pal24) << what;
    ASSERT_NE(b.palette, nullptr) << what;
    for (size_t i = 0; i < img.palette.size(); ++i) {
        EXPECT_EQ(b.palette[3 * i + 0], img.palette[i].b) << what << " palette " << i;
        EXPECT_EQ(b.palette[3 * i + 1], img.palette[i].g) << what << " palette " << i;
        EXPECT_EQ(b.palette[3 * i + 2], img.palette[i].r) << what << " palette " << i;
    }
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            ASSERT_EQ(*pixel(b, x, y), img.at(x, y)) << what << " at " << x << "," << y;
}

// A 24-bit row of 37 pixels is 111 bytes and needs one byte of padding to reach a multiple of
// four; 1x1 is the smallest picture the patterns can fill.
struct Size {
    int w, h;
};
// Odd widths pad rows; 300 pixels exceed one packet of every coder.
const Size sizes[] = {{37, 23}, {300, 5}, {1, 1}};

} // namespace

TEST(DemoPictureWriters, TrueColorTgaDecodesToItsPixelsInEveryOrientationAndCoding)
{
    // The descriptor changes only the order in which pixels are stored. Each file is compared with
    // the same upright picture, so writer and decoder must agree on the order in both directions.
    const uint8_t orientations[] = {TgaWriter::BottomUp, TgaWriter::TopDown, TgaWriter::RightToLeft,
                                    TgaWriter::TopDown | TgaWriter::RightToLeft};
    for (Size s : sizes)
        for (int depth : {16, 24, 32})
            for (uint8_t o : orientations)
                for (bool rle : {false, true}) {
                    Image img = testImage(s.w, s.h, depth == 32);
                    TgaWriter::Options opt;
                    opt.descriptor = o;
                    opt.rle = rle;
                    // A non-empty id moves the pixel data 12 bytes further from the 18-byte
                    // header, so the decoder has to skip it to find the first pixel.
                    opt.id = "test picture";
                    std::string what = "TGA " + std::to_string(depth) + " bits, descriptor " + std::to_string(o) +
                        (rle ? " RLE " : " raw ") + std::to_string(s.w) + "x" + std::to_string(s.h);
                    expectTrueColor(decode(TgaWriter::trueColor(img, depth, opt), Heron::TGA::load), img, depth, what);
                }
}

TEST(DemoPictureWriters, GreyAndColorMappedTgaDecodeToTheirIndicesAndPalette)
{
    for (Size s : sizes)
        for (bool rle : {false, true})
            for (uint8_t o : {uint8_t(TgaWriter::BottomUp), uint8_t(TgaWriter::TopDown | TgaWriter::RightToLeft)}) {
                TgaWriter::Options opt;
                opt.descriptor = o;
                opt.rle = rle;
                std::string what = std::string(rle ? "RLE " : "raw ") + std::to_string(o) + " " + std::to_string(s.w);
                IndexedImage idx = testIndexed(s.w, s.h, 256);
                // The width of a colour map entry matters only in the file: both widths must
                // decode to the same three-byte palette.
                for (int bits : {24, 32})
                    expectIndexed(decode(TgaWriter::colorMapped(idx, bits, opt), Heron::TGA::load), idx, what);

                Image img = testImage(s.w, s.h, false);
                // This reference is read after the encoded bytes may be gone, so the decoded
                // bitmap must not point into them. It also aliases the bitmap used by the
                // colour-mapped checks above, which are finished by now.
                const Heron::Bitmap& grey = decode(TgaWriter::greyscale(img, opt), Heron::TGA::load);
                ASSERT_EQ(grey.format.code, Heron::Indexed8Pal24);
                for (int y = 0; y < s.h; ++y)
                    for (int x = 0; x < s.w; ++x)
                        ASSERT_EQ(*pixel(grey, x, y), luma(img.at(x, y))) << what;
            }
}

TEST(DemoPictureWriters, PcxDecodesInAllThreeLayouts)
{
    for (Size s : sizes) {
        std::string what = "PCX " + std::to_string(s.w) + "x" + std::to_string(s.h);
        IndexedImage idx256 = testIndexed(s.w, s.h, 256);
        // Index values of 0xC0 and above must be escaped as runs of one.
        idx256.index[0] = 0xC7;
        // A byte with its two top bits set is a run count in PCX: a bare 0xC7 would read as a run
        // of 7. Escaped, it is 0xC1 0xC7.
        expectIndexed(decode(PcxWriter::indexed256(idx256), Heron::PCX::load), idx256, what + " 256 colours");
        IndexedImage idx16 = testIndexed(s.w, s.h, 16);
        expectIndexed(decode(PcxWriter::planar16(idx16), Heron::PCX::load), idx16, what + " planar");
        Image img = testImage(s.w, s.h, false);
        expectTrueColor(decode(PcxWriter::rgb24(img), Heron::PCX::load), img, 24, what + " 24 bits");
    }
}

TEST(DemoPictureWriters, BmpDecodesAtEveryDepthRawAndRunLength)
{
    struct Case {
        int bits;
        bool rle;
    };
    // One bit appears only without RLE, since the writer refuses that pairing. The colour count 1
    // << bits fills each depth's palette: 2, 16 or 256 entries.
    const Case cases[] = {{1, false}, {4, false}, {4, true}, {8, false}, {8, true}};
    for (Size s : sizes) {
        for (Case c : cases) {
            IndexedImage idx = testIndexed(s.w, s.h, 1 << c.bits);
            std::string what = "BMP " + std::to_string(c.bits) + (c.rle ? " RLE " : " raw ") + std::to_string(s.w);
            expectIndexed(decode(BmpWriter::indexed(idx, c.bits, c.rle), Heron::BMP::load), idx, what);
        }
        Image img = testImage(s.w, s.h, false);
        expectTrueColor(decode(BmpWriter::rgb24(img), Heron::BMP::load), img, 24, "BMP 24 bits");
    }
}

TEST(DemoPictureWriters, RunLengthPacketsHaveTheDocumentedShape)
{
    // TGA: four equal pixels are one run packet 0x83 and one pixel.
    Image four(4, 1, {1, 0, 0, 1});
    TgaWriter::Options o;
    o.rle = true;
    o.descriptor = TgaWriter::TopDown;
    Bytes tga = TgaWriter::trueColor(four, 24, o);
    // The header takes 18 bytes, the packet byte one and the single 24-bit pixel three. The count
    // is stored less one under the run flag: 0x80 | (4 - 1) = 0x83.
    ASSERT_EQ(tga.size(), 18u + 4u);
    EXPECT_EQ(tga[2], 10);
    EXPECT_EQ(tga[18], 0x83);
    EXPECT_EQ(tga[19], 0x00); // blue
    EXPECT_EQ(tga[21], 0xFF); // red

    // BMP RLE8: a run of three, then the end of the bitmap.
    IndexedImage three;
    three.width = 3;
    three.height = 1;
    three.index = {7, 7, 7};
    three.palette.assign(8, {});
    Bytes bmp = BmpWriter::indexed(three, 8, true);
    // The pixel data follows the 14-byte file header, the 40-byte info header and four bytes for
    // each palette entry: 14 + 40 + 32 = 86.
    const size_t data = 14 + 40 + 4 * 8;
    ASSERT_EQ(bmp.size(), data + 4);
    EXPECT_EQ(Bytes(bmp.begin() + data, bmp.end()), (Bytes {3, 7, 0, 1}));

    // BMP RLE4: an absolute run of five nibbles takes two 16-bit words.
    IndexedImage five;
    five.width = 5;
    five.height = 1;
    five.index = {1, 2, 3, 4, 5};
    five.palette.assign(16, {});
    Bytes bmp4 = BmpWriter::indexed(five, 4, true);
    const size_t data4 = 14 + 40 + 4 * 16;
    // The pair 0, 5 announces five literal pixels, packed high nibble first as 12 34 5-. The spare
    // nibble is zero, and a zero byte rounds three bytes up to four. The final 0, 1 ends the
    // bitmap.
    EXPECT_EQ(Bytes(bmp4.begin() + data4, bmp4.end()), (Bytes {0, 5, 0x12, 0x34, 0x50, 0x00, 0, 1}));

    // PCX: 70 equal bytes are a run of 63 and one of 7.
    IndexedImage wide;
    wide.width = 70;
    wide.height = 1;
    wide.index.assign(70, 9);
    wide.palette.assign(256, {});
    Bytes pcx = PcxWriter::indexed256(wide);
    // Runs are 0xC0 plus a count of at most 63, hence 0xFF and then 0xC7 for the remaining 7. The
    // row fills bytes 128 to 131 after the header, so the 0x0C that introduces the 256-colour
    // palette comes next.
    EXPECT_EQ(Bytes(pcx.begin() + 128, pcx.begin() + 132), (Bytes {0xFF, 9, 0xC7, 9}));
    EXPECT_EQ(pcx[132], 0x0C);
}

TEST(DemoPictureWriters, RefusesWhatTheFormatsCannotHold)
{
    IndexedImage big = testIndexed(4, 4, 256);
    // Four bits can name only 16 of the 256 colours, and the same limit holds for the planar
    // layout below.
    EXPECT_THROW(BmpWriter::indexed(big, 4, false), std::invalid_argument);
    EXPECT_THROW(PcxWriter::planar16(big), std::invalid_argument);
    EXPECT_THROW(BmpWriter::indexed(testIndexed(4, 4, 2), 1, true), std::invalid_argument);
    TgaWriter::Options o;
    // TGA keeps the id length in one byte, so 255 is the longest id that fits; 256 would wrap to
    // 0.
    o.id.assign(256, 'x');
    EXPECT_THROW(TgaWriter::trueColor(Image(2, 2), 24, o), std::invalid_argument);
    EXPECT_THROW(TgaWriter::trueColor(Image(2, 2), 8, {}), std::invalid_argument);
}
