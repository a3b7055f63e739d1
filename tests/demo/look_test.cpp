// The generated demo as a viewer sees it: the 3D scene drawn by the engine on
// the headless display at the frame times a capture would use, with the
// credits subtracted from it as the intro does. Motion on every displayed
// frame, far water no busier than near water, the water reaching the horizon,
// credit letters that stand out from the scene behind them, and the same
// frames and depth buffers from every raster form.
#include "content/demo.h"
#include "content/pictures.h"

#include "assets/file_manager.h"
#include "display/screen.h"
#include "intro/intro.h"
#include "pixels/bitmap.h"
#include "pixels/color_format.h"
#include "pixels/tables.h"
#include "platform/ptc/headless.h"
#include "platform/system/backend.h"
#include "raster/raster_form.h"
#include "raster/render_driver.h"
#include "raster/render_state.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Frame = std::vector<uint32_t>; // 0x00RRGGBB, 320 x 200
constexpr int W = 320, H = 200;
constexpr int32_t SceneStart = 0, SceneEnd = Heron::Timeline::CreditsEnd;

// The times the intro's clock reads at `fps` frames a second: the
// milliseconds rounded from the frame's start.
std::vector<int32_t> frameTimes(int fps, int32_t from, int32_t to)
{
    std::vector<int32_t> times;
    for (int64_t i = 0;; ++i) {
        const int32_t t = int32_t((i * 2000 + fps) / (2 * fps));
        if (t >= to)
            break;
        if (t >= from)
            times.push_back(t);
    }
    return times;
}

float luma(uint32_t c)
{
    return (0.299f * float((c >> 16) & 255) + 0.587f * float((c >> 8) & 255) + 0.114f * float(c & 255)) / 255.0f;
}

