/*
 * Writes 16-bit PCM sound to a WAV file whose length is not known in advance. Opening puts down a
 * header with a data size of zero, each write appends samples and counts frames, and closing goes
 * back to the start to write the header again with the real sizes. A failure is remembered, so
 * later writes are refused and closing reports it.
 */
#include "platform/sound/wav_writer.h"

#include <algorithm>
#include <array>

namespace Heron::Platform::Sound {

namespace {

// RIFF sizes are 32-bit: the data chunk stops growing just below 4 GiB.
constexpr uint64_t MaxDataBytes = 0xFFFFFFFFull - 36;

// Low byte first, as WAV requires on any host: 44100 is 0xAC44 and is stored as 44 AC.
void put16(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value)
{
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

// The 44-byte header of a canonical PCM WAV file.
std::array<uint8_t, 44> header(uint32_t rate, uint16_t channels, uint32_t dataBytes)
{
    std::array<uint8_t, 44> h {};
    const uint32_t blockAlign = uint32_t(channels) * 2;
    std::copy_n("RIFF", 4, h.begin());
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    put32(&h[4], 36 + dataBytes);
    std::copy_n("WAVEfmt ", 8, h.begin() + 8);
    put32(&h[16], 16); // fmt chunk size
    put16(&h[20], 1); // PCM
    put16(&h[22], channels);
    put32(&h[24], rate);
    // Bytes per second: 44100 Hz in stereo gives 44100 x 4 = 176400.
    put32(&h[28], rate * blockAlign);
    put16(&h[32], blockAlign);
    put16(&h[34], 16); // bits per sample
    std::copy_n("data", 4, h.begin() + 36);
    put32(&h[40], dataBytes);
    return h;
}

bool littleEndianHost()
{
    const uint16_t probe = 1;
    return *reinterpret_cast<const uint8_t*>(&probe) == 1;
}

} // namespace

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path, uint32_t rate, uint16_t channels)
{
    close();
    if (channels == 0 || rate == 0)
        return false;
    file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    channelCount = channels;
    frames = 0;
    failed = false;
    const auto h = header(rate, channels, 0);
    if (std::fwrite(h.data(), 1, h.size(), file) != h.size())
        failed = true;
    sampleRate = rate;
    return !failed;
}

bool WavWriter::write(const int16_t* samples, size_t count)
{
    if (!file || failed)
        return false;
    const uint64_t bytes = uint64_t(count) * channelCount * 2;
    // Tested before writing, so the sizes in the header can't overflow 32 bits.
    if ((frames * channelCount * 2) + bytes > MaxDataBytes) {
        failed = true;
        return false;
    }
    const size_t values = count * channelCount;
    if (littleEndianHost()) {
        if (std::fwrite(samples, 2, values, file) != values)
            failed = true;
    } else {
        for (size_t i = 0; i < values && !failed; ++i) {
            uint8_t le[2];
            put16(le, uint16_t(samples[i]));
            if (std::fwrite(le, 1, 2, file) != 2)
                failed = true;
        }
    }
    // A short write is not counted, so the header covers only writes that succeeded in full.
    if (!failed)
        frames += count;
    return !failed;
}

bool WavWriter::close()
{
    if (!file)
        return !failed;
    const auto h = header(sampleRate, channelCount, uint32_t(frames * channelCount * 2));
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file) != h.size())
        failed = true;
    // Closing flushes buffered data, so a full disk may show up only here.
    if (std::fclose(file) != 0)
        failed = true;
    file = nullptr;
    return !failed;
}

} // namespace Heron::Platform::Sound
