// The span functions: the table, every member against a plain per-pixel
// reading of the rules on random data, and the exact cases of depth, colour
// key and texel wrapping.
#include "raster/raster_setup.h"
#include "raster/render_state.h"
#include "raster/span_fill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace Heron {
namespace Raster {
namespace {

// Goes through memcpy, so the address needs no alignment. v starts at zero, so a 2-byte read
// leaves the other two bytes 0; on a little-endian machine the bytes 34 12 give 0x1234.
uint32_t load(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    std::memcpy(&v, p, size_t(bytes));
    return v;
}
// Copies the first bytes of v, which on a little-endian machine are the low ones, so a 2-byte
// store drops the upper half and leaves the neighbouring pixel alone.
void store(uint8_t* p, uint32_t v, int bytes) { std::memcpy(p, &v, size_t(bytes)); }

// Calls the member's one function with the arguments of its kind.
void callSpan(const FillSpan& m, uint8_t* frame, uint32_t* depth, uint32_t n, uint32_t u, uint32_t v, uint32_t z)
{
    // The pointers are tried in turn and depthSolid is the unchecked remainder. This relies on
    // each table member having exactly one pointer set, which
    // TableHoldsEveryCombinationOnceUnderItsName checks.
    if (m.function.textured)
        m.function.textured(frame, n, u, v);
    else if (m.function.depthTextured)
        m.function.depthTextured(frame, depth, n, u, v, z);
    else if (m.function.solid)
        m.function.solid(frame, n);
    else
        m.function.depthSolid(frame, depth, n, z);
}

// The rules, pixel by pixel, with the member's features as run-time flags.
void referenceSpan(const FillSpan& m, uint8_t* frame, uint32_t* depth, uint32_t n, uint32_t u, uint32_t v, uint32_t z)
{
    // Reads the same global setup as the real functions, so rasterSetup must not change between a
    // reference call and the call it is compared with.
    const RasterSetup& s = rasterSetup;
    const int bytes = m.frame16 ? 2 : 4;
    const bool sphere = m.family == SpanFamily::SphereMap;
    const bool solid = m.family == SpanFamily::Solid;
    // Sphere maps take texels, palette and steps from the env, ds and dt fields, the other
    // families from the tex, du and dv fields. Solid picks up the latter too but never reads
    // texels through them.
    const uint8_t* texels = sphere ? s.envPixels : s.texPixels;
    const uint8_t* palette = sphere ? s.envPalette : s.texPalette;
    const uint32_t du = sphere ? s.ds16 : s.du16, dv = sphere ? s.dt16 : s.dv16;
    for (uint32_t i = 0; i < n; ++i) {
        // The upper half of z is ORed into the base, so base 0x7FF00000 with z = 5 << 16 gives
        // 0x7FF00005. The low 16 bits of the base must be 0 for the fragment's bits to come
        // through unmixed.
        const uint32_t d = (z >> 16) | s.depthBase;
        // The comparison is strict, so an equal depth is rejected. Members without depth
        // short-circuit here and never touch the depth array.
        if (!m.depth || d < depth[i]) {
            bool draw = true;
            uint32_t pixel = m.frame16 ? s.flat16 : s.flat32;
            if (!solid) {
                uint32_t offset;
                // vMask is applied before the shift, which clears the fraction and leaves the row
                // already multiplied by the width. With vShift 10, v = 2 << 16 gives 0x20000 >> 10
                // = 128, the start of row 2 in a texture 64 wide.
                if (m.family == SpanFamily::TexturePow2)
                    offset = ((s.uMask >> 16) & (u >> 16)) | ((s.vMask & v) >> s.vShift);
                else
                    offset = ((v >> 16) & 0xFF) * 256 + ((u >> 16) & 0xFF);
                // An indexed texel is one byte whatever the frame depth, while a direct texel has
                // the size of a frame pixel, so only the direct offset is scaled by bytes.
                const uint32_t raw = m.indexed ? texels[offset] : load(texels + size_t(offset) * bytes, bytes);
                // The key looks at the index, not at the colour behind it. For direct texels the
                // mask ignores the top byte of a 32-bit value and covers a 16-bit value
                // completely.
                draw = !m.colorKey || (m.indexed ? raw != 0 : (raw & 0xFFFFFF) != 0);
                pixel = m.indexed ? load(palette + size_t(raw) * bytes, bytes) : raw;
            }
            // A keyed texel leaves the depth entry as it was too, so something farther away can
            // still be drawn there later.
            if (draw) {
                store(frame + size_t(i) * bytes, pixel, bytes);
                if (m.depth)
                    depth[i] = d;
            }
        }
        // Coordinates advance for rejected and keyed pixels as well, otherwise the rest of the
        // span would shift. The sums wrap modulo 2^32, which makes a large unsigned step act as a
        // negative one.
        u += du;
        v += dv;
        if (!solid)
            z += s.dz16;
    }
}

class SpanFill : public ::testing::Test {
protected:
    // rasterSetup is global, so it is reset before and after each test; a field that a test does
    // not set has its default value instead of one left by another test.
    void SetUp() override { rasterSetup = RasterSetup(); }
    void TearDown() override { rasterSetup = RasterSetup(); }
};

TEST_F(SpanFill, TableHoldsEveryCombinationOnceUnderItsName)
{
    std::set<std::string> names;
    for (const FillSpan& m : fillSpans) {
        EXPECT_TRUE(names.insert(m.name()).second) << m.name();
        // Compares addresses, not contents: the lookup has to lead back to this very entry, so a
        // second entry with the same combination would fail for one of the two.
        EXPECT_EQ(findFillSpan(m.family, m.indexed, m.frame16, m.colorKey, m.depth), &m) << m.name();
        const int set = (m.function.textured != nullptr) + (m.function.depthTextured != nullptr) +
            (m.function.solid != nullptr) + (m.function.depthSolid != nullptr);
        EXPECT_EQ(set, 1) << m.name();
        const bool solid = m.family == SpanFamily::Solid;
        if (m.depth)
            EXPECT_TRUE(solid ? m.function.depthSolid != nullptr : m.function.depthTextured != nullptr) << m.name();
        else
            EXPECT_TRUE(solid ? m.function.solid != nullptr : m.function.textured != nullptr) << m.name();
    }
    // The lookup answers null for a combination that the table does not hold, here a sphere map
    // without depth, a sphere map with a colour key and a solid span with a colour key.
    EXPECT_EQ(findFillSpan(SpanFamily::SphereMap, true, false, false, false), nullptr);
    EXPECT_EQ(findFillSpan(SpanFamily::SphereMap, true, false, true, true), nullptr);
    EXPECT_EQ(findFillSpan(SpanFamily::Solid, false, false, true, true), nullptr);
}

TEST_F(SpanFill, EveryMemberMatchesThePlainRulesOnRandomData)
{
    // A fixed seed gives the same sequence on every run, so a failing trial can be repeated.
    std::mt19937 random(20261221);
    auto next = [&]() { return uint32_t(random()); };

    // Texel blocks large enough for either addressing; about one texel and
    // palette entry in eight is 0, so the key has something to skip.
    std::vector<uint8_t> texels(256 * 256 * 4), palette(256 * 4);
    for (auto* block : {&texels, &palette})
        for (uint8_t& b : *block)
            b = uint8_t(next() % 8 == 0 ? 0 : next());
    // Random bytes alone would make the low three bytes of a 32-bit texel all 0 only about once in
    // 500, too rarely to exercise the direct key, so one texel in eight is forced.
    for (size_t i = 0; i < texels.size(); i += 4)
        if (next() % 8 == 0)
            std::memset(&texels[i], 0, 3); // low 24 bits 0, top byte left: keyed

    for (const FillSpan& m : fillSpans) {
        for (int trial = 0; trial < 20; ++trial) {
            RasterSetup& s = rasterSetup;
            s.texPixels = s.envPixels = texels.data();
            s.texPalette = s.envPalette = palette.data();
            // With these masks the largest power-of-two offset is 31 * 64 + 63 = 2047, well inside
            // the block.
            s.uMask = 63u << 16; // 64 x 32 texels
            s.vMask = 31u << 16;
            s.vShift = 10;
            // The subtraction wraps, so the steps run from -2 to just under +2 texels per pixel in
            // 16.16 and spans walk in both directions.
            s.du16 = s.ds16 = next() % 0x40000 - 0x20000;
            s.dv16 = s.dt16 = next() % 0x40000 - 0x20000;
            s.dz16 = next() % 0x20000 - 0x10000;
            s.depthBase = 0x7FF00000;
            s.flat16 = next() & 0xFFFF;
            s.flat32 = next() & 0xFFFFFF;

            // n runs from 0 to 69 while the buffers hold 70 pixels, so at least one entry past the
            // span must stay unchanged.
            const uint32_t n = next() % 70;
            const int bytes = m.frame16 ? 2 : 4;
            std::vector<uint8_t> frame(70 * 4);
            std::vector<uint32_t> depth(70);
            for (uint8_t& b : frame)
                b = uint8_t(next());
            // The stored depths share their upper bits with depthBase, so the low 16 bits decide
            // and the test both passes and fails within a trial.
            for (uint32_t& d : depth)
                d = 0x7FF00000 | (next() & 0xFFFF);
            // The copies have to be taken before either call, so that both start from the same
            // background.
            std::vector<uint8_t> expectedFrame = frame;
            std::vector<uint32_t> expectedDepth = depth;
            const uint32_t u = next(), v = next(), z = next();

            referenceSpan(m, expectedFrame.data(), expectedDepth.data(), n, u, v, z);
            callSpan(m, frame.data(), depth.data(), n, u, v, z);
            // Whole buffers are compared, so a write beyond n pixels is caught as well as a wrong
            // pixel.
            ASSERT_EQ(frame, expectedFrame) << m.name() << " trial " << trial << " n " << n << " bytes " << bytes;
            ASSERT_EQ(depth, expectedDepth) << m.name() << " trial " << trial;
        }
    }
}

// One pixel of a 32-bit frame and its depth entry, for the exact cases.
struct OnePixel {
    // 0x11111111 marks a pixel that was not drawn. The arrays have four entries because one test
    // draws two pixels.
    uint32_t frame[4] = {0x11111111, 0x11111111, 0x11111111, 0x11111111};
    uint32_t depth[4] = {RenderState::DepthFar, RenderState::DepthFar, RenderState::DepthFar, RenderState::DepthFar};
    uint8_t* pixels() { return reinterpret_cast<uint8_t*>(frame); }
};

TEST_F(SpanFill, DepthPassesBelowTheStoredValueAndWritesBaseOrUpperBits)
{
    struct Case {
        uint32_t z;
        bool drawn;
        uint32_t stored;
    };
    // With the base at 0x7FFF0000, z = 0xFFFE0000 gives 0x7FFFFFFE, one below the fresh value, and
    // still passes. The next whole step is equal to it and fails the strict comparison.
    const Case cases[] = {
        {5u << 16, true, 0x7FFF0005},
        {0xFFFE0000u, true, 0x7FFFFFFE},
        {0xFFFF0000u, false, RenderState::DepthFar}, // (z >> 16) | base equals the fresh value
    };
    rasterSetup.depthBase = RenderState::DepthBaseStart;
    rasterSetup.flat32 = 0x123456;
    for (const Case& c : cases) {
        for (const FillSpan& m : fillSpans) {
            if (m.family != SpanFamily::Solid || !m.depth || m.frame16)
                continue;
            OnePixel p;
            m.function.depthSolid(p.pixels(), p.depth, 1, c.z);
            EXPECT_EQ(p.depth[0], c.stored) << std::hex << c.z;
            EXPECT_EQ(p.frame[0], c.drawn ? 0x123456u : 0x11111111u) << std::hex << c.z;
        }
    }
}

TEST_F(SpanFill, SecondFragmentAtTheSameDepthDoesNotOverwrite)
{
    std::vector<uint8_t> texels(256 * 256 * 4, 0);
    const uint32_t first = 0x00AA0000, second = 0x0000BB00;
    std::memcpy(&texels[0], &first, 4);
    std::memcpy(&texels[4], &second, 4);
    rasterSetup.texPixels = texels.data();
    rasterSetup.depthBase = RenderState::DepthBaseStart;
    const FillSpan* m = findFillSpan(SpanFamily::Texture256, false, false, false, true);
    OnePixel p;
    // Column 0 holds the first colour and column 1 the second, so u = 1 << 16 in the later calls
    // selects the second. The count is 1, so the steps have no effect.
    m->function.depthTextured(p.pixels(), p.depth, 1, 0, 0, 7u << 16);
    m->function.depthTextured(p.pixels(), p.depth, 1, 1u << 16, 0, 7u << 16);
    EXPECT_EQ(p.frame[0], first);
    EXPECT_EQ(p.depth[0], 0x7FFF0007u);
    // One unit nearer gives 0x7FFF0006, below the stored 0x7FFF0007, so this fragment replaces the
    // colour.
    m->function.depthTextured(p.pixels(), p.depth, 1, 1u << 16, 0, 6u << 16);
    EXPECT_EQ(p.frame[0], second);
}

TEST_F(SpanFill, ColourKeySkipsIndexZeroAndBlackDirectTexels)
{
    // Indexed: texel 0 is keyed whatever its palette entry; index 1 with a
    // black entry is drawn. Direct: low 24 bits 0 are keyed, any alpha.
    std::vector<uint8_t> indexed(256 * 256, 0), palette(256 * 4, 0xEE);
    indexed[1] = 1;
    // Clears bytes 4 to 7, which are palette entry 1; entry 0 stays 0xEEEEEEEE, so drawing the
    // keyed index by mistake would show.
    std::memset(&palette[4], 0, 4);
    std::vector<uint8_t> direct(256 * 256 * 4, 0);
    const uint32_t alphaOnly = 0xFF000000, nearlyBlack = 0x00000001;
    std::memcpy(&direct[0], &alphaOnly, 4);
    std::memcpy(&direct[4], &nearlyBlack, 4);
    rasterSetup.depthBase = RenderState::DepthBaseStart;
    // One texel per pixel, so the two-pixel span reads texel 0 and then texel 1. dz16 is left at
    // its default, and the expected depth of pixel 1 needs z to stay within the same whole unit.
    rasterSetup.du16 = 1u << 16;

    for (bool isIndexed : {true, false}) {
        rasterSetup.texPixels = isIndexed ? indexed.data() : direct.data();
        rasterSetup.texPalette = palette.data();
        const FillSpan* m = findFillSpan(SpanFamily::Texture256, isIndexed, false, true, true);
        OnePixel p;
        m->function.depthTextured(p.pixels(), p.depth, 2, 0, 0, 3u << 16);
        EXPECT_EQ(p.frame[0], 0x11111111u) << m->name();
        EXPECT_EQ(p.depth[0], RenderState::DepthFar) << m->name();
        EXPECT_EQ(p.frame[1], isIndexed ? 0u : nearlyBlack) << m->name();
        EXPECT_EQ(p.depth[1], 0x7FFF0003u) << m->name();

        // Without the key the same texels are drawn.
        const FillSpan* unkeyed = findFillSpan(SpanFamily::Texture256, isIndexed, false, false, false);
        OnePixel q;
        unkeyed->function.textured(q.pixels(), 1, 0, 0);
        EXPECT_EQ(q.frame[0], isIndexed ? 0xEEEEEEEEu : alphaOnly) << unkeyed->name();
    }
}

TEST_F(SpanFill, TexelCoordinatesWrapAtTheTextureSize)
{
    // Texel value = row * 256 + column, 16-bit direct texels on a 16-bit
    // frame; the same block serves the 64 x 32 masks (rows of 64 texels).
    std::vector<uint8_t> texels(256 * 256 * 2);
    // There are exactly 65536 texels, so each 16-bit value is unique and a pixel read back tells
    // which offset was fetched.
    for (uint32_t i = 0; i < 256 * 256; ++i) {
        const uint16_t value = uint16_t(i);
        std::memcpy(&texels[2 * i], &value, 2);
    }
    rasterSetup.texPixels = texels.data();
    rasterSetup.uMask = 63u << 16;
    rasterSetup.vMask = 31u << 16;
    rasterSetup.vShift = 10;

    struct Case {
        SpanFamily family;
        uint32_t u, v, du, dv;
        std::vector<uint16_t> texelsSeen;
    };
    // In the first case u starts at 0xFFFEFF00, column 254 with a large fraction, then becomes
    // 0xFFFFFF00, column 255, and then wraps to 0x0000FF00, column 0, without carrying into the
    // row.
    const Case cases[] = {
        // 255.99 steps on to column 0 of the same row.
        {SpanFamily::Texture256,
         0xFFFFFF00u - (1u << 16),
         3u << 16,
         1u << 16,
         0,
         {3 * 256 + 254, 3 * 256 + 255, 3 * 256 + 0}},
        // Rows wrap at 256 too, coordinates modulo 2^32.
        {SpanFamily::Texture256, 5u << 16, 0xFFFF0000u, 0, 1u << 16, {255 * 256 + 5, 0 * 256 + 5, 1 * 256 + 5}},
        // 64 columns: u = 63, 64, 65 read columns 63, 0, 1 of row 2 (offset row * 64).
        {SpanFamily::TexturePow2, 63u << 16, 2u << 16, 1u << 16, 0, {2 * 64 + 63, 2 * 64 + 0, 2 * 64 + 1}},
        // 32 rows: v = 31, 32, 33 read rows 31, 0, 1.
        {SpanFamily::TexturePow2, 7u << 16, 31u << 16, 0, 1u << 16, {31 * 64 + 7, 0 * 64 + 7, 1 * 64 + 7}},
    };
    for (const Case& c : cases) {
        rasterSetup.du16 = c.du;
        rasterSetup.dv16 = c.dv;
        const FillSpan* m = findFillSpan(c.family, false, true, false, false);
        uint16_t frame[3] = {};
        m->function.textured(reinterpret_cast<uint8_t*>(frame), 3, c.u, c.v);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(frame[i], c.texelsSeen[i]) << m->name() << " pixel " << i;
    }
}

TEST_F(SpanFill, SphereMapReadsTheEnvironmentTextureWithItsOwnSteps)
{
    std::vector<uint8_t> env(256 * 256), palette(256 * 2);
    // Each index is row + column, and the palette turns it into 0x1000 + index. The span starts at
    // column 10, row 20, index 30, and each pixel adds 2 columns and 1 row, so the colours rise by
    // 3.
    for (uint32_t i = 0; i < 256 * 256; ++i)
        env[i] = uint8_t(i / 256 + i % 256);
    for (uint32_t i = 0; i < 256; ++i) {
        const uint16_t entry = uint16_t(0x1000 + i);
        std::memcpy(&palette[2 * i], &entry, 2);
    }
    rasterSetup.envPixels = env.data();
    rasterSetup.envPalette = palette.data();
    rasterSetup.ds16 = 2u << 16;
    rasterSetup.dt16 = 1u << 16;
    rasterSetup.du16 = rasterSetup.dv16 = 0xDEAD; // the bound texture's steps play no part
    rasterSetup.depthBase = RenderState::DepthBaseStart;
    const FillSpan* m = findFillSpan(SpanFamily::SphereMap, true, true, false, true);
    uint16_t frame[3] = {};
    uint32_t depth[3] = {RenderState::DepthFar, RenderState::DepthFar, RenderState::DepthFar};
    m->function.depthTextured(reinterpret_cast<uint8_t*>(frame), depth, 3, 10u << 16, 20u << 16, 1u << 16);
    EXPECT_EQ(frame[0], 0x1000 + 30);
    EXPECT_EQ(frame[1], 0x1000 + 33);
    EXPECT_EQ(frame[2], 0x1000 + 36);
}

TEST_F(SpanFill, SolidDepthSpanKeepsOneDepthForTheRun)
{
    rasterSetup.depthBase = 0x7FFD0000;
    rasterSetup.flat16 = 0x7BEF;
    // If z were stepped, pixel 1 would store 0x7FFD0006 instead of 0x7FFD0005.
    rasterSetup.dz16 = 0x10000; // not stepped by solid spans
    const FillSpan* m = findFillSpan(SpanFamily::Solid, false, true, false, true);
    uint16_t frame[5] = {1, 1, 1, 1, 1};
    // Entry 2 is nearer than the span's 0x7FFD0005, so that pixel is skipped while the run goes
    // on. Entry 4 lies past the count of 4 and must keep its values.
    uint32_t depth[5] = {RenderState::DepthFar, RenderState::DepthFar, 0x7FFD0004, RenderState::DepthFar, 0};
    m->function.depthSolid(reinterpret_cast<uint8_t*>(frame), depth, 4, 5u << 16);
    const uint16_t expectedFrame[5] = {0x7BEF, 0x7BEF, 1, 0x7BEF, 1};
    const uint32_t expectedDepth[5] = {0x7FFD0005, 0x7FFD0005, 0x7FFD0004, 0x7FFD0005, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(frame[i], expectedFrame[i]) << i;
        EXPECT_EQ(depth[i], expectedDepth[i]) << i;
    }
}

TEST_F(SpanFill, CountZeroDrawsNothing)
{
    // A textured member that drew anyway would leave 0x77777777 in the frame, distinct from the
    // undrawn 0x11111111.
    std::vector<uint8_t> texels(256 * 256 * 4, 0x77), palette(256 * 4, 0x77);
    rasterSetup.texPixels = rasterSetup.envPixels = texels.data();
    rasterSetup.texPalette = rasterSetup.envPalette = palette.data();
    for (const FillSpan& m : fillSpans) {
        OnePixel p;
        callSpan(m, p.pixels(), p.depth, 0, 0, 0, 0);
        EXPECT_EQ(p.frame[0], 0x11111111u) << m.name();
        EXPECT_EQ(p.depth[0], RenderState::DepthFar) << m.name();
    }
}

} // namespace
} // namespace Raster
} // namespace Heron
