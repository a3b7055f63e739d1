#include "intro/music.h"

#include "foundation/exception.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_library.h"

#include <cstdio>

namespace Heron {

namespace {

constexpr uint32_t ExpectedVersion = 0x80000;
constexpr int DefaultDevice = -1;
constexpr int SilentDevice = -2; // plays in silence: the intro runs without sound
constexpr uint32_t OutputRate = 44100;
constexpr uint32_t LoadRamp = 1; // soft volume changes
constexpr int PlayLoop = 4; // start over at the module's end
constexpr int PlayReset = 1; // from the start, fresh channels

[[noreturn]] void fail(const char* detail)
{
    throw Exception(Exception::Category::None, Exception::Code::None, detail);
}

} // namespace

SoundSystem::SoundSystem()
{
    if (BASS_GetVersion() != ExpectedVersion)
        fail("BASS version 0.8 was not loaded: Incorrect BASS.DLL");
}

SoundSystem::~SoundSystem()
{
    BASS_Stop();
    BASS_Free();
}

Music::~Music()
{
    if (handle != 0) {
        BASS_ChannelStop(handle);
        BASS_MusicFree(handle);
    }
}

void Music::start(void* window)
{
    if (!BASS_Init(DefaultDevice, OutputRate, 0, window)) {
        if (!BASS_Init(SilentDevice, OutputRate, 0, window))
            fail("Can't initialize digital sound system");
        // The one line a normal run may print: the viewer hears nothing.
        std::fputs("no audio device: playing without sound\n", stderr);
    }
    BASS_Start();
    handle = BASS_MusicLoad(0, "mod_song.it", 0, 0, LoadRamp);
    if (handle == 0) {
        // The box keeps its one sentence; the reason goes to stderr.
        std::fprintf(stderr, "Can't load music: %s\n", Platform::Sound::lastLoadFailure().c_str());
        std::fflush(stderr);
        fail("Can't load music");
    }
    if (!BASS_MusicPlayEx(handle, 0, PlayLoop, PlayReset))
        fail("Can't play music");
}

} // namespace Heron
