// The two guards around the sound library, locals of the intro's run() in
// this order: the SoundSystem (the library itself: checked on construction,
// stopped and freed on destruction) and the Music (the module: stopped and
// freed on destruction once loaded). Being destroyed in reverse order, the
// music is always released before the library, on a normal end as well as
// during the unwinding after a failure.
#pragma once

#include <cstdint>

namespace Heron {

class SoundSystem {
public:
    // Checks that the library is version 0.8 (0x80000) and throws otherwise.
    // A failed check leaves no guard behind, so nothing is stopped or freed.
    SoundSystem();
    // BASS_Stop, then BASS_Free: harmless when BASS_Init never succeeded.
    ~SoundSystem();

    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;
};

class Music {
public:
    Music() = default;
    // When a module was loaded: BASS_ChannelStop, then BASS_MusicFree.
    ~Music();

    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;

    // Opens the sound output (the default device, else the silent one),
    // starts it, loads "mod_song.it" from the working directory and plays it
    // from the start, looping. Returns once the output is playing it, so a
    // clock started next counts from the music's start. Throws when no
    // output can be opened, the module cannot be loaded, or it cannot play.
    void start(void* window);

    // The library's module handle, 0 until loaded.
    uint32_t handle = 0;
};

} // namespace Heron
