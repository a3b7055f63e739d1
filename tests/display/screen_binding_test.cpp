// The render state reached the way the intro reaches it: through the table of
// an opened Screen, on the headless console.
#include "display/screen.h"
#include "raster/render_state.h"

#include "platform/ptc/headless.h"
#include "platform/system/backend.h"
#include "platform/system/message_box.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Heron {
namespace {

// The render state is a global that outlives each Screen, so it is reset on both sides of a test.
// The switch to the headless console comes before anything is opened, and the real backend returns
// last.
class RasterScreenBinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::useHeadless();
        ptc::headless::reset();
        resetRenderState();
    }
    void TearDown() override
    {
        resetRenderState(); // the Screen is gone: forget its frame
        ptc::headless::reset();
        Platform::clearShownMessageBoxes();
        Platform::useReal();
    }
};

TEST_F(RasterScreenBinding, OpeningBindsTheStateToTheBackBuffer)
{
    struct Case {
        int formatCode;
        uint32_t bytesPerPixel;
        int textureCode; // what an RGB888 texture becomes
    };
    for (const Case& c : {Case {ARGB8888, 4, ARGB8888}, Case {RGB565, 2, RGB565}}) {
        // The second format must not pass on values that the first pass left in the global state.
        resetRenderState();
        Screen screen;
        screen.backBuffer.setName("raster binding");
        screen.open(ScreenMode(320, 200, ScreenMode::FlagWindowed, c.formatCode));

        const RenderState& s = renderState;
        EXPECT_EQ(s.screen, &screen);
        EXPECT_EQ(s.frame, &screen.backBuffer);
        EXPECT_EQ(s.framePixels, screen.backBuffer.pixels);
        EXPECT_EQ(s.frameBytesPerPixel, c.bytesPerPixel);
        // The pitch is in bytes: 320 x 4 = 1280 for ARGB8888 and 320 x 2 = 640 for RGB565.
        EXPECT_EQ(s.framePitch, 320 * c.bytesPerPixel);
        EXPECT_EQ(s.depthWidth, 320u);
        EXPECT_EQ(s.depthHeight, 200u);
        EXPECT_EQ(s.centerX, 160);
        // This is not the 200 rows of the mode but 320 x 3 / 4, the height of a 4:3 picture of
        // this width.
        EXPECT_EQ(s.projHeight, 240);

        RenderDriver& driver = screen.renderDriver;
        // Any value but 0 will do here, so that the check below proves genTexture wrote the id.
        uint32_t id = 99;
        driver.genTexture(&id);
        EXPECT_EQ(id, 0u);
        Bitmap texture(4, 4, RGB888);
        driver.texImage(id, &texture);
        EXPECT_EQ(texture.format.code, c.textureCode);

        const Color white(1, 1, 1);
        driver.setClearColor(&white);
        driver.clear(ClearColorBuffer | ClearDepthBuffer);
        const uint32_t expected = white.toPixel(screen.backBuffer.format);
        // Only two bytes are copied for RGB565, so the rest must already be zero for the
        // comparison. The pixel read is the last of the frame: in ARGB8888 it starts at 199 x 1280
        // + 319 x 4 = 255996, four bytes before the end at 256000.
        uint32_t pixel = 0;
        std::memcpy(&pixel, screen.backBuffer.pixels + 199 * s.framePitch + 319 * c.bytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(pixel, expected);
        EXPECT_EQ(s.depthBase, 0x7FFE0000u);
    }
}

} // namespace
} // namespace Heron
