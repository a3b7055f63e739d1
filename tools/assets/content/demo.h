// The whole demo as a list of files: the pictures, the texture pictures the
// scene names, the curve, the scene and the music. The same bytes every time.
#pragma once

#include "kit/byte_buffer.h"

#include <string>
#include <vector>

namespace Demo {

struct DemoFile {
    std::string name; // file name inside the demo folder
    std::string summary; // what it is and how it is stored, for the listing
    Bytes bytes;
};

// Asks libopenmpt where the music's rows fall for the picture-run curve,
// unless `curve` gives the curve file as a build with the player made it
// (the WebAssembly generator, built without libopenmpt, is handed the file).
std::vector<DemoFile> buildDemo(const Bytes* curve = nullptr);

// The values of the picture-run curve and the pictures they name.
struct PictureKey {
    int value;
    const char* picture; // nullptr for the blank (white) frame
};
const std::vector<PictureKey>& pictureKeys();
// A value that names no picture: the frame stays white.
constexpr int BlankKey = 99;

// Writes every file into `folder`, creating it when needed; throws
// std::runtime_error naming the file that could not be written.
void writeDemo(const std::string& folder, const std::vector<DemoFile>& files);

} // namespace Demo
