// Which backend the platform layer uses: the real one (SDL2 display, message
// box) or the headless one (frames kept in memory, scripted keys, captured
// message text). Chosen once by the program that links the layer, before
// anything opens; the intro itself never chooses.
#pragma once

namespace Heron::Platform {

enum class Backend { Real, Headless };

// Switches to the headless backends (tests, offline capture).
void useHeadless();
// Switches back to the real backends (the default).
void useReal();

Backend backend();
inline bool isHeadless() { return backend() == Backend::Headless; }

} // namespace Heron::Platform
