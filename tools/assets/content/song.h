// The demo's music, composed in code to the intro's timeline: an intro while
// the background fades in, the beat with the credits from 10 s (a chord and
// a crash on every change of credit), a short break under the title at
// 27.7 s, the driving part under the picture run and a resolving end under
// the last picture. Every row is paced to the time the timeline wants it at,
// as the player counts time in whole output samples.
#pragma once

#include "kit/module_writer.h"

namespace Demo {

struct Song {
    ItModule module;
    std::vector<double> rowTimesMs; // start of every row in play order, then the end
    // First row (in play order) of each part.
    int introRow = 0, beatRow = 0, breakRow = 0, driveRow = 0, endRow = 0, tailRow = 0;
    // First row of every bar of the credits: a credit changes on each from
    // the second on (at 12, 15, 18, 21 and 24 s).
    std::vector<int> creditBarRows;
    // Drive bars (index from 0) that end in a fill, and the last bar, the
    // climax.
    std::vector<int> fillBars;
    int climaxBar = 0;
    static constexpr int RowsPerBeat = 4;
    static constexpr int RowsPerBar = 16;
    static constexpr int DriveBars = 14;
};

Song composeSong();

} // namespace Demo
