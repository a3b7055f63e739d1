// The generated demo as a viewer sees it: the 3D scene drawn by the engine on
// the headless display at the frame times a capture would use, with the
// credits subtracted from it as the intro does. Motion on every displayed
// frame, far water no busier than near water, the water reaching the horizon,
// credit letters that stand out from the scene behind them, and the same
// frames and depth buffers from every raster form; the third cut's shots:
// a scene that fills the frame while the fade stays in sight, a wire ball
// round on a 4:3 screen, the heron big in the chase, few flickering pixels,
// cuts on bars, nothing at the near plane, a soft horizon and centred
// credits.
#include "content/demo.h"
#include "content/pictures.h"
#include "content/scene_content.h"
#include "content/song.h"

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
#include <functional>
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
        // The scene picks its camera when it first draws.
        Frame unused;
        draw(0, white(), unused);
        for (Heron::SceneNode* n = scene->firstChild; n; n = n->next) {
            if (std::strcmp(n->name, "water") == 0)
                waterMaterial = static_cast<Heron::Mesh*>(n)->materialIndex;
            if (std::strcmp(n->name, "water far") == 0)
                farWaterMaterial = static_cast<Heron::Mesh*>(n)->materialIndex;
        }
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
    // Which pixels show the textured water at `t` (near and far, where the
    // demo has both): the water drawn in one flat colour that nothing else
    // in the scene has.
    static void waterMask(int32_t t, std::vector<uint8_t>& mask)
    {
        std::vector<int> textured = {waterMaterial};
        if (farWaterMaterial >= 0)
            textured.push_back(farWaterMaterial);
        std::vector<float> savedAmount;
        std::vector<Heron::Color> savedColor;
        for (int k : textured) {
            Heron::Material& m = scene->materials[k];
            savedAmount.push_back(m.maps[3].amount);
            savedColor.push_back(m.color);
            m.maps[3].amount = 0;
            m.color = Heron::Color(1, 0, 1);
        }
        Frame f;
        draw(t, Heron::Color(0, 1, 0), f);
        for (size_t i = 0; i < textured.size(); ++i) {
            Heron::Material& m = scene->materials[textured[i]];
            m.maps[3].amount = savedAmount[i];
            m.color = savedColor[i];
        }
        mask.resize(f.size());
        for (size_t i = 0; i < f.size(); ++i)
            mask[i] = f[i] == 0xFF00FF;
    }
    // Calls `f` for every mesh of the scene, children included.
    static void forEachMesh(const std::function<void(Heron::Mesh&)>& f)
    {
        std::function<void(Heron::SceneNode*)> walk = [&](Heron::SceneNode* n) {
            for (; n; n = n->next) {
                if (n->kind == Heron::SceneNode::KindMesh || n->kind == Heron::SceneNode::KindAnimatedMesh)
                    f(*static_cast<Heron::Mesh*>(n));
                walk(n->firstChild);
            }
        };
        walk(scene->firstChild);
    }
    // Only the meshes `shown` names are drawn until the next call with none.
    static void showOnly(const std::vector<std::string>& shown)
    {
        forEachMesh([&](Heron::Mesh& m) {
            m.visible = shown.empty() || std::find(shown.begin(), shown.end(), std::string(m.name)) != shown.end();
        });
    }
    // The box of the pixels that are not `key` in `f`; false when there are
    // none.
    struct PixelBox {
        int left = W, top = H, right = -1, bottom = -1;
        int width() const { return right - left + 1; }
        int height() const { return bottom - top + 1; }
    };
    static bool boxOf(const Frame& f, uint32_t key, PixelBox& box)
    {
        box = PixelBox();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (f[size_t(y) * W + x] != key) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y);
                }
        return box.right >= 0;
    }
    // The frame as the intro shows it at `t` in the scene's phases: the
    // scene over the fading background, then over white with the credit
    // subtracted from it.
    static void introFrame(int32_t t, Frame& out)
    {
        using namespace Heron::Timeline;
        if (t < SceneEnd) {
            const float level = backgroundLevel(t);
            draw(t, Heron::Color(level, level, level), out);
            return;
        }
        static Heron::Bitmap credits[LastCredit - FirstCredit + 1];
        Heron::Bitmap& credit = credits[creditPicture(t) - FirstCredit];
        if (!credit.pixels) {
            Heron::FileManager files;
            files.loadPicture((*folder + "/" + pictureName(creditPicture(t))).c_str(), credit);
            credit.convert(Heron::ARGB8888);
            credit.blendMode = Heron::Subtract;
        }
        Heron::RenderDriver& driver = screen->renderDriver;
        driver.setClearColor(&white());
        driver.clear(Heron::ClearColorBuffer | Heron::ClearDepthBuffer);
        scene->draw(t);
        credit.blit(screen->backBuffer);
        read(out);
    }
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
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
    static int waterMaterial, farWaterMaterial;
};
std::string* DemoLook::folder = nullptr;
bool DemoLook::generated = false;
Heron::Screen* DemoLook::screen = nullptr;
Heron::Scene* DemoLook::scene = nullptr;
int DemoLook::waterMaterial = -1;
int DemoLook::farWaterMaterial = -1;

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
        for (int y = from; y < H; ++y)
            for (int x = 0; x < W; ++x)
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
        // Every frame of a set at the frame's own size: one stretched to it
        // would show doubled pixels beside its neighbours.
        EXPECT_EQ(picture.width, uint32_t(W)) << name;
        EXPECT_EQ(picture.height, uint32_t(H)) << name;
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

