// Where the captured frames go: a numbered PNG sequence in a folder, or one
// video file encoded by an ffmpeg process that reads raw RGB frames through a
// pipe and the music from a WAV file. Frames arrive as 8-bit RGB rows, top
// row first.
#pragma once

#include "png_encoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Capture {

class FrameOutput {
public:
    virtual ~FrameOutput() = default;
    // Frame `index` (its place in the whole intro) of width x height
    // pixels, 3 bytes each. False on failure, with the reason in error().
    virtual bool write(int index, const uint8_t* rgb, int width, int height) = 0;
    // Finishes the output (waits for the encoder); false on failure.
    virtual bool finish() = 0;
    const std::string& error() const { return failure; }

protected:
    bool fail(std::string reason);
    std::string failure;
};

// "frame_000000.png", "frame_000001.png", ... in `folder`, which must exist
// (opened once, by the first frame).
std::unique_ptr<FrameOutput> openPngSequence(const std::string& folder,
                                             const PngSettings& settings = PngSettings::capture());
// The name of frame `index` in a PNG sequence.
std::string pngFrameName(int index);

// Raw RGB frames appended to an open file descriptor (a pipe or a file),
// which the output does not close.
std::unique_ptr<FrameOutput> openRawFrames(int fd);
// Writes all of `size` bytes to `fd`; false on failure (EINTR retried).
bool writeAll(int fd, const void* data, size_t size);

// The three video containers and what goes into them.
enum class Container { None, Mp4, Mkv, Webm };
// By the name's ending, any case: .mp4, .mkv, .webm; None for anything else.
Container containerOf(const std::string& path);
inline bool isVideoName(const std::string& path) { return containerOf(path) != Container::None; }

// The shape and colour of a video.
struct VideoShape {
    // Output size; the frames come in at 320 x 200. Equal to the input:
    // no scaling, and the 5:6 sample aspect ratio carries the 4:3 shape.
    int width = 1600, height = 1200;
    bool fullColour = false; // 4:4:4 instead of 4:2:0
};

// The threads every encoder runs with, whatever the machine and --jobs.
constexpr const char* EncoderThreads = "4";

// The ffmpeg program found on PATH, or empty.
std::string findFfmpeg();

// The arguments ffmpeg is started with (without the program itself) for a
// video at `path` of frames `inWidth` x `inHeight` at `fps`, with the music
// from the WAV file `music`.
std::vector<std::string> videoArguments(const std::string& path, Container container, const VideoShape& shape,
                                        int inWidth, int inHeight, int fps, const std::string& music);

// A running ffmpeg fed through a pipe on its standard input.
class VideoEncoder {
public:
    ~VideoEncoder();
    // Starts `ffmpeg` with `arguments`, without a shell. False on failure.
    bool start(const std::string& ffmpeg, const std::vector<std::string>& arguments);
    int input() const { return pipeInput; }
    // Closes the pipe and waits; false unless ffmpeg ended with 0.
    bool finish();
    const std::string& error() const { return failure; }

private:
    pid_t child = 0;
    int cleanupSlot = -1; // ended on a signal while it runs
    int pipeInput = -1;
    std::string failure;
};

} // namespace Capture
