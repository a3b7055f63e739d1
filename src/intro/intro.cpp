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

namespace Timeline {

namespace {

const char* const pictureNames[PictureCount] = {
    "kolibri", "pampa", "fast",  "cred1",  "cred2", "cred3", "cred4", "bata1",  "bata2",
    "gay",     "elite", "globo", "globo2", "tio1",  "tio2",  "tio3",  "titulo", "logo",
};

} // namespace

const char* pictureName(int number) { return number >= 1 && number <= PictureCount ? pictureNames[number - 1] : ""; }

float backgroundLevel(int32_t time)
{
    // The product is taken in double precision and stored as a float.
    return time < FadeEnd ? float(time * 0.0002) : 1.0f;
}

Picture creditPicture(int32_t time)
{
    if (time < 12000)
        return Pampa;
    if (time < 15000)
        return Fast;
    if (time < 18000)
        return Cred1;
    if (time < 21000)
        return Cred2;
    if (time < 24000)
        return Cred3;
    return Cred4;
}

Picture pictureForCurveValue(float value)
{
    // Outside this range the truncation has no int32 result; no key lies there.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return NoPicture;
    switch (int32_t(value)) {
    case 0: return Bata1;
    case 1: return Bata2;
    case 10: return Gay;
    case 20: return Elite;
    case 30: return Globo;
    case 31: return Globo2;
    case 40: return Tio1;
    case 41: return Tio2;
    case 50: return Tio3;
    case 60: return Titulo;
    default: return NoPicture;
    }
}

} // namespace Timeline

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
