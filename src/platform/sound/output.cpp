#include "platform/sound/output.h"

#include "platform/system/dynamic_library.h"

#include <SDL.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

namespace Heron::Platform::Sound {

namespace {

// On a machine without a sound card SDL's ALSA driver still initialises, and
// opening its default device fails; on the way ALSA prints a dozen lines
// about missing cards to stderr. The intro then falls back to the silent
// output, so those lines are noise on the viewer's terminal. ALSA lets a
// program install its own error handler; we install one that drops the
// messages while our SDL device exists and put the default back afterwards.
// libasound is looked up at run time (SDL loads it the same way), so nothing
// here depends on ALSA being installed; without it this does nothing.

// ALSA's handler: file, line, function, error number, printf format.
using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
void ignoreAlsa(const char*, int, const char*, int, const char*, ...) { }

class QuietAlsa : public ScopedMessageHandler<AlsaHandler, int> {
public:
    // A null handler puts ALSA's default back.
    QuietAlsa() : ScopedMessageHandler("libasound.so.2", "snd_lib_error_set_handler", &ignoreAlsa, nullptr) { }
};

// SDL's "disk" driver writes what it plays to the file SDL_DISKAUDIOFILE
// names, or else to "sdlaudio.raw" in the current folder, the demo's own.
// Without a file named it counts as no device, and nothing is written.
bool diskDriverWithoutFile()
{
    const char* driver = SDL_GetCurrentAudioDriver();
    const char* file = std::getenv("SDL_DISKAUDIOFILE");
    return driver && SDL_strcasecmp(driver, "disk") == 0 && !(file && *file);
}

class DeviceOutput final : public Output {
public:
    DeviceOutput(Mixer& target) : mixer(target) { }

    bool open(int device, uint32_t rate)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        audioInitialised = true;
        if (diskDriverWithoutFile())
            return false;
        const char* name = nullptr; // SDL's default output
        if (device >= 0) {
            name = SDL_GetAudioDeviceName(device, 0);
            if (!name)
                return false;
        }
        SDL_AudioSpec wanted {};
        wanted.freq = int(rate);
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 2;
        wanted.samples = uint16_t(OutputBufferFrames);
        wanted.callback = &DeviceOutput::fill;
        wanted.userdata = this;
        SDL_AudioSpec obtained {};
        // No changes allowed: SDL converts to whatever the hardware takes, so
        // the mixer always runs at `rate` with buffers of OutputBufferFrames.
        id = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, 0);
        return id != 0;
    }

    ~DeviceOutput() override
    {
        if (id != 0)
            SDL_CloseAudioDevice(id); // waits for the callback to return
        if (audioInitialised)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void start() override { SDL_PauseAudioDevice(id, 0); }
    void stop() override { SDL_PauseAudioDevice(id, 1); }

private:
    static void SDLCALL fill(void* user, Uint8* stream, int bytes)
    {
        auto* self = static_cast<DeviceOutput*>(user);
        self->mixer.mix(reinterpret_cast<int16_t*>(stream), size_t(bytes) / 4);
    }

    QuietAlsa quiet;
    Mixer& mixer;
    SDL_AudioDeviceID id = 0;
    bool audioInitialised = false;
};

// Asks for one buffer every OutputBufferFrames / rate seconds, as a device
// would, so the modules advance in real time with nobody listening.
class SilentOutput final : public Output {
public:
    SilentOutput(uint32_t rate, Mixer& target) : mixer(target), frameRate(rate)
    {
        thread = std::thread([this] { run(); });
    }

    ~SilentOutput() override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            quitting = true;
        }
        wake.notify_all();
        thread.join();
    }

    void start() override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            running = true;
        }
        wake.notify_all();
    }

    void stop() override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            running = false;
        }
        wake.notify_all();
    }

private:
    using Clock = std::chrono::steady_clock;

    void run()
    {
        std::unique_lock<std::mutex> hold(lock);
        Clock::time_point began = Clock::now();
        uint64_t framesSinceStart = 0;
        while (!quitting) {
            if (!running) {
                wake.wait(hold, [this] { return running || quitting; });
                began = Clock::now();
                framesSinceStart = 0;
                continue;
            }
            hold.unlock();
            mixer.mix(buffer.data(), OutputBufferFrames);
            hold.lock();
            // Deadlines from the frame count, so rounding never accumulates.
            framesSinceStart += OutputBufferFrames;
            const auto due = began + std::chrono::nanoseconds(framesSinceStart * 1000000000ull / frameRate);
            wake.wait_until(hold, due, [this] { return quitting || !running; });
        }
    }

    Mixer& mixer;
    const uint32_t frameRate;
    std::array<int16_t, 2 * OutputBufferFrames> buffer {};
    std::mutex lock;
    std::condition_variable wake;
    bool running = false;
    bool quitting = false;
    std::thread thread; // last: starts once everything above exists
};

} // namespace

std::unique_ptr<Output> openDeviceOutput(int device, uint32_t rate, Mixer& mixer)
{
    auto output = std::make_unique<DeviceOutput>(mixer);
    if (!output->open(device, rate))
        return nullptr;
    return output;
}

std::unique_ptr<Output> openSilentOutput(uint32_t rate, Mixer& mixer)
{
    // A device that cannot be had is reported as such (no output), never as
    // an error of another kind: the system may refuse a thread or memory.
    try {
        return std::make_unique<SilentOutput>(rate, mixer);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace Heron::Platform::Sound
