// Files whose counts are large but consistent with their size, read under an
// address-space limit too small for what they ask: the readers fail with the
// engine's "Not enough memory" instead of aborting. Each case runs in a
// forked child, which alone carries the limit.
#include "assets/file_manager.h"
#include "foundation/exception.h"
#include "pixels/bitmap.h"
#include "scene/curve.h"
#include "scene/scene.h"
#include "scene_file_builder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace Heron;

// The process's address space now, in bytes (VmSize).
uint64_t addressSpace()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            uint64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
        std::getline(status, key);
    }
    return 0;
}

// Runs `load` with `headroom` bytes of address space beyond what the process
// holds now; exits 3 with the engine's message on stderr, 0 when it loaded.
[[noreturn]] void loadUnderLimit(uint64_t headroom, const std::function<void()>& load)
{
    const uint64_t limit = addressSpace() + headroom;
    const rlimit space{limit, limit};
    if (setrlimit(RLIMIT_AS, &space) != 0)
        std::_Exit(4);
    try {
        load();
    } catch (const Exception& failure) {
        std::fprintf(stderr, "%s\n", failure.text().c_str());
        std::_Exit(3);
    }
    std::_Exit(0);
}

class MemoryLimit : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef HERON_ADDRESS_SANITIZER
        GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any limit allows";
#endif
        folder = std::filesystem::temp_directory_path() / ("heron-memory-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
};

TEST_F(MemoryLimit, AMeshOfMillionsOfFacesFailsWithNotEnoughMemory)
{
    // One vertex and 3 million faces (all (0, 0, 0)): 51 MB of file, about
    // 190 MB once read, against 100 MB of room.
    constexpr uint32_t Faces = 3000000;
    SceneFiles::SceneFile file;
    SceneFiles::MeshRecord mesh;
    mesh.vertices = {{0, 0, 0}};
    mesh.faceCountOverride = Faces;
    file.mesh(mesh);
    std::vector<uint8_t>& bytes = file.bytes.data;
    const uint64_t body = 1056 + 48 + 12 + uint64_t(Faces) * (12 + 3 + 2);
    for (int i = 0; i < 4; ++i)
        bytes[286 + 4 + i] = uint8_t(body >> (8 * i));
    const std::string path = (folder / "huge.tsc").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    std::filesystem::resize_file(path, 286 + 8 + body); // the faces read as zeros

    EXPECT_EXIT(loadUnderLimit(uint64_t(100) << 20,
                               [&] {
                                   FileManager files;
                                   Scene scene;
                                   files.loadScene((folder / "huge").string().c_str(), scene);
                               }),
                ::testing::ExitedWithCode(3), "^TSC: Not enough memory\n$");
}

TEST_F(MemoryLimit, ACurveOfManyChannelsAndKeysFailsWithNotEnoughMemory)
{
    // 65536 channels of "1 " per key: 128 KiB of text a key, 256 KiB once
    // read (the values and their copy into the tree); 64 MiB of text asks
    // for about 128 MiB against 32 MiB of room.
    const std::string path = (folder / "wide.tcv").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << "dim 65536\n";
        std::string values;
        for (int i = 0; i < 65536; ++i)
            values += "1 ";
        for (int key = 0; key < 500; ++key)
            out << key << ' ' << values << '\n';
    }
    EXPECT_EXIT(loadUnderLimit(uint64_t(32) << 20,
                               [&] {
                                   FileManager files;
                                   Curve curve;
                                   files.loadCurves((folder / "wide").string().c_str(), curve);
                               }),
                ::testing::ExitedWithCode(3), "^TCV: Not enough memory\n$");
}

TEST_F(MemoryLimit, APictureStoredBottomUpFailsWithNotEnoughMemory)
{
    // 4096 x 4096 raw 24-bit, bottom to top: 48 MiB of file, a 48 MiB bitmap
    // and a 48 MiB block to turn the rows around, against 80 MiB of room.
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0x10, 24, 0};
    const std::string path = (folder / "tall.tga").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
    std::filesystem::resize_file(path, sizeof header + uint64_t(4096) * 4096 * 3);
    EXPECT_EXIT(loadUnderLimit(uint64_t(80) << 20,
                               [&] {
                                   FileManager files;
                                   Bitmap picture;
                                   files.loadPicture((folder / "tall").string().c_str(), picture);
                               }),
                ::testing::ExitedWithCode(3), "^TGA: Not enough memory\n$");
}

} // namespace