// The generated demo in a scratch folder, its scene loaded and prepared on a
// headless 320 x 200 display.
class DemoLook : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // HERON_LOOK_DEMO names another demo folder to measure (the credit
        // test, which needs this generator's word layouts, is then skipped).
        if (const char* other = std::getenv("HERON_LOOK_DEMO")) {
            folder = new std::string(other);
            generated = false;
        } else {
            // A folder of this process's own: CTest runs the tests in parallel.
            char pattern[] = "/tmp/heron-look-XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            folder = new std::string(pattern);
            generated = true;
            Demo::writeDemo(*folder, Demo::buildDemo());
        }
        Heron::initTables();
        Heron::Platform::useHeadless();
        ptc::headless::reset();
        screen = new Heron::Screen;
        screen->backBuffer.setName("look test");
        screen->open(Heron::ScreenMode(W, H, 10, Heron::ColorFormat(Heron::ARGB8888)));
        scene = new Heron::Scene;
        Heron::FileManager files;
        files.loadScene((*folder + "/escenita").c_str(), *scene);
        scene->prepare(*screen);
        for (Heron::SceneNode* n = scene->firstChild; n; n = n->next)
            if (std::strcmp(n->name, "water") == 0)
                waterMaterial = static_cast<Heron::Mesh*>(n)->materialIndex;
    }
    static void TearDownTestSuite()
    {
        delete scene;
        delete screen;
        ptc::headless::reset();
        Heron::Platform::useReal();
        if (generated)
            std::filesystem::remove_all(*folder);
        delete folder;
    }

    static const Heron::Color& white()
    {
        static const Heron::Color color(1, 1, 1);
        return color;
    }
    // The scene alone at `t` over a background of `clear`.
    static void draw(int32_t t, const Heron::Color& clear, Frame& out)
    {
        Heron::RenderDriver& driver = screen->renderDriver;
        driver.setClearColor(&clear);
        driver.clear(Heron::ClearColorBuffer | Heron::ClearDepthBuffer);
        scene->draw(t);
        read(out);
    }
    static void read(Frame& out)
    {
        out.resize(size_t(W) * H);
        const Heron::Bitmap& b = screen->backBuffer;
        for (int y = 0; y < H; ++y) {
            const uint8_t* row = b.pixels + size_t(y) * b.pitch;
            for (int x = 0; x < W; ++x)
                out[size_t(y) * W + x] = (uint32_t(row[4 * x + 2]) << 16 | uint32_t(row[4 * x + 1]) << 8 | row[4 * x]);
        }
    }
    // Which pixels show the water plane at `t`: the water drawn in one flat
    // colour that nothing else in the scene has.
    static void waterMask(int32_t t, std::vector<uint8_t>& mask)
    {
        Heron::Material& m = scene->materials[waterMaterial];
        const float savedAmount = m.maps[3].amount;
        const Heron::Color savedColor = m.color;
        m.maps[3].amount = 0;
        m.color = Heron::Color(1, 0, 1);
        Frame f;
        draw(t, Heron::Color(0, 1, 0), f);
        m.maps[3].amount = savedAmount;
        m.color = savedColor;
        mask.resize(f.size());
        for (size_t i = 0; i < f.size(); ++i)
            mask[i] = f[i] == 0xFF00FF;
    }
    // The row of the horizon (where the plane y = 0 would meet the sky if it
    // had no end) at `t`, from the camera's view and lens.
    static float horizonRow(int32_t t)
    {
        const Heron::Camera* camera = static_cast<const Heron::Camera*>(scene->camera);
        int frame = int(int64_t(scene->frameRate) * t / 1000);
        frame = std::min(std::max(frame, camera->firstFrame), camera->lastFrame - 1) - camera->firstFrame;
        const Heron::Matrix34& v = camera->frames[size_t(frame)];
        // The view looks along -z: the forward direction is minus the third row.
        float fx = -v.m[6], fz = -v.m[8];
        const float len = std::sqrt(fx * fx + fz * fz);
        fx /= len;
        fz /= len;
        const float y = v.m[3] * fx + v.m[5] * fz, z = v.m[6] * fx + v.m[8] * fz;
        const float ty = 0.75f * std::tan(camera->lens[size_t(frame)].z * 0.5f);
        return 100.0f - 120.0f * y / (ty * -z);
    }

    // Identical consecutive frames of the scene in 0-27.7 s at `fps`.
    static double repeatedFraction(int fps)
    {
        const std::vector<int32_t> times = frameTimes(fps, SceneStart, SceneEnd);
        Frame previous, current;
        int same = 0;
        for (size_t i = 0; i < times.size(); ++i) {
            draw(times[i], Heron::Color(1, 1, 1), current);
            if (i > 0 && current == previous)
                ++same;
            std::swap(previous, current);
        }
        return double(same) / double(times.size() - 1);
    }

    static std::string* folder;
    static bool generated;
    static Heron::Screen* screen;
    static Heron::Scene* scene;
    static int waterMaterial;
};
std::string* DemoLook::folder = nullptr;
bool DemoLook::generated = false;
Heron::Screen* DemoLook::screen = nullptr;
Heron::Scene* DemoLook::scene = nullptr;
int DemoLook::waterMaterial = -1;

TEST_F(DemoLook, TheSceneMovesOnEveryFrameAtSixtyFramesASecond)
{
    const double repeated = repeatedFraction(60);
    std::printf("repeated frame pairs at 60 fps: %.2f%%\n", repeated * 100);
    EXPECT_LE(repeated, 0.02);
}

TEST_F(DemoLook, DISABLED_RepeatedFramesAtOneHundredTwentyFramesASecond)
{
    std::printf("repeated frame pairs at 120 fps: %.2f%%\n", repeatedFraction(120) * 100);
}

TEST_F(DemoLook, FarWaterChangesNoMoreThanNearWater)
{
    ASSERT_GE(waterMaterial, 0);
    // Per 40 ms, the mean change of grey level in the top third of the
    // visible water rows and in the bottom third, over pixels that are water
    // in both frames.
    const std::vector<int32_t> times = frameTimes(25, SceneStart, SceneEnd);
    Frame previous, current;
    std::vector<uint8_t> previousMask, mask;
    double far = 0, near = 0;
    int counted = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        draw(times[i], Heron::Color(1, 1, 1), current);
        waterMask(times[i], mask);
        if (i > 0) {
            int top = H, bottom = -1;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (mask[size_t(y) * W + x]) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            const int rows = bottom - top + 1;
            if (rows >= 12) {
                double sum[2] = {0, 0};
                int n[2] = {0, 0};
                for (int y = top; y <= bottom; ++y) {
                    const int third = (y - top) * 3 / rows;
                    if (third == 1)
                        continue;
                    const int k = third == 0 ? 0 : 1;
                    for (int x = 0; x < W; ++x) {
                        const size_t p = size_t(y) * W + x;
                        if (!mask[p] || !previousMask[p])
                            continue;
                        sum[k] += std::fabs(luma(current[p]) - luma(previous[p])) * 255;
                        ++n[k];
                    }
                }
                if (n[0] > 200 && n[1] > 200) {
                    far += sum[0] / n[0];
                    near += sum[1] / n[1];
                    ++counted;
                    if (std::getenv("LOOK_DEBUG") && i % 25 == 0)
                        std::printf("%d ms: far %.2f near %.2f, rows %d..%d\n", times[i], sum[0] / n[0], sum[1] / n[1],
                                    top, bottom);
                }
            }
        }
        std::swap(previous, current);
        std::swap(previousMask, mask);
    }
    ASSERT_GT(counted, int(times.size()) / 2) << "the water fills much of most frames";
    far /= counted;
    near /= counted;
    std::printf("water change per 40 ms: far %.2f, near %.2f grey levels (%d frames)\n", far, near, counted);
    EXPECT_LE(far, near);
}