TEST_F(DemoLook, TheSceneFillsTheFrameAndTheFadeStaysInSight)
{
    // The share of pixels that are the scene and not the background (drawn
    // in a colour the scene never has), at 50 fps.
    const uint32_t key = 0xFF00FF;
    auto share = [&](int32_t t) {
        Frame f;
        draw(t, Heron::Color(1, 0, 1), f);
        return double(std::count_if(f.begin(), f.end(), [&](uint32_t c) { return c != key; })) / double(f.size());
    };
    std::vector<double> first, second;
    double leastBackground = 1;
    int32_t leastAt = 0;
    for (int32_t t : frameTimes(50, SceneStart, 27600 + 1)) {
        const double s = share(t);
        (t < 9900 ? first : second).push_back(s);
        if (t >= 9900 && t < Heron::Timeline::SceneEnd)
            first.pop_back();
        if (t < Heron::Timeline::FadeEnd && 1 - s < leastBackground) {
            leastBackground = 1 - s;
            leastAt = t;
        }
    }
    std::printf("median share of the scene: %.3f over 0-9.9 s, %.3f over 10-27.6 s\n", median(first), median(second));
    std::printf("least background while it fades: %.3f at %d ms\n", leastBackground, leastAt);
    EXPECT_GE(median(first), 0.6);
    EXPECT_GE(median(second), 0.45);
    EXPECT_GE(leastBackground, 0.25) << "at " << leastAt << " ms";
}

TEST_F(DemoLook, TheWireBallIsRoundOnAFourByThreeScreen)
{
    // The ball alone, wherever it is wholly in the frame and large enough
    // to measure: its height over width on a screen whose pixels are 1.2
    // times as tall as wide.
    showOnly({"wire ball"});
    std::vector<double> ratios;
    for (int32_t t : frameTimes(25, SceneStart, SceneEnd)) {
        Frame f;
        draw(t, Heron::Color(1, 0, 1), f);
        PixelBox b;
        if (boxOf(f, 0xFF00FF, b) && b.left > 0 && b.top > 0 && b.right < W - 1 && b.bottom < H - 1 && b.width() >= 24)
            ratios.push_back(1.2 * b.height() / b.width());
    }
    showOnly({});
    ASSERT_GE(ratios.size(), 50u) << "the ball is in sight for two seconds or more";
    std::printf("wire ball height over width on a 4:3 screen: median %.3f over %zu frames\n", median(ratios),
                ratios.size());
    EXPECT_GE(median(ratios), 0.95);
    EXPECT_LE(median(ratios), 1.05);
}

TEST_F(DemoLook, TheChaseKeepsTheHeronAQuarterOfTheFrameWideForTwoSeconds)
{
    showOnly({"heron", "left arm", "right arm", "left hand", "right hand", "bill", "legs"});
    int run = 0, longest = 0;
    int32_t runStart = 0, longestStart = 0;
    for (int32_t t : frameTimes(50, SceneStart, SceneEnd)) {
        Frame f;
        draw(t, Heron::Color(1, 0, 1), f);
        PixelBox b;
        if (boxOf(f, 0xFF00FF, b) && b.width() >= W / 4) {
            if (run++ == 0)
                runStart = t;
            if (run > longest) {
                longest = run;
                longestStart = runStart;
            }
        } else {
            run = 0;
        }
    }
    showOnly({});
    std::printf("the heron is a quarter of the frame wide or more for %.2f s from %d ms\n", longest / 50.0,
                longestStart);
    EXPECT_GE(longest, 100);
}

