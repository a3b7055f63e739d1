/*
 * Builds the demo's files in memory and writes them to a folder. A plan of letters, one per
 * sixteenth, becomes numbered picture keys, each stamped with the millisecond at which its music
 * row plays. buildDemo() draws and encodes the pictures and textures, then composes the song, and
 * the curve's times are measured on the finished module bytes unless a curve is handed in.
 * writeDemo() puts the resulting list on disk. keyFor() turns a letter into a number and
 * pictureKeys() ties that number to a picture name, so the two tables must agree.
 */
#include "content/demo.h"

#include "content/pictures.h"
#include "content/scene_content.h"
#include "content/song.h"
#include "kit/module_player.h"
#include "kit/picture_writers.h"
#include "kit/scene_writer.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace Demo {

const std::vector<PictureKey>& pictureKeys()
{
    // Each name is the stem of a file added in buildDemo(), "bata1" for bata1.pcx, so renaming a
    // picture means changing both places. The list is static, which keeps the returned reference
    // valid between calls.
    static const std::vector<PictureKey> keys = {
        {0, "bata1"}, {1, "bata2"}, {10, "gay"},  {20, "elite"},  {30, "globo"},       {31, "globo2"},
        {40, "tio1"}, {41, "tio2"}, {50, "tio3"}, {60, "titulo"}, {BlankKey, nullptr},
    };
    return keys;
}

namespace {

using TgaWriter::BottomUp;
using TgaWriter::RightToLeft;
using TgaWriter::TopDown;

// The descriptor takes the orientation flags, which may be combined with |, as in TopDown |
// RightToLeft.
TgaWriter::Options tga(uint8_t descriptor, bool rle, const std::string& id = "")
{
    TgaWriter::Options o;
    o.descriptor = descriptor;
    o.rle = rle;
    o.id = id;
    return o;
}

// Makes every texel of a keyed texture that is not transparent differ from
// black, which the colour key would also drop.
Image keyed(Image img)
{
    for (Col& c : img.pixels) {
        // The key knows no half-transparency, so soft edges are cut here: alpha 0.4 disappears,
        // alpha 0.5 becomes fully opaque.
        if (c.a < 0.5f) {
            c = {0, 0, 0, 0};
        } else {
            c.a = 1;
            // Raising red alone is enough to leave black. The floor of 10 in 255 also survives
            // 5-bit channels, where it is still about 1 in 31, which the 16-bit grass texture
            // needs.
            c.r = std::max(c.r, 10 / 255.0f);
        }
    }
    return img;
}

// The picture run of the curve, one bar of the drive a line, sixteenth by
// sixteenth: a letter names a picture, '-' holds the one before, '.' shows
// white for that sixteenth. The heron flaps (a b), the balloon rises (o O),
// the figure waves (1 2 3); the crashes of bars 1, 5 and 9 open on ELITE or
// JOY, the fills at the ends of bars 4, 8 and 12 flip faster and end on a
// white flash with the open hat, bar 13 builds and the title returns on the
// climax of bar 14.
const char* const pictureRun[] = {
    "E-------a---b---", "a---b---a---b-a-", "o-------O-------", "1---2---1-2-3-2.", "J-------a-b-a-b-",
    "o---O---o---O---", "1-2-3-2-1-2-3-2-", "E---J---abababa.", "E-------o---O---", "a-b-a-b-1-2-3-2-",
    "J---.J--o-O-o-O-", "1-2-3-2-1232123.", "E---J---oOoO123.", "T---------------",
};

// The numbers must be those of pictureKeys(). '.' reaches the default case, and so does any letter
// not listed, which therefore shows as white and raises no error.
int keyFor(char c)
{
    switch (c) {
    case 'a': return 0;
    case 'b': return 1;
    case 'J': return 10;
    case 'E': return 20;
    case 'o': return 30;
    case 'O': return 31;
    case '1': return 40;
    case '2': return 41;
    case '3': return 50;
    case 'T': return 60;
    default: return BlankKey;
    }
}

// One key where the picture changes, at the time libopenmpt starts that row.
std::vector<CurveKey> curveKeys(const Song& song, const std::vector<double>& playedRowMs)
{
    std::vector<CurveKey> keys;
    int bar = 0;
    for (const char* line : pictureRun) {
        // A short or long line would read past its end or drop letters, so a miscounted bar stops
        // the build.
        if (std::strlen(line) != size_t(Song::RowsPerBar))
            throw std::logic_error("a picture-run bar of the wrong length");
        for (int sixteenth = 0; sixteenth < Song::RowsPerBar; ++sixteenth) {
            if (line[sixteenth] == '-')
                continue;
            // Rows count from the start of the song, with the run starting at driveRow. The 'b' at
            // sixteenth 4 of the second line (bar 1) falls on driveRow + 16 + 4 = driveRow + 20.
            int row = song.driveRow + bar * Song::RowsPerBar + sixteenth;
            int value = keyFor(line[sixteenth]);
            // A letter naming the picture already showing adds no key, so neighbouring keys always
            // differ in value.
            if (!keys.empty() && keys.back().value == value)
                continue;
            // Times are rounded to whole milliseconds. at() throws if the run reaches past the
            // last timed row.
            keys.push_back({int(std::lround(playedRowMs.at(size_t(row)))), value});
        }
        ++bar;
    }
    return keys;
}

} // namespace