TEST_F(DemoLook, TheWaterReachesTheHorizonInEveryFrame)
{
    // Below the horizon every pixel is the scene: none shows the background,
    // at any time of the scene's phases. The horizon is allowed two rows for
    // the far clipping plane and the rounding of the projection.
    const std::vector<int32_t> times = frameTimes(25, SceneStart, SceneEnd);
    Frame f;
    int framesWithGaps = 0;
    std::string first;
    for (int32_t t : times) {
        draw(t, Heron::Color(0, 1, 0), f);
        const int from = std::max(0, int(std::ceil(horizonRow(t))) + 2);
        int gaps = 0, gx0 = W, gx1 = -1, gy0 = H, gy1 = -1;
        // The rasterizer leaves the frame's last row and column to the clear.
        for (int y = from; y < H - 1; ++y)
            for (int x = 0; x < W - 1; ++x)
                if (f[size_t(y) * W + x] == 0x00FF00) {
                    ++gaps;
                    gx0 = std::min(gx0, x);
                    gx1 = std::max(gx1, x);
                    gy0 = std::min(gy0, y);
                    gy1 = std::max(gy1, y);
                }
        if (gaps && std::getenv("LOOK_DEBUG"))
            std::printf("%d ms: %d gaps in x %d..%d, y %d..%d, horizon %.1f\n", t, gaps, gx0, gx1, gy0, gy1,
                        horizonRow(t));
        if (gaps > 0) {
            if (framesWithGaps == 0)
                first = std::to_string(t) + " ms: " + std::to_string(gaps) + " pixels of background below row " +
                    std::to_string(from);
            ++framesWithGaps;
        }
    }
    std::printf("frames with background below the horizon: %d of %zu\n", framesWithGaps, times.size());
    EXPECT_EQ(framesWithGaps, 0) << "first at " << first;
}

