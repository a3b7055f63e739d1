#include "test_module.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace MusicTest {

namespace {

constexpr size_t HeaderSize = 0xC0;
constexpr size_t SampleHeaderSize = 0x50;
constexpr uint32_t SampleFrames = 64; // one cycle
constexpr int PatternRows = 32;
constexpr uint8_t NoteC5 = 60; // notes count semitones from C-0

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

void putText(std::vector<uint8_t>& b, size_t at, const char* text) { std::memcpy(&b[at], text, std::strlen(text)); }

// Packed pattern data: per row, channel entries ended by a 0 byte.
std::vector<uint8_t> patternData()
{
    std::vector<uint8_t> rows;
    for (int row = 0; row < PatternRows; ++row) {
        if (row % 8 == 0) {
            rows.push_back(0x80 | 1); // channel 1, a mask byte follows
            rows.push_back(0x03); // note and instrument follow
            rows.push_back(NoteC5);
            rows.push_back(1); // sample 1
        }
        rows.push_back(0);
    }
    return rows;
}

} // namespace

std::vector<uint8_t> makeModule()
{
    const uint16_t orders = 2, samples = 1, patterns = 1;
    const size_t sampleHeaderAt = HeaderSize + orders + 4 * samples + 4 * patterns;
    const size_t patternAt = sampleHeaderAt + SampleHeaderSize;
    const std::vector<uint8_t> rows = patternData();
    const size_t sampleDataAt = patternAt + 8 + rows.size();
    std::vector<uint8_t> b(sampleDataAt + 2 * SampleFrames, 0);

    putText(b, 0, "IMPM");
    putText(b, 4, "heron test tone");
    put16(b, 0x1E, 0x1004); // row highlights
    put16(b, 0x20, orders);
    put16(b, 0x22, 0); // instruments: none, notes name samples
    put16(b, 0x24, samples);
    put16(b, 0x26, patterns);
    put16(b, 0x28, 0x0214); // made with
    put16(b, 0x2A, 0x0200); // compatible with
    put16(b, 0x2C, 0x0009); // stereo, linear slides
    b[0x30] = 128; // global volume
    b[0x31] = 48; // mixing volume
    b[0x32] = 3; // speed: ticks per row
    b[0x33] = 150; // tempo
    b[0x34] = 128; // stereo separation
    for (int c = 0; c < 64; ++c) {
        b[0x40 + c] = c < 4 ? 32 : 32 + 128; // centre; channels above 4 off
        b[0x80 + c] = 64;
    }
    b[HeaderSize] = 0; // order 0: pattern 0
    b[HeaderSize + 1] = 255; // end of song
    put32(b, HeaderSize + orders, uint32_t(sampleHeaderAt));
    put32(b, HeaderSize + orders + 4, uint32_t(patternAt));

    const size_t s = sampleHeaderAt;
    putText(b, s, "IMPS");
    putText(b, s + 4, "SINE.RAW");
    b[s + 0x11] = 64; // global volume
    b[s + 0x12] = 0x01 | 0x02 | 0x10; // has data, 16-bit, looped
    b[s + 0x13] = 64; // default volume
    putText(b, s + 0x14, "sine");
    b[s + 0x2E] = 0x01; // signed samples
    put32(b, s + 0x30, SampleFrames);
    put32(b, s + 0x34, 0); // loop start
    put32(b, s + 0x38, SampleFrames);
    put32(b, s + 0x3C, uint32_t(ToneHz * SampleFrames)); // C5 speed
    put32(b, s + 0x48, uint32_t(sampleDataAt));

    put16(b, patternAt, uint32_t(rows.size()));
    put16(b, patternAt + 2, PatternRows);
    std::memcpy(&b[patternAt + 8], rows.data(), rows.size());

    for (uint32_t i = 0; i < SampleFrames; ++i) {
        const double phase = 2.0 * M_PI * (i + 0.5) / SampleFrames;
        put16(b, sampleDataAt + 2 * i, uint16_t(int16_t(std::lround(16000.0 * std::sin(phase)))));
    }
    return b;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot create " + path);
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (written != bytes.size())
        throw std::runtime_error("cannot write " + path);
}

double toneFrequency(const std::vector<int16_t>& stereo, uint32_t rate, size_t from, size_t to)
{
    // Half periods between the first and the last sign change, so silence
    // before the tone starts or after it stops does not lower the figure.
    size_t crossings = 0, firstCrossing = 0, lastCrossing = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((stereo[2 * (i - 1)] < 0) != (stereo[2 * i] < 0)) {
            if (crossings++ == 0)
                firstCrossing = i;
            lastCrossing = i;
        }
    if (crossings < 2)
        return 0.0;
    return (crossings - 1) / 2.0 * rate / double(lastCrossing - firstCrossing);
}

double loudness(const std::vector<int16_t>& stereo, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(stereo[2 * i]) * stereo[2 * i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

ScratchDirectory::ScratchDirectory(const std::string& name)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(HERON_BINARY_DIR) / "test-scratch" / "music" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    previous = fs::current_path().string();
    fs::current_path(dir);
    path = dir.string();
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
}

} // namespace MusicTest
