// A tiny Impulse Tracker module made by the tests: one looped 16-bit sample
// holding one cycle of a sine, a 32-row pattern with four C-5 notes on the
// first channel. At C-5 the sample plays at its C5 speed, so the tone is
// ToneHz exactly, whatever the mixing rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace MusicTest {

constexpr double ToneHz = 440.0;
// 32 rows of 3 ticks at tempo 150 (a tick is 2.5 / tempo seconds): 1.6 s.
constexpr double SongSeconds = 1.6;

std::vector<uint8_t> makeModule();
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// The left channel's tone in Hz: half its sign changes a second, counted
// from the first to the last change in frames [from, to).
double toneFrequency(const std::vector<int16_t>& stereo, uint32_t rate, size_t from, size_t to);
// Root mean square of the left channel over frames [from, to), 0..32768.
double loudness(const std::vector<int16_t>& stereo, size_t from, size_t to);

// A fresh directory under the build tree, made the working directory while
// the object lives (the intro loads "mod_song.it" from there).
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& name);
    ~ScratchDirectory();
    std::string path;

private:
    std::string previous;
};

} // namespace MusicTest