std::vector<DemoFile> buildDemo(const Bytes* curve)
{
    using namespace Pictures;
    std::vector<DemoFile> files;
    auto add = [&](const std::string& name, const std::string& summary, Bytes bytes) {
        files.push_back({name, summary, std::move(bytes)});
    };

    // The eighteen pictures, spread over the decoders' variants.
    add("kolibri.tga", "640x400 TGA 24-bit RLE, top-down",
        TgaWriter::trueColor(kolibri(640, 400), 24, tga(TopDown, true, "kolibri: a hummingbird at dawn")));
    // One bit per pixel leaves room for two colours, so the picture is mapped to a fixed black and
    // white pair.
    add("pampa.bmp", "320x200 BMP 1-bit",
        BmpWriter::indexed(mapToPalette(pampa(320, 200), {{0, 0, 0}, {255, 255, 255}}, 0), 1, false));
    // Four bit planes give 2^4 = 16 colours, hence the 16 asked of toIndexed().
    add("fast.pcx", "320x200 PCX 16 colours, 4 bit planes", PcxWriter::planar16(toIndexed(fast(320, 200), 16, 0)));
    // The layout scales with the width, so at 160 pixels it is the same 320-unit drawing at half
    // size.
    add("cred1.tga", "160x100 TGA greyscale RLE, bottom-up",
        TgaWriter::greyscale(cred1(160, 100), tga(BottomUp, true)));
    add("cred2.bmp", "320x200 BMP 4-bit RLE4", BmpWriter::indexed(toIndexed(cred2(320, 200), 16, 0), 4, true));
    add("cred3.tga", "320x200 TGA colour-mapped (24-bit map), bottom-up",
        TgaWriter::colorMapped(toIndexed(cred3(320, 200), 256, 0), 24, tga(BottomUp, false)));
    add("cred4.bmp", "640x400 BMP 8-bit RLE8", BmpWriter::indexed(toIndexed(cred4(640, 400), 256, 0), 8, true));
    // bata1 has the wings up and bata2 has them down over the same scene. Both need the same size,
    // or the flips between 'a' and 'b' would move more than the wings.
    add("bata1.pcx", "320x200 PCX 256 colours", PcxWriter::indexed256(toIndexed(bata(320, 200, 1), 256, 6)));
    add("bata2.pcx", "320x200 PCX 24-bit, three planes", PcxWriter::rgb24(bata(320, 200, 2)));
    add("gay.tga", "320x200 TGA 32-bit, top-down, right-to-left",
        TgaWriter::trueColor(gay(320, 200), 32, tga(TopDown | RightToLeft, false)));
    add("elite.bmp", "320x200 BMP 24-bit", BmpWriter::rgb24(elite(320, 200)));
    add("globo.tga", "320x200 TGA 16-bit RLE, bottom-up",
        TgaWriter::trueColor(globo(320, 200, 1), 16, tga(BottomUp, true)));
    add("globo2.tga", "320x200 TGA 16-bit, bottom-up, right-to-left",
        TgaWriter::trueColor(globo(320, 200, 2), 16, tga(BottomUp | RightToLeft, false)));
    add("tio1.bmp", "320x200 BMP 8-bit", BmpWriter::indexed(toIndexed(tio(320, 200, 1), 256, 0), 8, false));
    add("tio2.bmp", "320x200 BMP 4-bit", BmpWriter::indexed(toIndexed(tio(320, 200, 2), 16, 0), 4, false));
    add("tio3.tga", "320x200 TGA colour-mapped RLE (32-bit map), top-down",
        TgaWriter::colorMapped(toIndexed(tio(320, 200, 3), 256, 0), 32, tga(TopDown, true)));
    add("titulo.tga", "320x200 TGA 24-bit, bottom-up",
        TgaWriter::trueColor(titulo(320, 200), 24, tga(BottomUp, false)));
    add("logo.tga", "320x200 TGA greyscale, top-down", TgaWriter::greyscale(logo(320, 200), tga(TopDown, false)));

    // The scene's textures: 256 x 256 and smaller powers of two, indexed and
    // direct colour, keyed and not, and the two environment pictures.
    add("water.tga", "256x256 texture, TGA 24-bit, top-down",
        TgaWriter::trueColor(waterTexture(256), 24, tga(TopDown, false)));
    // The same water with its contrast cut to a fifth around its mean colour, so both textures
    // share one overall tone.
    add("waterfar.tga", "256x256 texture, TGA 24-bit, bottom-up",
        TgaWriter::trueColor(farWaterTexture(256), 24, tga(BottomUp, false)));
    add("stone.bmp", "64x32 texture, BMP 8-bit", BmpWriter::indexed(toIndexed(stoneTexture(64, 32), 256, 0), 8, false));
    // keyed() has to run before the colours are reduced, while alpha and the red floor can still
    // be set per pixel. The lily below follows the same order.
    add("lattice.pcx", "128x128 keyed texture, PCX 256 colours",
        PcxWriter::indexed256(toIndexed(keyed(latticeTexture(128)), 256, 0, true)));
    add("leaves.tga", "256x256 keyed texture, TGA 32-bit RLE, bottom-up",
        TgaWriter::trueColor(keyed(leavesTexture(256)), 32, tga(BottomUp, true)));
    add("sky.pcx", "256x256 environment, PCX 256 colours",
        PcxWriter::indexed256(toIndexed(skyEnvironment(256, false), 256, 4)));
    add("skywarm.bmp", "256x256 environment, BMP 24-bit", BmpWriter::rgb24(skyEnvironment(256, true)));
    add("ribbon.bmp", "256x256 texture, BMP 8-bit RLE8",
        BmpWriter::indexed(toIndexed(ribbonTexture(256), 256, 0), 8, true));
    add("lily.tga", "256x256 keyed texture, TGA colour-mapped RLE",
        TgaWriter::colorMapped(toIndexed(keyed(flowersTexture(256)), 256, 0, true), 24, tga(BottomUp, true)));
    add("bark.pcx", "128x64 texture, PCX 24-bit", PcxWriter::rgb24(barkTexture(128, 64)));
    add("grass.tga", "64x64 keyed texture, TGA 16-bit, top-down",
        TgaWriter::trueColor(keyed(grassTexture(64)), 16, tga(TopDown, false)));

    Song song = composeSong();
    // These bytes are both timed for the curve and shipped as the module, so the picture changes
    // match the music file.
    Bytes music = writeImpulseTracker(song.module);
    Bytes curveFile;
    if (curve) {
        // A curve handed in is copied as it stands and no rows are timed. It must come from the
        // same song and picture run.
        curveFile = *curve;
    } else {
        std::string text = writeStepCurve("pictures of the picture run, one key where the picture changes",
                                          curveKeys(song, playedRowTimesMs(music, song.module)));
        curveFile.assign(text.begin(), text.end());
    }
    add("efectos.tcv", "step curve over the picture run", std::move(curveFile));
    add("escenita.tsc", "the 3D scene", writeScene(demoScene()));
    // The move empties music, so this has to stay after the curve has been timed from it.
    add("mod_song.it", "Impulse Tracker module", std::move(music));
    return files;
}

void writeDemo(const std::string& folder, const std::vector<DemoFile>& files)
{
    std::error_code error;
    // An existing folder is not an error. The error_code form lets the failure be reported with
    // the folder's name.
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::runtime_error("cannot create " + folder + ": " + error.message());
    for (const DemoFile& f : files) {
        std::filesystem::path path = std::filesystem::path(folder) / f.name;
        // Binary mode keeps newline bytes unchanged on Windows, and an older file of the same name
        // is replaced.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
        // Closing flushes what is still buffered, so a full disk shows up in the check below. That
        // one check also catches a failed open or write. Files written before a failure stay in
        // the folder.
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace Demo
