// Where the captured frames go: a numbered PNG sequence in a folder, or one
// video file encoded by an ffmpeg process fed raw RGB through a pipe. Both
// take frames as 8-bit RGB rows, top row first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Capture {

class FrameOutput {
public:
    virtual ~FrameOutput() = default;
    // One frame of width x height pixels, 3 bytes each. False on failure,
    // with the reason in error().
    virtual bool write(const uint8_t* rgb, int width, int height) = 0;
    // Finishes the output (waits for the encoder); false on failure.
    virtual bool finish() = 0;
    const std::string& error() const { return failure; }

protected:
    bool fail(std::string reason);
    std::string failure;
};

// "frame_000000.png", "frame_000001.png", ... in `folder`, which must exist.
std::unique_ptr<FrameOutput> openPngSequence(const std::string& folder);
// The name of frame `index` in a PNG sequence.
std::string pngFrameName(int index);

// True for names ending in ".mp4" or ".mkv" (any case): those are written as
// video through ffmpeg.
bool isVideoName(const std::string& path);
// The ffmpeg program found on PATH, or empty.
std::string findFfmpeg();
// A video at `path` at `fps` frames per second, encoded by the `ffmpeg`
// program (started with the first frame, whose size it takes).
std::unique_ptr<FrameOutput> openVideo(const std::string& ffmpeg, const std::string& path, int fps);

} // namespace Capture
