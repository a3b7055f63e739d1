// Every vector form of every span function, and every blit form as a whole,
// gives exactly what the plain per-pixel form gives, on random pixels from a
// fixed seed, with odd widths so that the tails after the vector blocks run.
// A mismatch names the span member, the form and the row.
#include "pixels/bitmap.h"
#include "pixels/blit_spans.h"
#include "pixels/tables.h"
#include "raster/raster_form.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Heron;

namespace {

// Every form the blit's table has that this processor runs, but the plain one.
std::vector<CpuForm> fastForms()
{
    std::vector<CpuForm> all = formsRun(blitForms());
    all.erase(all.begin());
    return all;
}

int bytesOf(int code) { return ColorFormat(code).bytesPerPixel; }

// Random source pixels with a share of keys (black with any alpha, index 0,
// 565 zero) and of fully transparent and opaque alphas, so that every branch
// of the rules is met.
void randomSource(std::mt19937& random, uint8_t* p, size_t count, int code)
{
    const int bytes = bytesOf(code);
    for (size_t i = 0; i < count; ++i) {
        uint32_t v = random();
        switch (random() % 8) {
        case 0: v &= 0xFF000000u; break; // a key
        case 1: v &= 0x00FFFFFFu; break; // alpha 0
        case 2: v |= 0xFF000000u; break; // alpha 255
        default: break;
        }
        if (bytes == 1 && random() % 6 == 0)
            v = 0;
        std::memcpy(p + i * bytes, &v, size_t(bytes));
    }
}

void randomBytes(std::mt19937& random, uint8_t* p, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        p[i] = uint8_t(random());
}

class BlitFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initTables();
        saved = blitForm();
    }
    void TearDown() override { setBlitForm(saved); }
    CpuForm saved = CpuForm::Plain;
};

TEST_F(BlitFormsTest, TableHoldsTwentyOneCombinationsInBothSteppingKindsWithDistinctNames)
{
    ASSERT_EQ(spanMemberCount(), 42u);
    std::set<std::string> names;
    for (size_t i = 0; i < spanMemberCount(); ++i) {
        const SpanMember& member = spanMembers()[i];
        names.insert(member.name());
        EXPECT_EQ(findSpan(member.blendMode, member.sourceCode, member.destinationCode, member.oneToOne), &member)
            << member.name();
        EXPECT_NE(findSpan(member.blendMode, member.sourceCode, member.destinationCode, !member.oneToOne), nullptr)
            << member.name();
    }
    EXPECT_EQ(names.size(), 42u);
    EXPECT_EQ(findSpan(Add, ARGB8888, ARGB8888, true)->name(), "Add ARGB8888 -> ARGB8888, one-to-one");
}

