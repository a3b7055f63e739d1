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
    const rlimit space {limit, limit};
    if (setrlimit(RLIMIT_AS, &space) != 0)
        std::_Exit(4);
    try {
        load();
    } catch (const Exception& failure) {
        // The engine's message, then the file it was reading when it ran out.
        std::fprintf(stderr, "%s\n%s\n", failure.text().c_str(), FileManager::failureNote().c_str());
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

    // Loads `name` from the folder into a fresh T with `load` under
    // `headroom` bytes of room, and expects `reader`'s "Not enough memory",
    // noted as a failure while reading the file `name` + `extension`.
    template <typename T>
    void expectNotEnoughMemory(uint64_t headroom, void (FileManager::*load)(const char*, T&), const char* name,
                               const char* extension, const std::string& reader)
    {
        const std::string path = (folder / name).string();
        EXPECT_EXIT(loadUnderLimit(headroom,
                                   [&] {
                                       FileManager files;
                                       T object;
                                       (files.*load)(path.c_str(), object);
                                   }),
                    ::testing::ExitedWithCode(3),
                    "^" + reader + ": Not enough memory\nwhile reading " + path + extension + "\n$");
    }

    std::filesystem::path folder;
};

TEST_F(MemoryLimit, AMeshOfMillionsOfFacesFailsWithNotEnoughMemory)
{
    // One vertex and 3 million faces: 51 MB of file, about 190 MB once
    // read, against 100 MB of room.
    SceneFiles::writeSparseMesh((folder / "huge.tsc").string(), 3000000);
    expectNotEnoughMemory(uint64_t(100) << 20, &FileManager::loadScene, "huge", ".tsc", "TSC");
}

TEST_F(MemoryLimit, ACurveOfManyChannelsAndKeysFailsWithNotEnoughMemory)
{
    // 65536 channels of "1 " per key: 128 KiB of text a key, 256 KiB once
    // read (the values and their copy into the tree); 64 MiB of text asks
    // for about 128 MiB against 32 MiB of room.
    {
        std::ofstream out(folder / "wide.tcv", std::ios::binary);
        out << "dim 65536\n";
        std::string values;
        for (int i = 0; i < 65536; ++i)
            values += "1 ";
        for (int key = 0; key < 500; ++key)
            out << key << ' ' << values << '\n';
    }
    expectNotEnoughMemory(uint64_t(32) << 20, &FileManager::loadCurves, "wide", ".tcv", "TCV");
}

TEST_F(MemoryLimit, APictureStoredBottomUpFailsWithNotEnoughMemory)
{
    // 4096 x 4096 raw 24-bit, bottom to top: 48 MiB of file, a 48 MiB bitmap
    // and a 48 MiB block to turn the rows around, against 80 MiB of room.
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0x10, 24, 0};
    const std::string path = (folder / "tall.tga").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
    std::filesystem::resize_file(path, sizeof header + uint64_t(4096) * 4096 * 3);
    expectNotEnoughMemory(uint64_t(80) << 20, &FileManager::loadPicture, "tall", ".tga", "TGA");
}

} // namespace