TEST_F(DemoLook, CreditWordsStandOutFromTheSceneBehindThem)
{
    // Each credit is subtracted from the frame with the scene, as the intro
    // does. The letters' strokes (from the words drawn alone) must be much
    // darker than the frame right around them, in every part of every line
    // of words, at every frame of the credit's time at 60 fps.
    if (!generated)
        GTEST_SKIP() << "the word layouts are this generator's";
    using namespace Demo::Pictures;
    struct Credit {
        const char* name;
        Demo::Image (*draw)(int, int, CreditLayer);
        int32_t from, to;
    };
    const Credit credits[] = {{"pampa", pampa, 10000, 12000}, {"fast", fast, 12000, 15000},
                              {"cred1", cred1, 15000, 18000}, {"cred2", cred2, 18000, 21000},
                              {"cred3", cred3, 21000, 24000}, {"cred4", cred4, 24000, SceneEnd}};
    Heron::FileManager files;
    double worstOverall = 2;
    for (const Credit& credit : credits) {
        Heron::Bitmap picture;
        files.loadPicture((*folder + "/" + credit.name).c_str(), picture);
        picture.convert(Heron::ARGB8888);
        picture.blendMode = Heron::Subtract;
        // Where the credit leaves a white frame untouched.
        Frame onWhite;
        screen->renderDriver.setClearColor(&white());
        screen->renderDriver.clear(Heron::ClearColorBuffer | Heron::ClearDepthBuffer);
        picture.blit(screen->backBuffer);
        read(onWhite);
        // Strokes and the ring round them, two pixels wide.
        const Demo::Image words = credit.draw(W, H, CreditLayer::Words);
        std::vector<uint8_t> kind(size_t(W) * H, 0); // 1 stroke, 2 around
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const Demo::Col& c = words.at(x, y);
                if ((c.r + c.g + c.b) / 3 * c.a > 0.5f)
                    kind[size_t(y) * W + x] = 1;
            }
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t p = size_t(y) * W + x;
                const Demo::Col& c = words.at(x, y);
                if (kind[p] || (c.r + c.g + c.b) * c.a > 0.06f || luma(onWhite[p]) < 0.95f)
                    continue;
                for (int dy = -2; dy <= 2 && !kind[p]; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < W && ny < H && kind[size_t(ny) * W + nx] == 1) {
                            kind[p] = 2;
                            break;
                        }
                    }
            }
        // Lines of words: runs of rows with strokes.
        std::vector<std::pair<int, int>> lines;
        for (int y = 0; y < H; ++y) {
            bool any = false;
            for (int x = 0; x < W && !any; ++x)
                any = kind[size_t(y) * W + x] == 1;
            if (any && !lines.empty() && lines.back().second == y - 1)
                lines.back().second = y;
            else if (any)
                lines.push_back({y, y});
        }
        ASSERT_FALSE(lines.empty()) << credit.name;
        if (std::getenv("LOOK_DEBUG")) {
            int counts[3] = {0, 0, 0};
            for (uint8_t k : kind)
                ++counts[k];
            std::printf("%s: %zu lines, %d strokes, %d around\n", credit.name, lines.size(), counts[1], counts[2]);
        }
        double worst = 2;
        int32_t worstAt = 0;
        Frame shown;
        for (int32_t t : frameTimes(60, credit.from, credit.to)) {
            draw(t, Heron::Color(1, 1, 1), shown);
            picture.blit(screen->backBuffer);
            read(shown);
            for (const auto& line : lines)
                for (int x0 = 0; x0 < W; x0 += 16) {
                    double sum[3] = {0, 0, 0};
                    int n[3] = {0, 0, 0};
                    for (int y = std::max(0, line.first - 2); y <= std::min(H - 2, line.second + 2); ++y)
                        for (int x = x0; x < std::min(W - 1, x0 + 16); ++x) {
                            const size_t p = size_t(y) * W + x;
                            sum[kind[p]] += luma(shown[p]);
                            ++n[kind[p]];
                        }
                    if (n[1] < 12 || n[2] < 12)
                        continue;
                    const double contrast = sum[2] / n[2] - sum[1] / n[1];
                    if (contrast < worst) {
                        worst = contrast;
                        worstAt = t;
                        if (std::getenv("LOOK_DEBUG"))
                            std::printf("  %d ms rows %d..%d x %d: %.2f\n", t, line.first, line.second, x0, contrast);
                    }
                }
        }
        std::printf("%s: weakest letter contrast %.2f at %d ms\n", credit.name, worst, worstAt);
        worstOverall = std::min(worstOverall, worst);
        EXPECT_GE(worst, 0.4) << credit.name << " at " << worstAt << " ms";
    }
    std::printf("weakest letter contrast of all credits: %.2f\n", worstOverall);
}

TEST_F(DemoLook, AnimationSetsChangeOnlyWhereTheyMove)
{
    // Each picture as the intro shows it (converted and blitted onto the
    // frame); within a set only the moving part differs, so flipping reads
    // as motion and not as a cut.
    const std::vector<std::vector<const char*>> sets = {
        {"bata1", "bata2"}, {"globo", "globo2"}, {"tio1", "tio2", "tio3"}};
    Heron::FileManager files;
    auto shown = [&](const char* name) {
        Heron::Bitmap picture;
        files.loadPicture((*folder + "/" + name).c_str(), picture);
        picture.convert(Heron::ARGB8888);
        screen->renderDriver.clear(Heron::ClearColorBuffer | Heron::ClearDepthBuffer);
        picture.blit(screen->backBuffer);
        Frame f;
        read(f);
        return f;
    };
    for (const auto& set : sets) {
        const Frame first = shown(set[0]);
        for (size_t i = 1; i < set.size(); ++i) {
            const Frame other = shown(set[i]);
            size_t changed = 0;
            for (size_t p = 0; p < first.size(); ++p)
                changed += std::fabs(luma(first[p]) - luma(other[p])) > 24 / 255.0f;
            const double fraction = double(changed) / double(first.size());
            std::printf("%s to %s: %.1f%% of the pixels change\n", set[0], set[i], fraction * 100);
            EXPECT_GT(fraction, 0.005) << set[0] << " to " << set[i] << ": something moves";
            EXPECT_LT(fraction, 0.12) << set[0] << " to " << set[i] << ": the rest stays in place";
        }
    }
}

