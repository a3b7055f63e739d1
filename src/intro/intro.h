// The intro: opens the display, plays the timeline until Escape or its end,
// and tears everything down in reverse order. All of its state lives in
// locals of run().
#pragma once

namespace Heron {

class Intro {
public:
    void run();
};

} // namespace Heron
