// A stand-in timeline until the real one lands: opens the Screen as the intro
// does and shows a moving test picture (colour bars, a sweeping bar and a
// grey ramp) until Escape.
#include "intro/intro.h"

#include "display/screen.h"
#include "foundation/timer.h"

#include <cstdint>

namespace Heron {

namespace {

void drawTestFrame(Bitmap& frame, int32_t ms)
{
    static const uint32_t bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                     0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
    const uint32_t width = frame.width, height = frame.height;
    const uint32_t sweep = uint32_t(ms / 10) % width;
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(frame.pixels + y * frame.pitch);
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t color;
            if (y < height * 3 / 4)
                color = bars[x * 8 / width];
            else
                color = (x * 255 / (width - 1)) * 0x010101u;
            if (x >= sweep && x < sweep + 8)
                color ^= 0xFFFFFF;
            row[x] = 0xFF000000u | color;
        }
    }
}

} // namespace

void Intro::run()
{
    Screen screen;
    Timer timer;
    screen.backBuffer.setName("Brakel QVRT Fast Intro");
    screen.open(ScreenMode(320, 200, 10, ARGB8888));
    timer.start();
    for (;;) {
        drawTestFrame(screen.backBuffer, timer.elapsedMs());
        screen.update();
        while (screen.keyPressed())
            if (screen.readKey().code == Screen::KeyEscape)
                return;
    }
}

} // namespace Heron
