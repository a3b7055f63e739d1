// heron-assets for the page (the WebAssembly build): makes the whole demo in
// memory and hands its files to JavaScript (web/demo_generator.js), which
// gives them to the intro. There is no libopenmpt in this build: the
// picture-run curve, the one file that asks the player where the music's
// rows fall, comes with the site as the native heron-assets wrote it, and
// every other file is made here with the native build's bytes.
//
// The build catches no C++ exceptions (smaller and faster without): a
// failure, which only a fault of the generator or a full memory can cause,
// is thrown out to the JavaScript caller, which reports it.
#include "content/demo.h"
#include "kit/module_player.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Demo {

std::vector<double> playedRowTimesMs(const Bytes&, const ItModule&, int)
{
    throw std::runtime_error("this generator has no module player: it needs the curve file efectos.tcv");
}

} // namespace Demo

namespace {

std::vector<Demo::DemoFile> files;

} // namespace

extern "C" {

// Makes the demo with the curve file `curve` (`size` bytes) and returns the
// number of files.
EMSCRIPTEN_KEEPALIVE int heron_assets_build(const uint8_t* curve, size_t size)
{
    files.clear();
    const Demo::Bytes given(curve, curve + size);
    files = Demo::buildDemo(&given);
    return int(files.size());
}

EMSCRIPTEN_KEEPALIVE const char* heron_assets_name(int i) { return files.at(size_t(i)).name.c_str(); }
EMSCRIPTEN_KEEPALIVE const uint8_t* heron_assets_data(int i) { return files.at(size_t(i)).bytes.data(); }
EMSCRIPTEN_KEEPALIVE size_t heron_assets_size(int i) { return files.at(size_t(i)).bytes.size(); }

// Gives back the memory of the files once they have been copied out.
EMSCRIPTEN_KEEPALIVE void heron_assets_release() { std::vector<Demo::DemoFile>().swap(files); }

} // extern "C"
