// A keyed track of float vectors over integer time (milliseconds in the
// intro), evaluated by step or linear interpolation, wrapped or clamped
// outside its keyed range. Read from ".TCV" text files by TCV::load.
#pragma once

#include "scene/key_tree.h"
#include "scene/readers.h" // TCV::load, the reader of curve files

#include <cstdint>
#include <memory>

namespace Heron {

class Stream;

class Curve {
public:
    enum Interpolation : int32_t { Step = 1, Linear = 2 };
    enum EndMode : int32_t { Wrap = 1, Clamp = 2 };

    // Reader files may hold any number of channels, but no more than this.
    static constexpr int32_t MaxDimension = 65536;

    Curve() = default;
    Curve(const Curve&) = delete;
    Curve& operator=(const Curve&) = delete;

    // Sets the channel count, makes a new zeroed result buffer and drops the
    // keys (they hold the old count of values).
    void setDimension(int32_t channels);
    // Copies `dimension` values into a key of its own. A time already keyed
    // keeps its first values.
    void addKey(int32_t time, const float* values);
    // firstTime and lastTime from the leftmost and rightmost key.
    void updateTimeRange();

    // Fills the result buffer for `time` and returns it (valid until the
    // next evaluation). Allocates nothing. A curve without keys leaves the
    // buffer as it was (zeros unless evaluated before).
    const float* evaluate(int32_t time);
    // One channel of evaluate(time); 0 for a channel the curve lacks.
    float value(int32_t time, int32_t channel);

    int32_t dimension = 0;
    int32_t interpolation = Step;
    int32_t endMode = Wrap;
    int32_t firstTime = 0;
    int32_t lastTime = 0;
    std::unique_ptr<float[]> result;
    KeyTree keys;

private:
    int32_t mapTime(int32_t time) const;
    void copyToResult(const CurveKey& key);
};

} // namespace Heron