// Each span member on its own: rows of many odd lengths, and for stepping
// members the exact ratios that have their own vector code (from both
// phases) besides general steps. The source row is allocated to hold exactly
// the pixels sampled, so an over-read is caught by the sanitizer build.
TEST_F(BlitFormsTest, EveryVectorFormOfEverySpanMemberMatchesThePlainForm)
{
    struct Walk {
        uint32_t sx, step;
    };
    const Walk walks[] = {{0x4000, 0x8000},  {0xC000, 0x8000}, {0x38000, 0x8000}, {0x8000, 0x20000}, {0x1000, 0x20000},
                          {0x8000, 0x18000}, {0x2AAA, 0x5555}, {0x7000, 0x13333}, {0x30000, 0},      {0x8000, 0x10000}};
    const uint32_t counts[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 319};
    std::mt19937 random(20260221);
    std::vector<uint8_t> palette(1024);

    for (CpuForm form : fastForms()) {
        for (size_t m = 0; m < spanMemberCount(); ++m) {
            const SpanMember& member = spanMembers()[m];
            const SpanFunction plain = member.forms[int(CpuForm::Plain)];
            const SpanFunction fast = member.forms[int(form)];
            const int sourceBytes = bytesOf(member.sourceCode);
            const int destinationBytes = bytesOf(member.destinationCode);
            const size_t walkCount = member.oneToOne ? 1 : sizeof(walks) / sizeof(walks[0]);
            for (size_t w = 0; w < walkCount; ++w) {
                for (uint32_t count : counts) {
                    // Destination rows starting 0, 1 and 3 pixels past a vector
                    // boundary, so that the alignment steps run too.
                    for (uint32_t shift : {0u, 1u, 3u}) {
                        const Walk walk = member.oneToOne ? Walk {0, 0x10000} : walks[w];
                        const size_t sampled =
                            member.oneToOne ? count : size_t((walk.sx + uint64_t(count - 1) * walk.step) >> 16) + 1;
                        std::vector<uint8_t> source(sampled * size_t(sourceBytes));
                        randomSource(random, source.data(), sampled, member.sourceCode);
                        randomBytes(random, palette.data(), palette.size());
                        palette[0] = palette[1] = palette[2] = 0; // a black entry among the indices
                        std::vector<uint8_t> expected(size_t(count + shift) * size_t(destinationBytes));
                        randomBytes(random, expected.data(), expected.size());
                        std::vector<uint8_t> actual = expected;
                        const size_t first = size_t(shift) * size_t(destinationBytes);

                        plain(expected.data() + first, source.data(), count, walk.sx, walk.step, palette.data());
                        fast(actual.data() + first, source.data(), count, walk.sx, walk.step, palette.data());
                        for (size_t i = 0; i < expected.size(); ++i)
                            ASSERT_EQ(actual[i], expected[i])
                                << member.name() << " on " << cpuFormName(form) << ": " << count
                                << " pixels from pixel " << shift << ", sx 0x" << std::hex << walk.sx << ", step 0x"
                                << walk.step << std::dec << ", byte " << i << " (pixel " << i / size_t(destinationBytes)
                                << ")";
                    }
                }
            }
        }
    }
}

void randomBitmap(std::mt19937& random, Bitmap& bitmap)
{
    randomSource(random, bitmap.pixels, size_t(bitmap.width) * bitmap.height, bitmap.format.code);
    if (bitmap.palette)
        randomBytes(random, bitmap.palette, 256 * size_t(bitmap.format.paletteBytes));
}

// Whole blits, which add the row shortcuts (one span over a contiguous
// block, repeated rows of a magnified copy) to the span forms.
TEST_F(BlitFormsTest, EveryBlitFormDrawsWhatThePlainFormDraws)
{
    struct Shape {
        const char* what;
        uint32_t sourceWidth, sourceHeight, destinationWidth, destinationHeight;
        FloatRect dstWindow;
        FloatRect srcWindow;
    };
    const FloatRect whole {0, 0, 1, 1};
    const Shape shapes[] = {
        {"same size", 41, 29, 41, 29, {0, 0, 1, 1}, whole},
        {"same size, offset", 41, 29, 41, 29, {0.13f, 0.21f, 1, 1}, whole},
        {"twice as large", 21, 15, 42, 30, {0, 0, 1, 1}, whole},
        {"half as large", 84, 58, 42, 29, {0, 0, 1, 1}, whole},
        {"half as large, offset", 84, 58, 42, 29, {0.3f, 0.1f, 0.7f, 0.9f}, whole},
        {"odd ratio", 37, 23, 41, 29, {0, 0, 1, 1}, whole},
        {"odd ratio into a window", 53, 31, 41, 29, {0.1f, 0.2f, 0.55f, 0.5f}, whole},
        // One axis walked one-to-one, the other stepping: repeated rows of a
        // one-to-one copy, and magnified rows that are never repeated.
        {"stretched down only", 41, 15, 41, 30, {0, 0, 1, 1}, whole},
        {"stretched across only", 21, 29, 42, 29, {0, 0, 1, 1}, whole},
        // Cut at the left and top by the clip, so that the first sample of a
        // doubled row falls on an odd half pixel.
        {"twice as large, cut at the left", 21, 15, 42, 30, {-0.3f, -0.17f, 1, 1}, whole},
        {"half as large, cut at the left", 84, 58, 42, 29, {-0.31f, -0.2f, 1, 1}, whole},
        // A window on the source: the walk starts inside the source rows.
        {"same size, a window on the source", 41, 29, 41, 29, {0, 0, 1, 1}, {0.25f, 0.3f, 0.5f, 0.5f}},
        {"twice as large, a window on the source", 42, 30, 42, 30, {0, 0, 1, 1}, {0.12f, 0.2f, 0.5f, 0.5f}},
        {"half as large, a window on the source", 84, 58, 21, 15, {0, 0, 1, 1}, {0.13f, 0.05f, 0.5f, 0.5f}},
    };
    const int sources[] = {ARGB8888, Indexed8Pal32, RGB565, Indexed8Pal16};
    const int destinations[] = {ARGB8888, RGB565};
    std::mt19937 random(77);

    for (CpuForm form : fastForms()) {
        for (const Shape& shape : shapes) {
            for (int32_t mode = Copy; mode <= Alpha; ++mode) {
                for (int sourceCode : sources) {
                    for (int destinationCode : destinations) {
                        Bitmap source(shape.sourceWidth, shape.sourceHeight, sourceCode);
                        Bitmap expected(shape.destinationWidth, shape.destinationHeight, destinationCode);
                        Bitmap actual(shape.destinationWidth, shape.destinationHeight, destinationCode);
                        randomBitmap(random, source);
                        randomBytes(random, expected.pixels, expected.size);
                        std::memcpy(actual.pixels, expected.pixels, expected.size);
                        source.blendMode = mode;
                        source.dstWindow = shape.dstWindow;
                        source.srcWindow = shape.srcWindow;

                        setBlitForm(CpuForm::Plain);
                        source.blit(expected);
                        setBlitForm(form);
                        source.blit(actual);

                        const SpanMember* member = findSpan(mode, sourceCode, destinationCode, source.stepX == 0x10000);
                        const std::string name = member ? member->name() : "no span function";
                        for (uint32_t i = 0; i < expected.size; ++i)
                            ASSERT_EQ(actual.pixels[i], expected.pixels[i])
                                << name << ", " << shape.what << ", on " << cpuFormName(form) << ": row "
                                << i / expected.pitch << ", byte " << i % expected.pitch;
                    }
                }
            }
        }
    }
}

