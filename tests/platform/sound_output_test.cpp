// The SDL device output with SDL's "disk" driver, which records to a file:
// only to a file that was named, never to one of its own in the current
// folder.
#include "platform/sound/output.h"

#include "portable_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace Sound = Heron::Platform::Sound;

class Quiet final : public Sound::Mixer {
public:
    void mix(int16_t* interleavedStereo, size_t frames) override
    {
        std::fill(interleavedStereo, interleavedStereo + 2 * frames, int16_t(0));
    }
};

// One environment variable set or removed for the test, put back after it.
class ScopedVariable {
public:
    ScopedVariable(const char* variable, const char* value) : name(variable)
    {
        const char* old = std::getenv(name);
        hadValue = old != nullptr;
        if (old)
            previous = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (hadValue)
            setenv(name, previous.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    bool hadValue = false;
    std::string previous;
};

// A fresh current folder for the test, removed with what is in it.
class ScratchFolder {
public:
    ScratchFolder() : path(std::filesystem::temp_directory_path() / ("heron-sound-output-" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~ScratchFolder()
    {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(path);
    }
    bool empty() const { return std::filesystem::is_empty(path); }

    std::filesystem::path path;

private:
    std::filesystem::path previous;
};

TEST(PlatformSoundOutput, TheDiskDriverWithoutAFileNamedIsNoDeviceAndWritesNothing)
{
    ScratchFolder folder;
    ScopedVariable driver("SDL_AUDIODRIVER", "disk");
    Quiet mixer;
    for (const char* file : {static_cast<const char*>(nullptr), ""}) {
        ScopedVariable named("SDL_DISKAUDIOFILE", file);
        EXPECT_EQ(Sound::openDeviceOutput(-1, 44100, mixer), nullptr);
        EXPECT_EQ(Sound::openDeviceOutput(0, 44100, mixer), nullptr);
        EXPECT_TRUE(folder.empty()) << std::filesystem::directory_iterator(folder.path)->path();
    }
}

TEST(PlatformSoundOutput, TheDiskDriverRecordsToTheFileNamed)
{
    ScratchFolder folder;
    ScopedVariable driver("SDL_AUDIODRIVER", "disk");
    const std::string file = (folder.path / "named.raw").string();
    ScopedVariable named("SDL_DISKAUDIOFILE", file.c_str());
    ScopedVariable noDelay("SDL_DISKAUDIODELAY", "0");
    Quiet mixer;
    auto output = Sound::openDeviceOutput(-1, 44100, mixer);
    ASSERT_NE(output, nullptr);
    output.reset();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(folder.path / "sdlaudio.raw"));
}

} // namespace