// The scene phases as the intro draws them (the depth buffer cleared by
// lowering its base, the colour buffer cleared each frame), every fourth
// frame at 50 fps: each form draws the frame from the same depth buffer and
// base, and its pixels and depth values must be the plain form's, bit for
// bit.
TEST_F(DemoLook, EveryRasterFormDrawsTheScenePhasesAsThePlainForm)
{
    using Heron::CpuForm;
    Heron::RenderState& s = Heron::renderState;
    const size_t depthCount = size_t(s.depthWidth) * s.depthHeight;
    ASSERT_EQ(depthCount, size_t(W) * H);
    const Heron::Bitmap& b = screen->backBuffer;
    const size_t frameBytes = size_t(b.pitch) * b.height;
    std::vector<uint32_t> depthBefore(depthCount), plainDepth(depthCount);
    std::vector<uint8_t> plainFrame(frameBytes);
    const CpuForm saved = Heron::Raster::rasterForm();
    // Every form the raster's table has that this processor runs.
    std::vector<CpuForm> forms = Heron::formsRun(Heron::Raster::builtRasterForms());
    forms.erase(forms.begin());

    const std::vector<int32_t> times = frameTimes(50, SceneStart, SceneEnd);
    int compared = 0, differing = 0;
    for (size_t i = 0; i < times.size(); i += 4) {
        const int32_t t = times[i];
        std::copy_n(s.depthBuffer.get(), depthCount, depthBefore.begin());
        const uint32_t baseBefore = s.depthBase;
        auto drawIn = [&](CpuForm form) {
            std::copy(depthBefore.begin(), depthBefore.end(), s.depthBuffer.get());
            s.depthBase = baseBefore;
            Heron::Raster::setRasterForm(form);
            Frame unused;
            draw(t, white(), unused);
        };
        drawIn(CpuForm::Plain);
        std::copy_n(b.pixels, frameBytes, plainFrame.begin());
        std::copy_n(s.depthBuffer.get(), depthCount, plainDepth.begin());
        for (CpuForm form : forms) {
            drawIn(form);
            const bool same = std::equal(plainFrame.begin(), plainFrame.end(), b.pixels) &&
                std::equal(plainDepth.begin(), plainDepth.end(), s.depthBuffer.get());
            if (!same && ++differing <= 5)
                ADD_FAILURE() << Heron::cpuFormName(form) << " differs from plain at " << t << " ms";
            ++compared;
        }
    }
    Heron::Raster::setRasterForm(saved);
    EXPECT_EQ(differing, 0) << "of " << compared << " frames";
    EXPECT_GE(compared, 300);
}

TEST_F(DemoLook, PicturesAreDrawnForPixelsTallerThanWide)
{
    // The sun behind the waving figure is a circle on a 4:3 screen: 1.2
    // times as wide as tall in pixels.
    Heron::FileManager files;
    Heron::Bitmap picture;
    files.loadPicture((*folder + "/tio1").c_str(), picture);
    picture.convert(Heron::ARGB8888);
    auto isSun = [&](int x, int y) {
        const uint8_t* p = picture.pixels + size_t(y) * picture.pitch + 4 * size_t(x);
        return std::abs(p[2] - 0xF8) < 5 && std::abs(p[1] - 0xDF) < 5 && std::abs(p[0] - 0xB4) < 5;
    };
    int left = W, right = -1, top = H, bottom = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (isSun(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GT(right - left, 100) << "the sun is found";
    const double aspect = double(right - left + 1) / double(bottom - top + 1);
    std::printf("the sun is %d x %d pixels: %.3f\n", right - left + 1, bottom - top + 1, aspect);
    EXPECT_NEAR(aspect, 1.2, 0.03);
}

} // namespace
