// The sound library's operations in the browser: the module plays in the
// page's AudioWorklet (libopenmpt inside chiptune3, web/player.js), and
// while it plays the timer's counter is its position as heard. The
// device numbers keep their meaning: -1 the page's audio output, -2 a silent
// output (also what capture mode gives every device, as it plays no sound).
// Files are read from the virtual file system the page filled with the demo.
#include "platform/sound/sound_library.h"
#include "platform/sound/module_file.h"
#include "platform/sound/sound.h"

#include "platform/system/performance_counter.h"
#include "platform/web/page.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

EM_JS(int, heronAudioAvailable, (), { return Module.heron.audioAvailable() ? 1 : 0; });
EM_JS(void, heronAudioResume, (), { Module.heron.audioResume(); });
EM_JS(void, heronAudioSuspend, (), { Module.heron.audioSuspend(); });
// Starts the module and resolves once its first samples are audible (the
// output latency included): 1, or 0 when the player refused the data or
// did not start within two seconds.
EM_ASYNC_JS(int, heronAudioPlay, (const uint8_t* bytes, uint32_t size, int loop, int order, int row),
            { return await Module.heron.audioPlay(HEAPU8.slice(bytes, bytes + size), loop != 0, order, row) ? 1 : 0; });
EM_JS(void, heronAudioPause, (), { Module.heron.audioPause(); });
EM_JS(void, heronAudioUnpause, (), { Module.heron.audioUnpause(); });
EM_JS(void, heronAudioStop, (), { Module.heron.audioStop(); });
// Microseconds into the playing module as the listener hears it, -1 while
// none plays.
EM_JS(double, heronAudioClock, (), { return Module.heron.audioClock(); });

constexpr uint32_t Version = 0x80000;
constexpr int DefaultDevice = -1;
constexpr int SilentDevice = -2;
constexpr uint32_t MinRate = 8000;
constexpr uint32_t MaxRate = 192000;
constexpr int PlayLoop = 4;
constexpr int64_t AudioClockTicksPerSecond = 1000000;

struct Module {
    std::vector<uint8_t> bytes;
    bool playing = false;
    bool paused = false; // stopped by BASS_ChannelStop: the player keeps its position
};

struct Library {
    bool initialised = false;
    bool silent = false;
    bool started = false;
    uint32_t nextHandle = 1;
    // The page has one player: the module it plays, 0 for none.
    uint32_t audible = 0;
    std::map<uint32_t, Module> modules;
    std::string loadFailure; // why the last load gave no handle
    bool clockFollowsAudio = false; // the performance counter is the music's position
};

Library library;

void silenceAudible()
{
    if (library.audible != 0) {
        heronAudioStop();
        library.audible = 0;
    }
    if (library.clockFollowsAudio) {
        library.clockFollowsAudio = false;
        Heron::Platform::useSteadyCounter();
    }
}

// From the start of a play on, the counter the timer reads is the music's
// position as heard (the page's clock), so the picture keeps to what is
// heard: after a stall of the output (a frozen or hidden tab) the clock has
// waited with the music. The play starts at the module's start: the counter
// starts at 0, whatever the page's clock adds for the frame still to be seen.
void followAudio(bool starting)
{
    const double micros = heronAudioClock();
    if (micros < 0)
        return;
    if (starting) {
        library.clockFollowsAudio = true;
        Heron::Platform::useVirtualCounter(AudioClockTicksPerSecond, 0);
    } else {
        Heron::Platform::setVirtualCounter(int64_t(micros));
    }
}

} // namespace

uint32_t BASS_GetVersion() { return Version; }

int BASS_Init(int device, uint32_t rate, uint32_t flags, void* window)
{
    if (library.initialised || rate < MinRate || rate > MaxRate)
        return 0;
    const bool capture = Heron::Platform::Web::captureFps() > 0;
    if (device == SilentDevice || (capture && device >= DefaultDevice))
        library.silent = true;
    else if (device == DefaultDevice && heronAudioAvailable())
        library.silent = false;
    else
        return 0; // the page has one output, and only with its audio context
    library.initialised = true;
    library.started = false;
    return 1;
}

int BASS_Start()
{
    if (!library.initialised)
        return 0;
    if (!library.silent)
        heronAudioResume();
    library.started = true;
    return 1;
}

uint32_t BASS_MusicLoad(int fromMemory, const void* file, uint32_t offset, uint32_t length, uint32_t flags)
{
    const std::string source = fromMemory || !file ? std::string("the module") : static_cast<const char*>(file);
    library.loadFailure.clear();
    auto refuse = [&](const std::string& why) {
        library.loadFailure = source + ": " + why;
        return 0u;
    };
    if (!library.initialised)
        return refuse("the sound system is not initialised");
    if (!file)
        return refuse("no file given");
    Module module;
    if (fromMemory) {
        if (length == 0)
            return refuse("empty");
        if (length > Heron::Platform::Sound::MaxModuleBytes)
            return refuse("too large");
        const uint8_t* data = static_cast<const uint8_t*>(file) + offset;
        module.bytes.assign(data, data + length);
    } else {
        const std::string problem =
            Heron::Platform::Sound::readModuleFile(static_cast<const char*>(file), offset, length, module.bytes);
        if (!problem.empty())
            return refuse(problem);
    }
    const uint32_t handle = library.nextHandle++;
    if (library.nextHandle == 0)
        library.nextHandle = 1;
    library.modules[handle] = std::move(module);
    return handle;
}

int BASS_MusicPlayEx(uint32_t handle, uint32_t position, int flags, int reset)
{
    auto found = library.modules.find(handle);
    if (found == library.modules.end())
        return 0;
    Module& module = found->second;
    if (library.silent) {
        module.playing = true;
        return 1;
    }
    if (!reset && module.paused && library.audible == handle) {
        heronAudioUnpause();
        module.paused = false;
        module.playing = true;
        return 1;
    }
    silenceAudible();
    const int order = int(position & 0xFFFF), row = int(position >> 16);
    if (!heronAudioPlay(module.bytes.data(), uint32_t(module.bytes.size()), (flags & PlayLoop) != 0, order, row))
        return 0;
    library.audible = handle;
    module.playing = true;
    module.paused = false;
    followAudio(true);
    return 1;
}

int BASS_ChannelStop(uint32_t handle)
{
    auto found = library.modules.find(handle);
    if (found == library.modules.end())
        return 0;
    if (library.audible == handle && found->second.playing)
        heronAudioPause();
    found->second.playing = false;
    found->second.paused = true;
    return 1;
}

int BASS_MusicFree(uint32_t handle)
{
    auto found = library.modules.find(handle);
    if (found == library.modules.end())
        return 0;
    if (library.audible == handle)
        silenceAudible();
    library.modules.erase(found);
    return 1;
}

int BASS_Stop()
{
    if (!library.initialised)
        return 0;
    if (!library.silent)
        heronAudioSuspend();
    library.started = false;
    return 1;
}

int BASS_Free()
{
    if (!library.initialised)
        return 0;
    silenceAudible();
    library.modules.clear();
    library.initialised = false;
    library.started = false;
    library.silent = false;
    return 1;
}

void Heron::Platform::Web::followAudioClock()
{
    if (library.clockFollowsAudio)
        followAudio(false);
}

// The browser's player checks the module only when it plays it, so a load
// fails for the file alone.
std::string Heron::Platform::Sound::lastLoadFailure() { return library.loadFailure; }
