// The intro's start-up, main loop and teardown. The locals of run() are built
// in dependency order, so that the unwinding after any failure (and the
// normal end alike) releases exactly what was built, display last.
#include "intro/intro.h"

#include "assets/file_manager.h"
#include "display/screen.h"
#include "foundation/timer.h"
#include "intro/music.h"
#include "pixels/bitmap.h"
#include "pixels/color_format.h"
#include "raster/render_driver.h"
#include "scene/curve.h"
#include "scene/scene.h"

namespace Heron {

namespace {

// Colour and depth buffer together.
constexpr uint32_t ClearFrame = ClearColorBuffer | ClearDepthBuffer;
// 320 x 200 in 32 bits on the full screen: the flags leave out the window
// bit (ScreenMode::FlagWindowed).
constexpr int32_t ScreenWidth = 320, ScreenHeight = 200, ScreenFlags = 10;
constexpr int32_t EscapeKey = 27;

} // namespace

void Intro::run()
{
    using namespace Timeline;

    Screen screen;
    SoundSystem soundSystem; // checks the library version first of all
    Music music;
    FileManager files;

    screen.backBuffer.setName("Brakel QVRT Fast Intro");
    screen.open(ScreenMode(ScreenWidth, ScreenHeight, ScreenFlags, ColorFormat(ARGB8888)));

    // Destroyed in reverse order: the last picture first.
    Bitmap pictures[PictureCount];
    auto picture = [&pictures](int number) -> Bitmap& { return pictures[number - 1]; };

    for (int number = Kolibri; number <= LastCredit; ++number)
        files.loadPicture(pictureName(number), picture(number));
    for (int number = Kolibri; number <= LastCredit; ++number)
        picture(number).convert(ARGB8888);
    for (int number = FirstCredit; number <= LastCredit; ++number)
        picture(number).blendMode = Subtract;

    for (int number = LastCredit + 1; number <= PictureCount; ++number)
        files.loadPicture(pictureName(number), picture(number));
    for (int number = LastCredit + 1; number <= PictureCount; ++number)
        picture(number).convert(ARGB8888);

    Curve effects;
    files.loadCurves("efectos", effects);

    Scene scene;
    files.loadScene("escenita", scene);
    scene.prepare(screen);

    music.start(screen.window);

    Timer timer;
    timer.start(); // time 0: the music has begun

    RenderDriver& driver = screen.renderDriver;
    const Color black(0, 0, 0), white(1, 1, 1);
    driver.setClearColor(&black);

    int32_t key = 0;
    // Presents the frame and reads at most one key; true when it was Escape.
    auto presentAndCheckEscape = [&screen, &key]() {
        screen.update();
        if (screen.keyPressed())
            key = screen.readKey().code;
        return key == EscapeKey;
    };

    // A: the scene over a background fading from black to white.
    for (int32_t t = timer.elapsedMs(); t < SceneEnd; t = timer.elapsedMs()) {
        const float level = backgroundLevel(t); // 1 from FadeEnd on: white
        const Color background(level, level, level);
        driver.setClearColor(&background);
        driver.clear(ClearFrame);
        scene.draw(t);
        if (presentAndCheckEscape())
            return;
    }

    // B: the scene with the credits subtracted from it.
    driver.setClearColor(&white);
    for (int32_t t = timer.elapsedMs(); t < CreditsEnd; t = timer.elapsedMs()) {
        driver.clear(ClearFrame);
        scene.draw(t);
        picture(creditPicture(t)).blit(screen.backBuffer);
        if (presentAndCheckEscape())
            return;
    }

    // C: the title.
    for (int32_t t = timer.elapsedMs(); t < TitleEnd; t = timer.elapsedMs()) {
        driver.clear(ClearFrame);
        picture(Titulo).blit(screen.backBuffer);
        if (presentAndCheckEscape())
            return;
    }

    // D: the picture run, one picture per curve key, white between them.
    for (int32_t t = timer.elapsedMs(); t < PictureRunEnd; t = timer.elapsedMs()) {
        driver.clear(ClearFrame);
        const Picture shown = pictureForCurveValue(effects.value(t, 0));
        if (shown != NoPicture)
            picture(shown).blit(screen.backBuffer);
        if (presentAndCheckEscape())
            return;
    }

    // E: the closing picture covers the whole frame, so nothing is cleared.
    for (int32_t t = timer.elapsedMs(); t < ClosingEnd; t = timer.elapsedMs()) {
        picture(Kolibri).blit(screen.backBuffer);
        if (presentAndCheckEscape())
            return;
    }
}

} // namespace Heron
