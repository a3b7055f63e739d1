/*
 * Builds the demo's files in memory and writes them into a folder the caller supplies. Pictures
 * take their name and colour from the same number, while the scene and module bytes come from the
 * kit's writers and the curve is plain text. ScratchFolder supplies such a folder and makes it the
 * working directory, so the demo can be opened by bare file names.
 */
#include "test_demo.h"

#include "kit/module_writer.h"
#include "kit/picture_writers.h"
#include "kit/scene_writer.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace IntroTest {

namespace {

// Picture number n is entry n - 1, so the order ties each file to its pictureColor: "globo" is
// number 12 and "globo2" 13.
const char* const PictureNames[18] = {
    "kolibri", "pampa", "fast",  "cred1",  "cred2", "cred3", "cred4", "bata1",  "bata2",
    "gay",     "elite", "globo", "globo2", "tio1",  "tio2",  "tio3",  "titulo", "logo",
};

void writeFile(const std::string& path, const void* data, size_t size)
{
    // A failed open also leaves the stream in a failed state, so the check after the write reports
    // it too.
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    writeFile(path, bytes.data(), bytes.size());
}

// Linear, clamped: the values of the test times lie between integer keys.
const char* const CurveText = "intro test curve\r\n"
                              "dim 1\r\nbps 1000\r\ninterp linear\r\nwrapping clamp\r\n\r\n"
                              "30000 30\r\n30010 31\r\n"
                              "31000 0\r\n31010 1\r\n"
                              "32000 61\r\n"
                              "33000 60\r\n";

std::vector<uint8_t> sceneBytes()
{
    Demo::SceneFile scene;
    scene.name = "intro test scene";
    scene.frameRate = 30;
    Demo::SceneMaterial red;
    red.name = "red";
    red.color = {1, 0, 0};
    scene.materials.push_back(red);
    Demo::SceneCamera camera;
    camera.name = "camera";
    camera.positions = {{0, 0, 0}};
    camera.targets = {{0, 0, -1}};
    // At distance 10 this lens spans 2 x 10 x tan(30 degrees), about 11.5 units, of which the
    // square's 4 are 0.35.
    camera.fieldOfView = {1.0471976f}; // 60 degrees
    scene.cameras.push_back(camera);
    // A square of side 4 at distance 10, facing the camera: about a third of
    // the frame's height, in its middle.
    Demo::SceneMesh square;
    square.name = "square";
    square.vertices = {{-2, -2, -10}, {2, -2, -10}, {2, 2, -10}, {-2, 2, -10}};
    square.faces = {{0, 1, 2}, {0, 2, 3}};
    scene.meshes.push_back(square);
    return Demo::writeScene(scene);
}

std::vector<uint8_t> moduleBytes()
{
    Demo::ItSample tone;
    tone.name = "tone";
    // Exactly one sine cycle: frame 100 would equal frame 0, so looping over [0, 100) joins
    // without a step.
    for (int i = 0; i < 100; ++i)
        tone.data.push_back(int16_t(std::lround(12000.0 * std::sin(2 * 3.14159265358979 * i / 100))));
    tone.loop = true;
    tone.loopBegin = 0;
    tone.loopEnd = 100;

    Demo::ItModule module;
    module.title = "intro test";
    module.channels = 1;
    Demo::ItPattern pattern;
    pattern.rows = 32;
    pattern.cells.resize(32);
    pattern.at(0, 0, 1).note = 60;
    pattern.at(0, 0, 1).sample = 1;
    pattern.at(16, 0, 1).note = 67;
    pattern.at(16, 0, 1).sample = 1;
    module.patterns.push_back(pattern);
    module.orders = {0};
    module.samples.push_back(tone);
    return Demo::writeImpulseTracker(module);
}

} // namespace

uint32_t pictureColor(int number)
{
    // For 1 to 18 each channel stays within a byte: 1 gives 0x0EF123 and 18 gives 0xFC5878. At 19
    // red would be 266 and spill over.
    return uint32_t(number * 14) << 16 | uint32_t(250 - number * 9) << 8 | uint32_t(30 + number * 5);
}

void writeDemo(const std::string& folder, const std::string& leftOut)
{
    // Compares the whole file name, extension included; the default empty name matches none, so
    // everything is written.
    auto wanted = [&leftOut](const std::string& name) { return name != leftOut; };
    for (int number = 1; number <= 18; ++number) {
        const std::string name = std::string(PictureNames[number - 1]) + ".tga";
        if (!wanted(name))
            continue;
        Demo::Image image(16, 10, Demo::hex(pictureColor(number)));
        writeFile(folder + "/" + name, Demo::TgaWriter::trueColor(image, 24, {}));
    }
    if (wanted("efectos.tcv"))
        writeFile(folder + "/efectos.tcv", CurveText, std::char_traits<char>::length(CurveText));
    if (wanted("escenita.tsc"))
        writeFile(folder + "/escenita.tsc", sceneBytes());
    if (wanted("mod_song.it"))
        writeFile(folder + "/mod_song.it", moduleBytes());
}

ScratchFolder::ScratchFolder(const std::string& name)
    : path(std::string(HERON_BINARY_DIR) + "/tests/intro/scratch/" + name)
{
    // Clears what an earlier run may have left under the same name; two live objects must
    // therefore not share one.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    // Must be read before the switch below, since the destructor returns here.
    previous = std::filesystem::current_path().string();
    std::filesystem::current_path(path);
}

ScratchFolder::~ScratchFolder()
{
    // The error_code overloads keep a failed clean-up from throwing out of the destructor. The
    // working directory is left before its folder is removed.
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(path, ignored);
}

} // namespace IntroTest
