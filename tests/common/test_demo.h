// A small demo for the intro's tests and the capture tool's: eighteen solid
// pictures of known colours, a curve that names the picture-run keys at
// chosen times, a scene of one red square in the middle of the frame, and a
// short music module.
#pragma once

#include <cstdint>
#include <string>

namespace IntroTest {

// The colour of picture `number` (1 to 18), 0xRRGGBB; each red value differs.
uint32_t pictureColor(int number);
// The scene's square, drawn in flat colour over the middle of the frame.
constexpr uint32_t SquareColor = 0xFF0000;
// A pixel the square covers and one it leaves alone.
constexpr int SquareX = 160, SquareY = 100;
constexpr int CornerX = 2, CornerY = 2;

// Times in phase D and what the curve holds there.
constexpr int32_t CurveAt30_9 = 30009; // 30.9: "globo"
constexpr int32_t CurveAt31 = 30010; // 31: "globo2"
constexpr int32_t CurveAt0_5 = 31005; // 0.5: "bata1"
constexpr int32_t CurveAt61 = 32000; // 61: no picture
constexpr int32_t CurveAt60 = 33000; // 60: "titulo"

// Writes the demo into `folder` (which must exist); `leftOut` names one
// file not to write, e.g. "logo.tga" or "mod_song.it".
void writeDemo(const std::string& folder, const std::string& leftOut = "");

// A fresh folder under the build tree, the working directory while the
// object lives.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string path;

private:
    std::string previous;
};

} // namespace IntroTest
