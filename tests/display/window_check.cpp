// Drives the Screen in a real SDL window for the real-window test script.
//   window_check show FLAGS EXPECTED.ppm   opens the Screen (320 x 200, ARGB8888),
//       draws a known picture, writes it to EXPECTED.ppm, prints "ready" once
//       frames are on screen and presents until Escape; exit code 0.
//   window_check show-fallback FLAGS EXPECTED.ppm   the same on the 8-bit
//       fallback (the 32-bit mode refused): EXPECTED.ppm is the 640 x 400 frame
//       of palette colours the display was given.
//   window_check compare EXPECTED.ppm SHOT.ppm   checks a photograph of the
//       display: the picture letter-boxed at 4:3, scaled nearest-neighbour,
//       black around it; exit code 0 when it matches.
//   window_check throw   ends with the engine's exception (message box).
#include "display/screen.h"
#include "foundation/exception.h"
#include "foundation/timer.h"
#include "pixels/tables.h"
#include "platform/ptc/console.h"
#include "platform/ptc/entry.h"
#include "platform/ptc/format.h"
#include "platform/ptc/palette.h"
#include "platform/ptc/surface.h"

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

// The known picture: a one-pixel white frame around a grid of coloured
// cells, one of them a one-pixel checkerboard.
uint32_t expectedPixel(int x, int y)
{
    if (x == 0 || y == 0 || x == Width - 1 || y == Height - 1)
        return Border;
    if (x >= 250 && x < 310 && y >= 150 && y < 190)
        return (x + y) % 2 ? Border : 0;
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

// colorAt(x, y) gives 0x00RRGGBB.
template <class ColorAt>
bool writePpm(const char* path, int width, int height, ColorAt colorAt)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colorAt(x, y);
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
    if (!in || values[2] != 255 || image.width <= 0 || image.height <= 0 || image.width > 16384 || image.height > 16384)
        return false;
    image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
    return bool(in);
}

int compare(const char* expectedPath, const char* shotPath)
{
    Image expected, shot;
    if (!readPpm(expectedPath, expected)) {
        std::cerr << "cannot read the expected picture " << expectedPath << "\n";
        return 2;
    }
    if (!readPpm(shotPath, shot)) {
        std::cerr << "cannot read the photograph " << shotPath << "\n";
        return 2;
    }
    // A 16:10 picture is shown at 4:3, its pixels 1.2 times as tall as wide,
    // in the largest centred rectangle of that shape.
    const double shownHeight = expected.width * 10 == expected.height * 16 ? expected.height * 1.2 : expected.height;
    const double scale = std::min(shot.width / double(expected.width), shot.height / shownHeight);
    const int w = int(std::lround(expected.width * scale)), h = int(std::lround(shownHeight * scale));
    const int x0 = (shot.width - w) / 2, y0 = (shot.height - h) / 2;
    std::cout << "photo " << shot.width << "x" << shot.height << ", picture " << expected.width << "x"
              << expected.height << " expected at " << x0 << "," << y0 << " size " << w << "x" << h << "\n";
    int mismatches = 0;
    auto report = [&](int sx, int sy, uint32_t got, uint32_t want, const char* what) {
        if (mismatches++ < 10)
            std::fprintf(stderr, "%s at %d,%d: got %06X, expected %06X\n", what, sx, sy, got, want);
    };
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint32_t got = shot.at(x, y);
            if (x < x0 || x >= x0 + w || y < y0 || y >= y0 + h) {
                if (got != 0)
                    report(x, y, got, 0, "black bar");
                continue;
            }
            // Nearest neighbour: the colour of a picture pixel at or next to
            // the one under this pixel's centre, never a blend.
            const int px = int((x - x0 + 0.5) * expected.width / w);
            const int py = int((y - y0 + 0.5) * expected.height / h);
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int qx = px + dx, qy = py + dy;
                    found =
                        qx >= 0 && qy >= 0 && qx < expected.width && qy < expected.height && expected.at(qx, qy) == got;
                }
            if (!found)
                report(x, y, got, expected.at(std::min(px, expected.width - 1), std::min(py, expected.height - 1)),
                       "picture");
        }
    // Every picture pixel is on screen: the pixel under its centre shows it.
    for (int py = 0; py < expected.height; ++py)
        for (int px = 0; px < expected.width; ++px) {
            const int x = x0 + int((px + 0.5) * w / expected.width);
            const int y = y0 + int((py + 0.5) * h / expected.height);
            if (shot.at(x, y) != expected.at(px, py))
                report(x, y, shot.at(x, y), expected.at(px, py), "picture pixel centre");
        }
    if (mismatches)
        std::cerr << mismatches << " pixels differ\n";
    return mismatches ? 1 : 0;
}

int flagsArgument = 10;
const char* expectedOutput = nullptr;
bool indexedFallback = false;

// What the display was given: the back buffer itself, or in the 8-bit
// fallback the surface's palette indices through the Screen's palette.
bool writeExpected(Screen& screen)
{
    if (!screen.isIndexedFallback())
        return writePpm(expectedOutput, Width, Height, expectedPixel);
    const uint8_t* indices = static_cast<const uint8_t*>(screen.surface->lock());
    const uint32_t* colors = screen.palette->data();
    const int width = screen.surface->width();
    const bool written = writePpm(expectedOutput, width, screen.surface->height(),
                                  [&](int x, int y) { return colors[indices[y * width + x]]; });
    screen.surface->unlock();
    return written;
}

int show()
{
    try {
        initTables();
        Screen screen;
        screen.backBuffer.setName("HERON window check");
        if (indexedFallback)
            ptc::Console::refuseFormat(ptc::Format(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0));
        screen.open(ScreenMode(Width, Height, flagsArgument, ARGB8888));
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
            if (++frames == 20) {
                if (!writeExpected(screen))
                    throw Exception(Exception::Category::None, Exception::Code::FileNotCreated, expectedOutput);
                std::cout << "ready" << std::endl;
            }
            while (screen.keyPressed()) {
                const Key key = screen.readKey();
                std::cout << "key " << key.code << std::endl;
                if (key.code == Screen::KeyEscape) {
                    std::cout << "frames " << frames << " in " << timer.elapsedMs() << " ms" << std::endl;
                    return 0;
                }
            }
        }
    } catch (Exception& error) {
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
    } catch (Exception& error) {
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
    if ((command == "show" || command == "show-fallback") && argc == 4) {
        indexedFallback = command == "show-fallback";
        flagsArgument = std::atoi(argv[2]);
        expectedOutput = argv[3];
        return ptc::runMain(show);
    }
    if (command == "throw")
        return ptc::runMain(throwOne);
    std::cerr << "usage: window_check show|show-fallback FLAGS EXPECTED.ppm | compare EXPECTED.ppm "
                 "SHOT.ppm | throw\n";
    return 2;
}
