// The sound outputs behind BASS_Init: an SDL2 audio device, or a silent
// output that asks for buffers at the pace a device would and discards them.
// Both call the mixer from their own thread; they are created, started,
// stopped and destroyed by the calling thread only, and never while that
// thread holds the mixer's lock (the output thread may be waiting for it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Heron::Platform::Sound {

// Frames per output buffer: 1024 frames are 23 ms at 44100 Hz, the latency
// between a mixed buffer and the sound, small enough to keep pictures and
// music together and large enough not to break up on a busy machine.
constexpr uint32_t OutputBufferFrames = 1024;

// Fills `frames` frames of interleaved 16-bit stereo.
class Mixer {
public:
    virtual void mix(int16_t* interleavedStereo, size_t frames) = 0;

protected:
    ~Mixer() = default;
};

class Output {
public:
    virtual ~Output() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// Device -1 (the default output) or 0 and up (SDL's n-th output). Null when
// the device cannot be opened.
std::unique_ptr<Output> openDeviceOutput(int device, uint32_t rate, Mixer& mixer);
// Device -2. Never fails.
std::unique_ptr<Output> openSilentOutput(uint32_t rate, Mixer& mixer);

} // namespace Heron::Platform::Sound
