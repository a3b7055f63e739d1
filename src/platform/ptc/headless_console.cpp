#include "platform/ptc/headless.h"

#include "platform/ptc/console.h"
#include "platform/ptc/console_backend.h"
#include "platform/ptc/error.h"

#include <cstring>

namespace ptc {

namespace {

struct ScriptedKey {
    int afterFrames;
    KeyPress press;
};

struct HeadlessState {
    std::function<void(const headless::Frame&)> sink;
    std::vector<headless::Frame> frames;
    std::vector<headless::Opening> openings;
    std::deque<ScriptedKey> script;
    int presented = 0;
    int keptLimit = headless::DefaultKeptFrames;
};

HeadlessState state;
headless::Frame presenting; // the frame being presented, refilled each time

// Everything of a presented frame but its pixels.
void describe(headless::Frame& frame, const FrameView& view)
{
    frame.width = view.width;
    frame.height = view.height;
    frame.pitch = view.pitch;
    frame.format = view.format;
    std::memcpy(frame.palette.data(), view.palette, sizeof frame.palette);
}

class HeadlessConsole final : public ConsoleBackend {
public:
    void open(const std::string& title, int width, int height, const Format& format, bool windowed) override
    {
        state.openings.push_back({title, width, height, format, windowed});
    }

    void present(const FrameView& view) override
    {
        // With a sink the one frame record is refilled in place: the pixel
        // block keeps its size from frame to frame and nothing is allocated.
        headless::Frame& frame = presenting;
        describe(frame, view);
        frame.pixels.assign(view.pixels, view.pixels + size_t(view.pitch) * size_t(view.height));
        ++state.presented;
        if (state.sink)
            state.sink(frame);
        else if (state.keptLimit > 0) {
            if (int(state.frames.size()) >= state.keptLimit)
                state.frames.erase(state.frames.begin(),
                                   state.frames.begin() + (int(state.frames.size()) - state.keptLimit + 1));
            state.frames.push_back(std::move(frame));
            frame = headless::Frame {};
        }
    }

    // A sink reads the frame within its call, so the record borrows the
    // console's block for the call instead of a copy of it.
    void presentOwned(std::vector<uint8_t>& pixels, const FrameView& view) override
    {
        if (!state.sink || pixels.data() != view.pixels || pixels.size() != size_t(view.pitch) * size_t(view.height)) {
            present(view);
            return;
        }
        headless::Frame& frame = presenting;
        describe(frame, view);
        ++state.presented;
        struct Lend {
            std::vector<uint8_t>& owner;
            std::vector<uint8_t>& borrower;
            Lend(std::vector<uint8_t>& o, std::vector<uint8_t>& b) : owner(o), borrower(b) { borrower.swap(owner); }
            ~Lend() { borrower.swap(owner); }
        } lend(pixels, frame.pixels);
        state.sink(frame);
    }

    void poll(std::deque<KeyPress>& keys) override
    {
        while (!state.script.empty() && state.script.front().afterFrames <= state.presented) {
            keys.push_back(state.script.front().press);
            state.script.pop_front();
        }
    }

    // Nothing presents frames while a read waits, so a key scripted for a
    // later frame would never come: fail instead of hanging.
    void waitForKey(std::deque<KeyPress>& keys) override
    {
        poll(keys);
        if (keys.empty())
            throw DynamicError("console read: no key press is waiting on the headless console");
    }

    void* window() override { return this; }
};

} // namespace

std::unique_ptr<ConsoleBackend> makeHeadlessConsole() { return std::make_unique<HeadlessConsole>(); }

namespace headless {

uint32_t Frame::color(int x, int y) const
{
    return frameColor({pixels.data(), width, height, pitch, format, palette.data()}, x, y);
}

void reset()
{
    state = HeadlessState {};
    Console::acceptAllFormats();
}

void setFrameSink(std::function<void(const Frame&)> sink) { state.sink = std::move(sink); }
const std::vector<Frame>& frames() { return state.frames; }
void setKeptFrameLimit(int frames) { state.keptLimit = frames < 0 ? 0 : frames; }
int keptFrameLimit() { return state.keptLimit; }
int presentedFrames() { return state.presented; }
const std::vector<Opening>& openings() { return state.openings; }

void pressKey(int afterFrames, int code, bool alt, bool shift, bool control)
{
    state.script.push_back({afterFrames, {code, alt, shift, control}});
}

void refuseFormat(const Format& format) { Console::refuseFormat(format); }

} // namespace headless

} // namespace ptc
