// Choosing the sound library's backend, chosen by the program (a test, the
// capture tool), never by the intro:
// - the device backend (the default): BASS_Init opens an SDL2 audio output
//   (device -1 and up) or a silent real-time output (device -2);
// - the recording backend: every call is recorded with its arguments, chosen
//   calls can be made to fail, no device is opened, and the program renders
//   the playing modules itself, as many frames as it asks for.
// Switching backend first releases everything the current one holds, as
// BASS_Free does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Heron::Platform::Sound {

// One recorded call: "BASS_Init" and "-1, 44100, 0, 0x1234".
struct Call {
    std::string name;
    std::string arguments;
    // "BASS_Init(-1, 44100, 0, 0x1234)".
    std::string text() const;
};

// Failures the recording backend simulates.
struct Faults {
    uint32_t version = 0x80000; // what BASS_GetVersion returns
    std::vector<int> refusedDevices; // BASS_Init returns 0 for these
    bool refuseLoad = false; // BASS_MusicLoad returns 0
    bool refusePlay = false; // BASS_MusicPlayEx returns 0
};

class Recording {
public:
    const std::vector<Call>& calls() const;
    // The calls as text, in order, for comparisons.
    std::vector<std::string> callTexts() const;
    void clearCalls();

    Faults& faults();

    // The rate given to BASS_Init, 0 before it.
    uint32_t rate() const;

    // Mixes the next `frames` frames of the playing modules into
    // `interleavedStereo` (2 x `frames` samples, 16-bit, left first). Always
    // delivers exactly `frames` frames: silence where nothing plays, before
    // BASS_Start, after BASS_Stop, and while the device backend is in use.
    void render(int16_t* interleavedStereo, size_t frames);
    std::vector<int16_t> render(size_t frames);
    // Renders `frames` frames into a 16-bit stereo WAV file at rate().
    // False when the file cannot be written.
    bool renderToWav(const std::string& path, size_t frames);
};

// Selects the recording backend with an empty record and no faults.
Recording& useRecording();
// The recording backend's controls, without switching to it.
Recording& recording();
// Selects the device backend.
void useDevice();

// What the output has done since the last BASS_Init, for tests and tools.
struct OutputStatistics {
    uint32_t rate = 0; // mixing rate, 0 when not initialised
    uint32_t bufferFrames = 0; // frames per output buffer (0 offline)
    uint64_t buffersRequested = 0; // buffers the output has asked for
    uint64_t framesPlayed = 0; // frames mixed while a module was playing
    // Seconds from the last BASS_MusicPlayEx call to the first buffer of
    // that module asked for by the output; negative when none was asked for.
    double firstBufferDelay = -1.0;
};
OutputStatistics outputStatistics();

// Why the last BASS_MusicLoad gave no handle, for a person to read: the file
// and "missing", "unreadable (...)", "too large (...)", "empty" or "not a
// module", or what else refused it. Empty after a load that succeeded.
std::string lastLoadFailure();

} // namespace Heron::Platform::Sound