TEST_F(BlitFormsTest, FullFrameScalesMatchThePlainForm)
{
    // The intro's own sizes: pictures of a quarter, the same and four times
    // the frame's area, in every blend mode.
    const uint32_t sizes[][2] = {{160, 100}, {320, 200}, {640, 400}};
    std::mt19937 random(5);
    for (CpuForm form : fastForms()) {
        for (const auto& size : sizes) {
            for (int32_t mode = Copy; mode <= Alpha; ++mode) {
                Bitmap picture(size[0], size[1], ARGB8888), expected(320, 200, ARGB8888), actual(320, 200, ARGB8888);
                randomBitmap(random, picture);
                randomBytes(random, expected.pixels, expected.size);
                std::memcpy(actual.pixels, expected.pixels, expected.size);
                picture.blendMode = mode;
                setBlitForm(CpuForm::Plain);
                picture.blit(expected);
                setBlitForm(form);
                picture.blit(actual);
                const SpanMember* member = findSpan(mode, ARGB8888, ARGB8888, picture.stepX == 0x10000);
                ASSERT_NE(member, nullptr);
                EXPECT_EQ(0, std::memcmp(actual.pixels, expected.pixels, expected.size))
                    << member->name() << ", " << size[0] << " x " << size[1] << " on " << cpuFormName(form);
            }
        }
    }
}

