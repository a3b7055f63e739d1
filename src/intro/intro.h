// The intro: opens the display, loads every picture, the curve and the scene,
// starts the music, plays a fixed timeline of five phases until Escape or its
// end, and tears everything down in reverse order. All of its state lives in
// locals of run(); the timeline's times and choices are in intro/timeline.h.
#pragma once

#include "intro/timeline.h"

namespace Heron {

class Intro {
public:
    // Throws Heron::Exception for any failure, after the unwinding has
    // released what was built (the display closes last).
    void run();
};

} // namespace Heron
