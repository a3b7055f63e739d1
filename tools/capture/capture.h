// The offline capture: plays the very same Intro::run() as the program, on
// the headless display, the recording sound backend and a virtual clock that
// moves exactly one frame period (1000 / fps ms) after each presented frame.
// Every frame goes to a FrameOutput and the sound of each frame period is
// mixed offline into a WAV file, so pictures and music stay together and two
// captures give the same bytes.
#pragma once

#include <cstdint>
#include <string>

namespace Capture {

struct Options {
    int fps = 50;
    int32_t untilMs = 0;     // stop before this time; 0: play to the end
    std::string demoFolder;  // the intro runs there (it reads its working folder)
    std::string out;         // a folder for PNG files, or a .mp4/.mkv video
    std::string wav;         // the music; empty: beside the frames
    bool progress = true;    // a progress bar on stderr when it is a terminal
};

struct Result {
    bool ok = false;
    std::string error;       // why not, when !ok
    int frames = 0;
    uint64_t soundFrames = 0; // WAV sample frames
    uint32_t rate = 0;
    std::string framesAt, wavAt;
};

// The WAV path when none is given: "music.wav" in the PNG folder, or the
// video's name with ".wav" instead of its extension.
std::string defaultWavPath(const std::string& out);

// Runs the capture. Changes the working folder to options.demoFolder (and
// leaves it there); relative output paths are taken from the folder the call
// started in.
Result run(const Options& options);

} // namespace Capture