TEST_F(DemoLook, FewPixelsFlickerFromFrameToFrame)
{
    // Pixels whose channels change by more than 90 in all from one frame to
    // the next and change back the frame after, at 50 fps over the scene's
    // phases as the intro shows them.
    auto change = [](uint32_t a, uint32_t b) {
        int sum = 0;
        for (int shift = 0; shift <= 16; shift += 8)
            sum += std::abs(int((a >> shift) & 255) - int((b >> shift) & 255));
        return sum;
    };
    const std::vector<int32_t> times = frameTimes(50, SceneStart, 27600 + 1);
    // LOOK_ONLY names one mesh to measure alone, LOOK_EVERY with LOOK_DEBUG
    // prints every frame's count: to find what flickers.
    if (const char* only = std::getenv("LOOK_ONLY"))
        showOnly({only});
    Frame f0, f1, f2;
    std::vector<double> flips;
    for (size_t i = 0; i < times.size(); ++i) {
        introFrame(times[i], f2);
        if (i >= 2) {
            int n = 0;
            for (size_t p = 0; p < f0.size(); ++p)
                n += change(f0[p], f1[p]) > 90 && change(f1[p], f2[p]) > 90 && change(f0[p], f2[p]) <= 90;
            flips.push_back(n);
            if (std::getenv("LOOK_DEBUG") && (i % 10 == 0 || std::getenv("LOOK_EVERY")))
                std::printf("%d ms: %d flickering\n", times[i - 1], n);
        }
        std::swap(f0, f1);
        std::swap(f1, f2);
    }
    showOnly({});
    std::vector<double> sorted = flips;
    std::sort(sorted.begin(), sorted.end());
    const double p95 = sorted[sorted.size() * 95 / 100];
    std::printf("flickering pixels a frame: 95th percentile %.0f, median %.0f, worst %.0f\n", p95, median(flips),
                sorted.back());
    EXPECT_LE(p95, 120);
}

TEST_F(DemoLook, TheCameraCutsOnlyOnTheFirstBeatOfABar)
{
    // The bars' first rows as the song times them, and the camera's jumps in
    // the scene file: every jump (a step far longer than the camera's
    // travel between its frames) sits on a bar.
    const Demo::Song song = Demo::composeSong();
    std::vector<double> bars;
    for (int row = song.introRow; row < song.beatRow; row += Demo::Song::RowsPerBar)
        bars.push_back(song.rowTimesMs[size_t(row)]);
    for (int row : song.creditBarRows)
        bars.push_back(song.rowTimesMs[size_t(row)]);
    const Heron::Camera* camera = static_cast<const Heron::Camera*>(scene->camera);
    ASSERT_NE(camera, nullptr);
    const int lastFrame = std::min(camera->lastFrame, scene->frameRate * SceneEnd / 1000);
    int cuts = 0;
    for (int f = camera->firstFrame + 1; f < lastFrame; ++f) {
        const Heron::Matrix34& a = camera->frames[size_t(f - 1 - camera->firstFrame)];
        const Heron::Matrix34& b = camera->frames[size_t(f - camera->firstFrame)];
        double step = 0;
        for (int k = 0; k < 12; ++k)
            step = std::max(step, double(std::fabs(a[k] - b[k])));
        if (step < 5)
            continue;
        ++cuts;
        const double at = 1000.0 * f / scene->frameRate;
        double nearest = 1e9;
        for (double bar : bars)
            nearest = std::min(nearest, std::fabs(bar - at));
        std::printf("cut at %.0f ms, %.1f ms from a bar\n", at, nearest);
        EXPECT_LE(nearest, 1000.0 / scene->frameRate) << "cut at " << at << " ms";
    }
    EXPECT_GE(cuts, 3) << "four shots or more";
    EXPECT_GE(Demo::cameraShots().size(), 4u);
}

