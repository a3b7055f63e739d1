// An Impulse Tracker module (".it") writer in sample mode: uncompressed
// 16-bit samples, packed patterns, an order list and a song message.
#pragma once

#include "kit/byte_buffer.h"

#include <string>
#include <vector>

namespace Demo {

struct ItSample {
    std::string name;
    std::vector<int16_t> data; // mono
    uint32_t c5Speed = 44100; // playback rate of the note C-5
    uint8_t volume = 64; // default volume 0..64
    uint8_t globalVolume = 64; // 0..64
    bool loop = false;
    uint32_t loopBegin = 0, loopEnd = 0; // end exclusive, in samples
};

// Note values of a cell.
enum : uint8_t {
    NoteCut = 254,
    NoteOff = 255,
};

struct ItCell {
    int note = -1; // -1 none, 0..119 (C-0..B-9), NoteCut or NoteOff
    int sample = 0; // 0 none, else 1-based sample number
    int volume = -1; // -1 none, 0..64
    char command = 0; // 0 none, else the effect letter 'A'..'Z'
    uint8_t parameter = 0;
    bool empty() const { return note < 0 && sample == 0 && volume < 0 && command == 0; }
};

struct ItPattern {
    int rows = 64; // 32..200
    std::vector<ItCell> cells; // rows x channels, row major
    ItCell& at(int row, int channel, int channels) { return cells[size_t(row) * channels + channel]; }
};

struct ItModule {
    std::string title;
    int channels = 8; // 1..64
    std::vector<int> channelPan; // 0..64 per channel (32 when missing)
    int initialSpeed = 6, initialTempo = 125;
    int globalVolume = 128, mixVolume = 48, separation = 128;
    std::vector<int> orders; // pattern numbers, played in turn
    std::vector<ItPattern> patterns;
    std::vector<ItSample> samples;
    std::string message; // lines separated by '\n'
};

// The file bytes. Throws std::invalid_argument for values the format cannot
// hold (too many rows, channels, samples; notes out of range).
Bytes writeImpulseTracker(const ItModule& module);

// The output rate the intro mixes the music at.
constexpr int PlayerRate = 44100;

// A tick as the player counts it: 2.5 / tempo seconds, rounded down to whole
// output samples at `rate`.
int samplesPerTick(int tempo, int rate = PlayerRate);

// Start time in milliseconds of every row in play order (orders, then rows),
// following the speed (A) and tempo (T) commands, plus the end time as a last
// element. Ticks last whole samples at `rate` (samplesPerTick).
std::vector<double> rowStartTimesMs(const ItModule& module, int rate = PlayerRate);

// Sets the tempo of every row so that the rows start where `targetsMs` says
// (one time per row in play order, then the end), as close as whole-sample
// ticks allow (about half a millisecond): a tempo command goes into `channel`
// wherever the tempo changes, replacing the tempo commands it held; the
// speeds stay as they are. A row keeps the tempo before it while that lands
// within half a millisecond.
// Throws std::invalid_argument when the targets do not fit the rows.
void paceRows(ItModule& module, int channel, const std::vector<double>& targetsMs, int rate = PlayerRate);

} // namespace Demo
