// A 16-bit PCM WAV file written piece by piece: the capture tool appends the
// sound of each frame as it goes; the sizes in the header are filled in when
// the file is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace Heron::Platform::Sound {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates `path` for `channels` interleaved 16-bit channels at `rate` Hz.
    bool open(const std::string& path, uint32_t rate, uint16_t channels = 2);
    // Appends `frames` frames of interleaved samples.
    bool write(const int16_t* samples, size_t frames);
    // Fills in the header's sizes and closes the file; true when every write
    // succeeded.
    bool close();

    bool isOpen() const { return file != nullptr; }
    uint64_t framesWritten() const { return frames; }

private:
    std::FILE* file = nullptr;
    uint32_t sampleRate = 0;
    uint16_t channelCount = 0;
    uint64_t frames = 0;
    bool failed = false;
};

} // namespace Heron::Platform::Sound