TEST_F(BlitFormsTest, ABitmapDrawnOntoItselfGivesThePlainResult)
{
    // The plain rows read pixels that earlier pixels of the same blit wrote;
    // the fast paths must not read ahead of those writes.
    struct Case {
        const char* what;
        FloatRect srcWindow, dstWindow;
    };
    const Case cases[] = {
        {"shifted right and down", {0, 0, 1, 1}, {0.1f, 0.1f, 1, 1}},
        {"shifted left and up", {0, 0, 1, 1}, {-0.1f, -0.1f, 1, 1}},
        {"a quarter magnified", {0, 0, 0.5f, 0.5f}, {0, 0, 1, 1}},
        {"reduced into a corner", {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (CpuForm form : fastForms()) {
        for (const Case& c : cases) {
            for (int32_t mode = Copy; mode <= Alpha; ++mode) {
                std::mt19937 random(9);
                Bitmap expected(41, 29, ARGB8888), actual(41, 29, ARGB8888);
                randomBitmap(random, expected);
                std::memcpy(actual.pixels, expected.pixels, expected.size);
                for (Bitmap* b : {&expected, &actual}) {
                    b->blendMode = mode;
                    b->srcWindow = c.srcWindow;
                    b->dstWindow = c.dstWindow;
                }
                setBlitForm(CpuForm::Plain);
                expected.blit(expected);
                setBlitForm(form);
                actual.blit(actual);
                EXPECT_EQ(0, std::memcmp(actual.pixels, expected.pixels, expected.size))
                    << c.what << ", mode " << mode << " on " << cpuFormName(form);
            }
        }
    }
}

#if !defined(_WIN32)
// The environment switches are read once, at the first use of a room's
// table, so each is checked in a fresh run of this program that runs only
// this test, with the case's variable set: the form it starts in.
struct SwitchCase {
    const char* variable;
    const char* value;
    bool raster; // the raster's form, else the blit's
    CpuForm wanted; // fitted to what the room and the processor have
};
const SwitchCase switchCases[] = {
    {"HERON_PLAIN_BLIT", "1", false, CpuForm::Plain},     {"HERON_BLIT_FORM", "plain", false, CpuForm::Plain},
    {"HERON_BLIT_FORM", "sse2", false, CpuForm::Sse2},    {"HERON_BLIT_FORM", "sse4.2", false, CpuForm::Sse42},
    {"HERON_BLIT_FORM", "avx2", false, CpuForm::Avx2},    {"HERON_PLAIN_RASTER", "1", true, CpuForm::Plain},
    {"HERON_RASTER_FORM", "plain", true, CpuForm::Plain}, {"HERON_RASTER_FORM", "sse2", true, CpuForm::Sse2},
    {"HERON_RASTER_FORM", "avx2", true, CpuForm::Avx2},
};

TEST(FormSwitch, EnvironmentVariablesChooseTheStartingForms)
{
    if (const char* child = std::getenv("HERON_FORM_SWITCH_CHILD")) {
        const SwitchCase& c = switchCases[std::atoi(child)];
        if (c.raster)
            EXPECT_EQ(Raster::rasterForm(), fitForm(c.wanted, Raster::builtRasterForms()));
        else
            EXPECT_EQ(blitForm(), fitForm(c.wanted, blitForms()));
        return;
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    for (size_t i = 0; i < std::size(switchCases); ++i) {
        const SwitchCase& c = switchCases[i];
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv(c.variable, c.value, 1);
            setenv("HERON_FORM_SWITCH_CHILD", std::to_string(i).c_str(), 1);
            char filter[] = "--gtest_filter=FormSwitch.EnvironmentVariablesChooseTheStartingForms";
            char* arguments[] = {self, filter, nullptr};
            execv(self, arguments);
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.variable << "=" << c.value << ": the child run started elsewhere";
    }
}
#endif

TEST_F(BlitFormsTest, FormSwitchClampsToWhatTheProcessorRuns)
{
    setBlitForm(CpuForm::Plain);
    EXPECT_EQ(blitForm(), CpuForm::Plain);
    setBlitForm(CpuForm::Avx2);
    EXPECT_EQ(blitForm(), widestBlitForm());
    // No processor runs both the x86 and the WebAssembly forms.
    setBlitForm(CpuForm::Simd128);
    EXPECT_EQ(blitForm(), widestBlitForm());
    // The blit has no SSE2 form of its own: on x86 the request falls back to
    // the plain one; elsewhere it is a form of another processor, a request
    // for the widest.
    setBlitForm(CpuForm::Sse2);
    EXPECT_EQ(blitForm(), processorRuns(CpuForm::Sse2) ? CpuForm::Plain : widestBlitForm());
    setBlitForm(CpuForm(99));
    EXPECT_EQ(blitForm(), widestBlitForm());
#if defined(__wasm_simd128__)
    // A WebAssembly build with SIMD128 runs (and so tests) its vector form.
    EXPECT_EQ(widestBlitForm(), CpuForm::Simd128);
#endif
}

} // namespace
