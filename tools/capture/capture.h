// The offline capture: plays the very same Intro::run() as the program, on
// the headless display, the recording sound backend and a virtual clock that
// moves exactly one frame period (1000 / fps ms) after each presented frame.
// Frame i is drawn at i x 1000 / fps ms; the music of frame i's period is the
// sample frames from i x rate / fps up to (i + 1) x rate / fps. Both depend
// on i alone, so any piece of the intro can be captured by itself: a run
// starts the clock at the piece's first frame, as if the intro had played up
// to it, and the pieces of one capture are taken side by side by worker
// processes (the engine keeps process-wide state, so never by threads). Two
// captures of the same piece give the same bytes, whatever the number of
// workers.
#pragma once

#include "frame_output.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Capture {

struct Options {
    int fps = 50;
    int32_t fromMs = 0; // frames from this time on (and the music from the first of them)
    int32_t untilMs = 0; // stop before this time; 0: play to the end
    std::string demoFolder; // the intro runs there (it reads its working folder)
    std::string out; // a folder for PNG files, or a .mp4/.mkv/.webm video
    std::string wav; // the music; empty: beside PNG frames, none for a video
    bool progress = true; // progress on stderr
    int jobs = 1; // worker processes
    VideoShape shape; // for a video
    PngSettings png = PngSettings::capture();
};

struct Result {
    bool ok = false;
    std::string error; // why not, when !ok
    int firstFrame = 0; // the index of the first frame written
    int frames = 0;
    uint64_t soundFrames = 0; // WAV sample frames
    uint32_t rate = 0;
    std::string framesAt, wavAt;
};

// The WAV path when none is given: "music.wav" in the PNG folder; a video
// carries its music inside and gets no WAV unless one is asked for.
std::string defaultWavPath(const std::string& out);

// The index of the first frame drawn at `fromMs` or later at `fps`: the
// frames of [fromMs, endMs) are firstFrameFrom(fromMs) up to, not including,
// firstFrameFrom(endMs).
int firstFrameFrom(int32_t fromMs, int fps);

// The machine's cores (those this process may run on).
int availableCores();

// Frames [first, end).
struct FrameRange {
    int first, end;
};

// Captures the frames of `ranges` (in the intro's order, not overlapping)
// at `fps` of the intro in the working folder into `output`, in one run of
// the intro whose clock jumps from range to range; `done` hears the count
// after each frame. The failure's text, empty on success.
std::string captureRanges(const std::vector<FrameRange>& ranges, int fps, FrameOutput& output,
                          const std::function<void(int)>& done);

// Captures frames [first, end) at `fps` of the intro in the working folder
// into `output` (a frame is drawn at its own time, the clock starting at
// `first` as if the intro had played up to it); `done` hears the count after
// each frame. The failure's text, empty on success.
std::string captureRange(int first, int end, int fps, FrameOutput& output, const std::function<void(int)>& done);

// Runs the capture. Changes the working folder to options.demoFolder (and
// leaves it there); relative output paths are taken from the folder the call
// started in.
Result run(const Options& options);

} // namespace Capture