TEST_F(DemoLook, NoSurfaceComesNearEnoughToTheEyeToBeCutByTheNearPlane)
{
    // The near plane cuts at about two units before the eye; a triangle three
    // units away or more can not reach it anywhere in the view. The scene
    // as the generator wrote it, every fifth frame (50 fps).
    const Demo::SceneFile file = Demo::demoScene();
    const Demo::SceneCamera& camera = file.cameras.at(0);
    auto distance = [](Demo::V3 p, Demo::V3 a, Demo::V3 b, Demo::V3 c) {
        // The closest point of triangle abc to p (Ericson's regions).
        using Demo::dot;
        const Demo::V3 ab = b - a, ac = c - a, ap = p - a;
        auto len = [](Demo::V3 v) { return std::sqrt(dot(v, v)); };
        const float d1 = dot(ab, ap), d2 = dot(ac, ap);
        if (d1 <= 0 && d2 <= 0)
            return len(ap);
        const Demo::V3 bp = p - b;
        const float d3 = dot(ab, bp), d4 = dot(ac, bp);
        if (d3 >= 0 && d4 <= d3)
            return len(bp);
        const float vc = d1 * d4 - d3 * d2;
        if (vc <= 0 && d1 >= 0 && d3 <= 0)
            return len(p - (a + ab * (d1 / (d1 - d3))));
        const Demo::V3 cp = p - c;
        const float d5 = dot(ab, cp), d6 = dot(ac, cp);
        if (d6 >= 0 && d5 <= d6)
            return len(cp);
        const float vb = d5 * d2 - d1 * d6;
        if (vb <= 0 && d2 >= 0 && d6 <= 0)
            return len(p - (a + ac * (d2 / (d2 - d6))));
        const float va = d3 * d6 - d5 * d4;
        if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
            return len(p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))));
        const float denom = 1 / (va + vb + vc);
        return len(p - (a + ab * (vb * denom) + ac * (vc * denom)));
    };
    const int lastFrame = Demo::SceneFrameRate * SceneEnd / 1000;
    float nearest = 1e9f;
    int nearestFrame = 0;
    std::string nearestMesh;
    for (int f = 0; f < lastFrame; f += Demo::SceneFrameRate / 50) {
        const Demo::V3 eye = camera.positions.at(size_t(f));
        for (const Demo::SceneMesh& m : file.meshes) {
            std::vector<Demo::V3> v = m.vertices;
            if (m.animated) {
                const Demo::Rigid& pose = m.frames.at(size_t(std::min(int(m.frames.size()) - 1, f - m.firstFrame)));
                for (Demo::V3& p : v)
                    p = pose.apply(p);
            }
            for (const auto& face : m.faces) {
                const float d = distance(eye, v[face[0]], v[face[1]], v[face[2]]);
                if (d < nearest) {
                    nearest = d;
                    nearestFrame = f;
                    nearestMesh = m.name;
                }
            }
        }
    }
    std::printf("nearest surface to the eye: %.1f units (%s at %d ms)\n", nearest, nearestMesh.c_str(),
                nearestFrame * 1000 / Demo::SceneFrameRate);
    EXPECT_GE(nearest, 3.0f) << nearestMesh << " at " << nearestFrame * 1000 / Demo::SceneFrameRate << " ms";
}

TEST_F(DemoLook, TheWaterMeltsIntoTheSkyOverSeveralRows)
{
    // The water and its haze alone over the white background: down every
    // column from a few rows above the horizon, the largest step in grey
    // level between two rows. A horizon drawn as one edge steps by the
    // whole difference between the water and the sky at once.
    std::vector<std::string> ground;
    forEachMesh([&](Heron::Mesh& m) {
        const std::string name = m.name;
        if (name.rfind("water", 0) == 0 || name.rfind("haze", 0) == 0)
            ground.push_back(name);
    });
    showOnly(ground);
    std::vector<double> steps;
    for (int32_t t : frameTimes(25, Heron::Timeline::FadeEnd, SceneEnd)) {
        const int horizon = int(std::lround(horizonRow(t)));
        if (horizon < 4 || horizon > H - 24)
            continue;
        Frame f;
        draw(t, white(), f);
        std::vector<double> columns;
        for (int x = 0; x < W; x += 4) {
            double largest = 0;
            for (int y = horizon - 4; y < horizon + 20; ++y)
                largest =
                    std::max(largest, double(std::fabs(luma(f[size_t(y) * W + x]) - luma(f[size_t(y + 1) * W + x]))));
            columns.push_back(largest);
        }
        steps.push_back(median(columns));
    }
    showOnly({});
    ASSERT_GE(steps.size(), 50u) << "the horizon is in sight";
    std::printf("largest step of grey at the horizon: median %.3f over %zu frames\n", median(steps), steps.size());
    EXPECT_LE(median(steps), 0.12);
}

TEST_F(DemoLook, CreditsAreCentredOnTheFrame)
{
    if (!generated)
        GTEST_SKIP() << "the word layouts are this generator's";
    using namespace Demo::Pictures;
    const std::pair<const char*, Demo::Image (*)(int, int, CreditLayer)> credits[] = {
        {"pampa", pampa}, {"fast", fast}, {"cred1", cred1}, {"cred2", cred2}, {"cred3", cred3}, {"cred4", cred4}};
    for (const auto& credit : credits) {
        const Demo::Image img = credit.second(W, H, CreditLayer::All);
        int left = W, right = -1;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const Demo::Col& c = img.at(x, y);
                if ((c.r + c.g + c.b) * c.a > 0.3f) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        ASSERT_GE(right, left) << credit.first;
        const double centre = (left + right) / 2.0;
        std::printf("%s spans x %d-%d, centre %.1f\n", credit.first, left, right, centre);
        EXPECT_NEAR(centre, (W - 1) / 2.0, 1.5) << credit.first;
    }
}

} // namespace
