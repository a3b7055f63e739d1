// The display on a web page: frames go to a 320 x 200 canvas through
// putImageData, and each presented frame yields to the browser once
// (Asyncify): until the next animation frame in normal play, at once in
// capture mode. Key presses come from the page's keyboard handler.
#include "platform/ptc/console_backend.h"

#include "platform/ptc/error.h"
#include "platform/system/performance_counter.h"
#include "platform/web/page.h"

#include <emscripten.h>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include <cstring>
#include <vector>

namespace ptc {

namespace {

// Resolves once the browser has had its turn (and shown the frame).
EM_ASYNC_JS(void, heronPresent, (const uint8_t* rgba, int width, int height),
            { await Module.heron.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });

EM_JS(int, heronOpen, (const char* title, int width, int height),
      { return Module.heron.open(UTF8ToString(title), width, height) ? 1 : 0; });

EM_JS(void, heronCaptured, (int frames, double timeMs), { Module.heron.captured(frames, timeMs); });

// The next queued key press: code | alt << 16 | shift << 17 | control << 18,
// or -1 when none is waiting.
EM_JS(int, heronNextKey, (), { return Module.heron.nextKey(); });
EM_ASYNC_JS(int, heronWaitKey, (), { return await Module.heron.waitKey(); });

constexpr int EscapeKey = 27;

KeyPress unpack(int packed)
{
    KeyPress press;
    press.code = packed & 0xFFFF;
    press.alt = (packed >> 16) & 1;
    press.shift = (packed >> 17) & 1;
    press.control = (packed >> 18) & 1;
    return press;
}

class WebConsole final : public ConsoleBackend {
public:
    void open(const std::string& title, int width, int height, const Format& format, bool windowed) override
    {
        if (!heronOpen(title.c_str(), width, height))
            throw DynamicError("the page has no canvas to draw on");
        rgba.assign(size_t(width) * size_t(height) * 4, 0);
    }

    void present(const FrameView& frame) override
    {
        toRgba(frame);
        heronPresent(rgba.data(), frame.width, frame.height);
        const int fps = Heron::Platform::Web::captureFps();
        if (fps == 0) {
            Heron::Platform::Web::followAudioClock();
            return;
        }
        // As the native capture: the frame just shown was drawn at
        // frames x 1000 / fps ms; Escape ends the run once the next frame
        // would reach the end.
        ++frames;
        heronCaptured(frames, double(frames - 1) * 1000.0 / fps);
        Heron::Platform::advanceVirtualCounter(Heron::Platform::Web::CaptureTicksPerFrame);
        const int64_t until = Heron::Platform::Web::captureUntilMs();
        if (until > 0 && int64_t(frames) * 1000 >= until * fps)
            pending.push_back(KeyPress {EscapeKey});
    }

    void poll(std::deque<KeyPress>& keys) override
    {
        keys.insert(keys.end(), pending.begin(), pending.end());
        pending.clear();
        for (int packed = heronNextKey(); packed >= 0; packed = heronNextKey())
            keys.push_back(unpack(packed));
    }

    void waitForKey(std::deque<KeyPress>& keys) override
    {
        poll(keys);
        if (keys.empty())
            keys.push_back(unpack(heronWaitKey()));
    }

    void* window() override { return this; }

private:
    // 0xAARRGGBB little-endian (b, g, r, a bytes) to the canvas's r, g, b, a;
    // other formats through their masks. The canvas is opaque.
    void toRgba(const FrameView& frame)
    {
        const Format& f = frame.format;
        const bool argb = f.direct() && f.bits() == 32 && f.r() == 0xFF0000 && f.g() == 0xFF00 && f.b() == 0xFF;
        uint8_t* out = rgba.data();
        for (int y = 0; y < frame.height; ++y) {
            const uint8_t* row = frame.pixels + size_t(y) * size_t(frame.pitch);
            int x = 0;
#if defined(__wasm_simd128__)
            if (argb) {
                const v128_t opaque = wasm_i32x4_splat(int32_t(0xFF000000u));
                for (; x + 4 <= frame.width; x += 4, out += 16) {
                    const v128_t v = wasm_v128_load(row + 4 * x);
                    const v128_t swapped =
                        wasm_i8x16_shuffle(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
                    wasm_v128_store(out, wasm_v128_or(swapped, opaque));
                }
            }
#endif
            for (; x < frame.width; ++x, out += 4) {
                if (argb) {
                    out[0] = row[4 * x + 2];
                    out[1] = row[4 * x + 1];
                    out[2] = row[4 * x];
                } else {
                    const uint32_t color = frameColor(frame, x, y);
                    out[0] = uint8_t(color >> 16);
                    out[1] = uint8_t(color >> 8);
                    out[2] = uint8_t(color);
                }
                out[3] = 255;
            }
        }
    }

    std::vector<uint8_t> rgba;
    std::deque<KeyPress> pending;
    int frames = 0;
};

} // namespace

std::unique_ptr<ConsoleBackend> makeWebConsole() { return std::make_unique<WebConsole>(); }

} // namespace ptc
