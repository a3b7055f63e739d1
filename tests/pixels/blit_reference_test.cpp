// Bitmap::blit against a model written straight from the fixed-point rules
// (rectangles, steps, anchor, clip, first sample, half-up edges, the one
// dropped column and row), on random windows whose every write falls inside
// the destination's clip rectangle and every read inside the source. For
// those the blit must draw exactly what the model draws and leave the same
// working state behind.
#include "pixels/bitmap.h"
#include "pixels/blit_spans.h"
#include "pixels/tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Heron;

namespace {

struct Model {
    FixedRect srcRect {}, dstRect {}, srcWork {}, dstWork {};
    uint32_t stepX = 0, stepY = 0;
    bool visible = false; // the clip left something to draw
    bool grown = false; // the destination's dirty area was grown
    int32_t dx = 0, dy = 0, dw = 0, dh = 0;
    uint32_t sx0 = 0, sy = 0;
};

int32_t trunc32(double v) { return int32_t(v); }

FixedRect modelRect(const IntRect& v, const FloatRect& window)
{
    return FixedRect {trunc32((v.x + v.w * double(window.x)) * 65536.0),
                      trunc32((v.y + v.h * double(window.y)) * 65536.0), trunc32(v.w * double(window.w) * 65536.0),
                      trunc32(v.h * double(window.h) * 65536.0)};
}

// The set-up as the rules state it, in 32-bit integer arithmetic.
Model modelSetUp(const Bitmap& source, const Bitmap& destination)
{
    Model m;
    m.srcRect = modelRect(source.viewport, source.srcWindow);
    m.dstRect = modelRect(destination.viewport, source.dstWindow);
    m.stepX = uint32_t(int64_t(double(m.srcRect.w) / double(m.dstRect.w) * 65536.0));
    m.stepY = uint32_t(int64_t(double(m.srcRect.h) / double(m.dstRect.h) * 65536.0));
    m.srcWork = m.srcRect;
    m.dstWork = m.dstRect;
    m.dstWork.x -= trunc32(m.dstWork.w * double(source.anchorX));
    m.dstWork.y -= trunc32(m.dstWork.h * double(source.anchorY));

    if (source.clipping) {
        const int32_t X0 = destination.clipRect.x0 << 16, X1 = destination.clipRect.x1 << 16;
        const int32_t Y0 = destination.clipRect.y0 << 16, Y1 = destination.clipRect.y1 << 16;
        FixedRect& d = m.dstWork;
        if (d.x < X0) {
            if (d.x + d.w <= X0)
                return m;
            m.srcWork.x += trunc32(double(X0 - d.x) / 65536.0 * m.stepX);
            d.w -= X0 - d.x;
            d.x = X0;
        }
        if (d.y < Y0) {
            if (d.y + d.h <= Y0)
                return m;
            m.srcWork.y += trunc32(double(Y0 - d.y) / 65536.0 * m.stepY);
            d.h -= Y0 - d.y;
            d.y = Y0;
        }
        if (d.x > X1 || d.y > Y1)
            return m;
        if (d.x + d.w > X1)
            d.w = X1 - d.x;
        if (d.y + d.h > Y1)
            d.h = Y1 - d.y;
    }
    m.visible = true;
    m.sx0 = uint32_t(m.srcWork.x) + (m.stepX >= 0x10000 ? 0x8000 : m.stepX / 2);
    m.sy = uint32_t(m.srcWork.y) + (m.stepY >= 0x10000 ? 0x8000 : m.stepY / 2);
    m.dx = (m.dstWork.x + 0x8000) >> 16;
    m.dy = (m.dstWork.y + 0x8000) >> 16;
    m.dw = (m.dstWork.w + 0x8000) >> 16;
    m.dh = (m.dstWork.h + 0x8000) >> 16;
    if (m.dw == 0)
        return m;
    if (((uint32_t(m.dw) - 1) * m.stepX + m.sx0) >> 16 >= source.width)
        --m.dw;
    if (m.dh == 0)
        return m;
    if (((uint32_t(m.dh) - 1) * m.stepY + m.sy) >> 16 >= source.height)
        --m.dh;
    m.grown = true;
    return m;
}

// Whether every pixel the rules write lies inside the destination's clip
// rectangle and every sample inside the source: only then do the rules and
// the guarded blit agree by design.
bool staysInside(const Model& m, const Bitmap& source, const Bitmap& destination)
{
    if (m.dw <= 0 || m.dh <= 0)
        return true;
    const ClipRect& c = destination.clipRect;
    if (m.dx < c.x0 || m.dy < c.y0 || m.dx + m.dw > c.x1 || m.dy + m.dh > c.y1)
        return false;
    const uint64_t lastX = (uint64_t(m.sx0) + uint64_t(m.dw - 1) * m.stepX) >> 16;
    const uint64_t lastY = (uint64_t(m.sy) + uint64_t(m.dh - 1) * m.stepY) >> 16;
    return int32_t(m.srcWork.x) >= 0 && int32_t(m.srcWork.y) >= 0 && lastX < source.width && lastY < source.height;
}

void modelDraw(const Model& m, const Bitmap& source, Bitmap& destination)
{
    if (!m.visible || m.dw <= 0 || m.dh <= 0)
        return;
    uint32_t sy = m.sy;
    for (int32_t row = 0; row < m.dh; ++row, sy += m.stepY) {
        uint32_t sx = m.sx0;
        for (int32_t k = 0; k < m.dw; ++k, sx += m.stepX)
            std::memcpy(destination.pixels + size_t(m.dy + row) * destination.pitch + size_t(m.dx + k) * 4,
                        source.pixels + size_t(sy >> 16) * source.pitch + size_t(sx >> 16) * 4, 4);
    }
}

bool sameRect(const FixedRect& a, const FixedRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

TEST(BlitReference, RandomWindowsInsideTheBitmapsFollowTheFixedPointRules)
{
    initTables();
    const CpuForm saved = blitForm();
    const std::vector<CpuForm> forms = formsRun(blitForms());
    std::mt19937 random(1234567);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Windows on simple fractions and on arbitrary ones: the first put the
    // half-pixel roundings on their edges.
    auto fraction = [&](float low, float high) {
        if (random() % 2)
            return low + (high - low) * float(random() % 9) / 8.0f;
        return low + (high - low) * unit(random);
    };
    int compared = 0;
    for (int round = 0; round < 4000; ++round) {
        Bitmap source(1 + random() % 48, 1 + random() % 48, ARGB8888);
        Bitmap destination(1 + random() % 48, 1 + random() % 48, ARGB8888);
        Bitmap expected(destination.width, destination.height, ARGB8888);
        for (uint32_t i = 0; i < source.size; ++i)
            source.pixels[i] = uint8_t(random());
        for (uint32_t i = 0; i < destination.size; ++i)
            destination.pixels[i] = expected.pixels[i] = uint8_t(random());
        if (random() % 3 == 0) {
            // A clip rectangle inside the bitmap, as the render driver may set.
            ClipRect& c = destination.clipRect;
            c.x0 = int32_t(random() % destination.width);
            c.x1 = c.x0 + 1 + int32_t(random() % (destination.width - uint32_t(c.x0)));
            c.y0 = int32_t(random() % destination.height);
            c.y1 = c.y0 + 1 + int32_t(random() % (destination.height - uint32_t(c.y0)));
            expected.clipRect = c;
        }
        const float sx = fraction(0, 0.75f), sy = fraction(0, 0.75f);
        source.srcWindow = {sx, sy, fraction(0.1f, 1 - sx), fraction(0.1f, 1 - sy)};
        source.dstWindow = {fraction(-0.5f, 1.2f), fraction(-0.5f, 1.2f), fraction(0.05f, 1.5f), fraction(0.05f, 1.5f)};
        source.anchorX = random() % 2 ? fraction(0, 1) : 0;
        source.anchorY = random() % 2 ? fraction(0, 1) : 0;
        source.clipping = random() % 4 != 0;

        const Model m = modelSetUp(source, destination);
        if (!staysInside(m, source, destination))
            continue;
        modelDraw(m, source, expected);
        setBlitForm(forms[random() % forms.size()]);
        source.blit(destination);
        ++compared;

        const std::string where = "round " + std::to_string(round) + " on " + cpuFormName(blitForm());
        EXPECT_TRUE(sameRect(source.srcRect, m.srcRect)) << where;
        EXPECT_TRUE(sameRect(source.dstRect, m.dstRect)) << where;
        EXPECT_EQ(source.stepX, m.stepX) << where;
        EXPECT_EQ(source.stepY, m.stepY) << where;
        EXPECT_TRUE(sameRect(source.srcWork, m.srcWork)) << where;
        EXPECT_TRUE(sameRect(source.dstWork, m.dstWork)) << where;
        // The dirty area starts empty, so one growth sets it to the span.
        const DirtyRect grown = m.grown ? DirtyRect {uint32_t(m.dx), uint32_t(m.dy), uint32_t(m.dw), uint32_t(m.dh)}
                                        : DirtyRect {0, 0, 0, 0};
        EXPECT_EQ(destination.dirtyRect.x, grown.x) << where;
        EXPECT_EQ(destination.dirtyRect.y, grown.y) << where;
        EXPECT_EQ(destination.dirtyRect.w, grown.w) << where;
        EXPECT_EQ(destination.dirtyRect.h, grown.h) << where;
        ASSERT_EQ(0, std::memcmp(destination.pixels, expected.pixels, destination.size)) << where;
    }
    setBlitForm(saved);
    EXPECT_GT(compared, 1000) << "too few windows stayed inside to be compared";
}

} // namespace
