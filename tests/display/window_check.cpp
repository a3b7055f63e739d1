// Drives the Screen in a real SDL window for the real-window test script.
//   window_check show FLAGS EXPECTED.ppm   opens the Screen (320 x 200, ARGB8888),
//       draws a known picture, writes it to EXPECTED.ppm, prints "ready" once
//       frames are on screen and presents until Escape; exit code 0.
//   window_check compare EXPECTED.ppm SHOT.ppm   checks a photograph of the
//       display: the picture letter-boxed at 4:3, scaled nearest-neighbour,
//       black around it; exit code 0 when it matches.
//   window_check throw   ends with the engine's exception (message box).
#include "display/screen.h"
#include "foundation/exception.h"
#include "foundation/timer.h"
#include "pixels/tables.h"
#include "platform/ptc/entry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace Heron;

constexpr int Width = 320, Height = 200;
constexpr int CellsX = 10, CellsY = 10; // cells of 32 x 20 pixels
constexpr uint32_t Border = 0xFFFFFF;

uint32_t cellColor(int i, int j)
{
    return uint32_t((40 + i * 21) & 0xFF) << 16 | uint32_t((250 - j * 23) & 0xFF) << 8 |
           uint32_t((i * 7 + j * 17) * 3 & 0xFF);
}

// The known picture: a one-pixel white frame around a grid of coloured cells.
uint32_t expectedPixel(int x, int y)
{
    if (x == 0 || y == 0 || x == Width - 1 || y == Height - 1)
        return Border;
    return cellColor(x * CellsX / Width, y * CellsY / Height);
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const
    {
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

bool writePpm(const char* path)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << Width << " " << Height << "\n255\n";
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const uint32_t c = expectedPixel(x, y);
            const char rgb[3] = {char(c >> 16), char(c >> 8), char(c)};
            out.write(rgb, 3);
        }
    return bool(out);
}

// Binary PPM with comments, maxval 255.
bool readPpm(const char* path, Image& image)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    if (magic != "P6")
        return false;
    int values[3];
    for (int& v : values) {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        in >> v;
    }
    in.get();
    image.width = values[0];
    image.height = values[1];
    if (!in || values[2] != 255 || image.width <= 0 || image.height <= 0 ||
        image.width > 16384 || image.height > 16384)
        return false;
    image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
    return bool(in);
}

int compare(const char* expectedPath, const char* shotPath)
{
    Image expected, shot;
    if (!readPpm(expectedPath, expected) || expected.width != Width || expected.height != Height) {
        std::cerr << "cannot read the expected picture " << expectedPath << "\n";
        return 2;
    }
    if (!readPpm(shotPath, shot)) {
        std::cerr << "cannot read the photograph " << shotPath << "\n";
        return 2;
    }
    // The largest centred 4:3 rectangle (320 x 200 with pixels 1.2 times as tall).
    const double scale = std::min(shot.width / 320.0, shot.height / 240.0);
    const int w = int(std::lround(320 * scale)), h = int(std::lround(240 * scale));
    const int x0 = (shot.width - w) / 2, y0 = (shot.height - h) / 2;
    std::cout << "photo " << shot.width << "x" << shot.height << ", picture expected at " << x0 << ","
              << y0 << " size " << w << "x" << h << "\n";
    int mismatches = 0;
    auto check = [&](int sx, int sy, uint32_t want, const char* what) {
        const uint32_t got = shot.at(sx, sy);
        if (got != want && mismatches++ < 10)
            std::fprintf(stderr, "%s at %d,%d: got %06X, expected %06X\n", what, sx, sy, got, want);
    };
    // Cell centres, well away from any rounding of the nearest-neighbour edges.
    for (int j = 0; j < CellsY; ++j)
        for (int i = 0; i < CellsX; ++i) {
            const double u = (i + 0.5) / CellsX, v = (j + 0.5) / CellsY;
            check(x0 + int(u * w), y0 + int(v * h), expected.at(int(u * Width), int(v * Height)), "cell");
        }
    // The white frame: one source pixel is scale x 1 wide and scale x 1.2 tall.
    const int inset = std::max(0, int(scale / 2));
    for (int k = 1; k < 8; ++k) {
        const int sx = x0 + k * w / 8, sy = y0 + k * h / 8;
        check(sx, y0 + inset, Border, "top edge");
        check(sx, y0 + h - 1 - inset, Border, "bottom edge");
        check(x0 + inset, sy, Border, "left edge");
        check(x0 + w - 1 - inset, sy, Border, "right edge");
    }
    // Black bars around the picture, if there is room for them.
    for (int k = 0; k < 8; ++k) {
        const int sy = k * (shot.height - 1) / 7, sx = k * (shot.width - 1) / 7;
        if (x0 > 1) {
            check(0, sy, 0, "left bar");
            check(x0 - 2, sy, 0, "left bar");
            check(shot.width - 1, sy, 0, "right bar");
        }
        if (y0 > 1) {
            check(sx, 0, 0, "top bar");
            check(sx, shot.height - 1, 0, "bottom bar");
        }
    }
    // The scaling is nearest-neighbour: inside one cell every photographed
    // pixel has exactly the cell's colour, no blend of neighbours.
    const int cellW = w / CellsX, cellH = h / CellsY;
    for (int y = y0 + cellH + 4; y < y0 + 2 * cellH - 4; ++y)
        for (int x = x0 + cellW + 4; x < x0 + 2 * cellW - 4; ++x)
            check(x, y, cellColor(1, 1), "inside a cell");
    if (mismatches)
        std::cerr << mismatches << " pixels differ\n";
    return mismatches ? 1 : 0;
}

int flagsArgument = 10;
const char* expectedOutput = nullptr;

int show()
{
    try {
        initTables();
        Screen screen;
        screen.backBuffer.setName("HERON window check");
        screen.open(ScreenMode(Width, Height, flagsArgument, ARGB8888));
        if (!writePpm(expectedOutput))
            throw Exception(Exception::Category::None, Exception::Code::FileNotCreated, expectedOutput);
        int frames = 0;
        Timer timer;
        timer.start();
        for (;;) {
            Bitmap& frame = screen.backBuffer;
            for (int y = 0; y < Height; ++y) {
                uint32_t* row = reinterpret_cast<uint32_t*>(frame.pixels + y * frame.pitch);
                for (int x = 0; x < Width; ++x)
                    row[x] = 0xFF000000u | expectedPixel(x, y);
            }
            screen.update();
            if (++frames == 20)
                std::cout << "ready" << std::endl;
            while (screen.keyPressed()) {
                const Key key = screen.readKey();
                std::cout << "key " << key.code << std::endl;
                if (key.code == Screen::KeyEscape) {
                    std::cout << "frames " << frames << " in " << timer.elapsedMs() << " ms"
                              << std::endl;
                    return 0;
                }
            }
        }
    } catch (Exception error) {
        error.show();
    }
    return 0;
}

int throwOne()
{
    try {
        initTables();
        Screen screen;
        throw Exception(Exception::Category::FileManager, Exception::Code::FileNotFound, "titulo.*");
    } catch (Exception error) {
        error.show();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "compare" && argc == 4)
        return compare(argv[2], argv[3]);
    if (command == "show" && argc == 4) {
        flagsArgument = std::atoi(argv[2]);
        expectedOutput = argv[3];
        return ptc::runMain(show);
    }
    if (command == "throw")
        return ptc::runMain(throwOne);
    std::cerr << "usage: window_check show FLAGS EXPECTED.ppm | compare EXPECTED.ppm SHOT.ppm | throw\n";
    return 2;
}
