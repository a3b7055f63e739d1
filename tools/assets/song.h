// The demo's music, composed in code to the intro's timeline: an intro while
// the background fades in, the beat with the credits from 10 s, a short break
// under the title at 27.7 s, the driving part under the picture run and a
// resolving end under the last picture.
#pragma once

#include "module_writer.h"

namespace Demo {

struct Song {
    ItModule module;
    std::vector<double> rowTimesMs; // start of every row in play order, then the end
    // First row (in play order) of each part.
    int introRow = 0, beatRow = 0, breakRow = 0, driveRow = 0, endRow = 0, tailRow = 0;
    static constexpr int RowsPerBeat = 4;
    static constexpr int RowsPerBar = 16;
};

Song composeSong();

} // namespace Demo
