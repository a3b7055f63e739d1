// Reads arbitrary bytes as a scene file, then poses every animated mesh for
// a few frames. The scene's "folder" is a private temporary folder holding a
// single 2 x 2 picture "tex.tga", so texture lookups never reach any other
// file.
#include "assets/file_manager.h"
#include "assets/memory_stream.h"
#include "foundation/exception.h"
#include "scene/readers.h"
#include "scene/scene.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string folder;

void removeFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void poseEverything(Heron::SceneNode* first)
{
    std::vector<Heron::SceneNode*> pending;
    if (first)
        pending.push_back(first);
    while (!pending.empty()) {
        Heron::SceneNode* node = pending.back();
        pending.pop_back();
        if (node->kind == Heron::SceneNode::KindAnimatedMesh)
            for (int frame : {0, 1, 57, -3, INT32_MAX})
                static_cast<Heron::AnimatedMesh*>(node)->update(frame);
        if (node->next)
            pending.push_back(node->next);
        if (node->firstChild)
            pending.push_back(node->firstChild);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/heron-tsc-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    folder = pattern;
    std::atexit(removeFolder);
    // 2 x 2, true colour, 24 bits, top row first.
    const uint8_t tga[18 + 12] = {0, 0,  2,    0, 0, 0, 0, 0, 0, 0, 0, 0, 2,  0,  2,
                                  0, 24, 0x20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::FILE* out = std::fopen((folder + "/tex.tga").c_str(), "wb");
    if (!out || std::fwrite(tga, 1, sizeof tga, out) != sizeof tga)
        std::abort();
    std::fclose(out);
    // The reader reports damaged faces on the console (standard output);
    // keep the fuzzer's own output readable.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Heron::MemoryStream stream(data, size);
    std::snprintf(stream.name, Heron::Stream::NameSize, "%s/fuzz.tsc", folder.c_str());
    Heron::FileManager files;
    Heron::Scene scene;
    try {
        Heron::TSC::load(stream, scene, files);
    } catch (const Heron::Exception&) { }
    poseEverything(scene.firstChild);
    return 0;
}
