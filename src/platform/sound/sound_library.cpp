// The sound library over libopenmpt: a table of loaded modules, a mixer that
// sums the playing ones, and the output that pulls the mix (an SDL device, the
// silent output, or the program itself when recording).
#include "platform/sound/sound_library.h"

#include "platform/sound/module_file.h"
#include "platform/sound/output.h"
#include "platform/sound/sound.h"
#include "platform/sound/wav_writer.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace Heron::Platform::Sound {

namespace {

constexpr uint32_t Version = 0x80000;
constexpr int DefaultDevice = -1;
constexpr int SilentDevice = -2;
constexpr uint32_t MinRate = 8000;
constexpr uint32_t MaxRate = 192000;
constexpr uint32_t LoadRamp = 1; // BASS_MusicLoad: ramp volume changes
constexpr int PlayLoop = 4; // BASS_MusicPlayEx: start over at the end
// How long BASS_MusicPlayEx waits for a running output to ask for data.
constexpr auto FirstBufferTimeout = std::chrono::seconds(2);

using Clock = std::chrono::steady_clock;

// Null becomes a plain 0. Otherwise the buffer holds the 0x prefix, two hex digits for each byte
// of a pointer and the closing zero, 19 characters where pointers take 8 bytes.
std::string hexPointer(const void* pointer)
{
    if (!pointer)
        return "0";
    char text[2 + 2 * sizeof(void*) + 1];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    return text;
}

// The fold runs left to right and puts a separator in front of a value once the text has something
// in it, so -1, 44100 and 0 become "-1, 44100, 0".
template <class... Values>
std::string numbers(Values... values)
{
    std::string text;
    ((text += (text.empty() ? "" : ", ") + std::to_string(values)), ...);
    return text;
}

// Nominal -1..1 to 16 bits, rounded, clipped.
int16_t toSample(float value)
{
    // Adding a half before floor rounds to the nearest step: 0.5 becomes 16384, 1.0 becomes 32767
    // and -1.0 becomes -32767. A sum of 1.5 scales to 49151 and is held at 32767; without the
    // clamp the conversion to 16 bits could not represent it.
    const float scaled = std::floor(value * 32767.0f + 0.5f);
    return int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
}

// The table entry owns the player by a plain pointer, so whoever removes an entry must destroy the
// player first, as release and freeModule do. Clearing the playing flag keeps the player and its
// position.
struct Module {
    openmpt_module* player = nullptr;
    bool playing = false;
};

// Holds the state behind the BASS functions and the recording controls. The calling thread changes
// the module table under the lock, while mix, run by the output's thread or by render, reads the
// modules under the same lock. Calls that create, start, stop or destroy the output do so without
// the lock, because the output's thread may be waiting for it inside mix.
class Engine final : public Mixer {
public:
    ~Engine() { release(); }

    // This and the next three fields are used by the calling thread without the lock; mix must not
    // touch them.
    bool recording = false;
    std::vector<Call> calls;
    Faults faults;
    std::string loadFailure; // why the last load gave no handle

    // With the device backend the call is dropped, so the list does not grow during normal
    // playing.
    void record(const char* name, std::string arguments)
    {
        if (recording)
            calls.push_back({name, std::move(arguments)});
    }

    // Back to the state before any BASS_Init, output closed first.
    bool release()
    {
        if (!initialised)
            return false;
        // The output thread may be inside mix(), waiting for the lock: close
        // it without holding the lock.
        output.reset();
        // With the output gone no other thread mixes, so the players can be destroyed without one
        // being read at the same time.
        std::lock_guard<std::mutex> hold(lock);
        for (auto& entry : modules)
            openmpt_module_destroy(entry.second.player);
        modules.clear();
        initialised = false;
        started = false;
        return true;
    }

    // Runs in full even when the backend stays the same, so selecting recording twice gives an
    // empty record and default faults. Handles restart at 1, which lets recorded calls be compared
    // between runs.
    void switchBackend(bool toRecording)
    {
        release();
        recording = toRecording;
        calls.clear();
        faults = Faults {};
        nextHandle = 1;
        statistics = OutputStatistics {};
    }

    // Nothing is changed when the call is refused: the output is opened first, and the rate,
    // statistics and flags are set after that has worked. The rate must be in place before start
    // lets the output ask for a mix.
    bool init(int device, uint32_t rate)
    {
        if (initialised || rate < MinRate || rate > MaxRate)
            return false;
        if (recording) {
            // A listed device is refused whatever its number, so a test can make -1 fail and let
            // -2 succeed.
            const auto& refused = faults.refusedDevices;
            if (std::find(refused.begin(), refused.end(), device) != refused.end())
                return false;
            if (device < SilentDevice)
                return false;
        } else if (device == SilentDevice) {
            output = openSilentOutput(rate, *this);
        } else if (device >= DefaultDevice) {
            output = openDeviceOutput(device, rate, *this);
        }
        // Covers both a device that could not be opened and a number below -2, for which no output
        // was tried. When recording, having no output is the normal state.
        if (!recording && !output)
            return false;
        std::lock_guard<std::mutex> hold(lock);
        mixRate = rate;
        statistics = OutputStatistics {};
        statistics.rate = rate;
        statistics.bufferFrames = output ? OutputBufferFrames : 0;
        initialised = true;
        started = false;
        return true;
    }

    // When recording there is no output, and the started flag alone decides whether render mixes
    // or gives silence.
    bool start()
    {
        if (!initialised)
            return false;
        if (output)
            output->start();
        started = true;
        return true;
    }

    // Playing flags and module positions are left alone, so a later start carries on from the same
    // place. While stopped, play returns without waiting for a buffer.
    bool stop()
    {
        if (!initialised)
            return false;
        if (output)
            output->stop();
        started = false;
        return true;
    }

    // All reading and decoding is done before the lock is taken, so modules already playing keep
    // being mixed while a large one loads. The lock covers just the entry into the table.
    uint32_t load(int fromMemory, const void* file, uint32_t offset, uint32_t length, uint32_t flags)
    {
        // The pointer is read as a file name only when it is one; a memory block has no name to
        // put in the failure text.
        const std::string source = fromMemory || !file ? std::string("the module") : static_cast<const char*>(file);
        auto refuse = [&](const std::string& why) {
            loadFailure = source + ": " + why;
            return 0u;
        };
        // Cleared up front, so a load that succeeds leaves the text empty and each refusal
        // replaces the previous reason.
        loadFailure.clear();
        if (!initialised)
            return refuse("the sound system is not initialised");
        if (!file)
            return refuse("no file given");
        if (recording && faults.refuseLoad)
            return refuse("refused by the recording backend");
        std::vector<uint8_t> fileBytes;
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (fromMemory) {
            // Zero means different things here: a memory block of length 0 is refused, while for a
            // file a length of 0 reads to the end.
            if (length == 0)
                return refuse("empty");
            data = static_cast<const uint8_t*>(file) + offset;
            size = length;
        } else {
            const std::string problem = readModuleFile(static_cast<const char*>(file), offset, length, fileBytes);
            if (!problem.empty())
                return refuse(problem);
            data = fileBytes.data();
            size = fileBytes.size();
        }
        // Checked ahead of the decoder, so damaged data is refused with its own reason and does
        // not reach libopenmpt.
        const std::string damage = moduleDamage(data, size);
        if (!damage.empty())
            return refuse("truncated or damaged: " + damage);
        // libopenmpt keeps no reference to the input after creation, so the file's bytes may be
        // freed when this function returns. The caller's memory block is likewise no longer
        // needed.
        openmpt_module* player =
            openmpt_module_create_from_memory2(data, size, &openmpt_log_func_silent, nullptr,
                                               &openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
        if (!player)
            return refuse("not a module");
        // What else the decoder found odd plays on: a note for whoever reads
        // stderr, not a failure.
        if (const char* warnings = openmpt_module_get_metadata(player, "warnings")) {
            if (*warnings)
                std::fprintf(stderr, "note: %s: %s\n", source.c_str(), warnings);
            // The string belongs to the caller once libopenmpt returns it, even when it is empty,
            // so it is freed outside the inner test.
            openmpt_free_string(warnings);
        }
        // libopenmpt ramps by default (-1 picks its usual strength); 0 turns
        // ramping off.
        openmpt_module_set_render_param(player, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH,
                                        (flags & LoadRamp) ? -1 : 0);
        std::lock_guard<std::mutex> hold(lock);
        uint32_t handle = nextHandle++;
        // Handle 0 means failure to the caller and no awaited module to mix, so the counter steps
        // over it when it wraps.
        if (nextHandle == 0)
            nextHandle = 1;
        modules[handle] = Module {player, false};
        return handle;
    }

    // Marks the module as playing, then waits on a running output until mix has reached it. The
    // lock is held from the lookup on, so mix can't see a half-made change such as a new position
    // with the old repeat count.
    bool play(uint32_t handle, uint32_t position, int flags, int reset)
    {
        std::unique_lock<std::mutex> hold(lock);
        auto found = modules.find(handle);
        if (found == modules.end() || (recording && faults.refusePlay))
            return false;
        openmpt_module* player = found->second.player;
        if (reset) {
            // The position packs two numbers: 0x00100002 means order 2, row 16. Both are checked
            // before the seek, so a refused position leaves the module where it was.
            const int32_t order = int32_t(position & 0xFFFF);
            const int32_t row = int32_t(position >> 16);
            if (order >= openmpt_module_get_num_orders(player))
                return false;
            // An order entry can hold a marker instead of a pattern, so the pattern number is
            // tested before its row count is asked for.
            const int32_t pattern = openmpt_module_get_order_pattern(player, order);
            if (pattern < 0 || pattern >= openmpt_module_get_num_patterns(player) ||
                row >= openmpt_module_get_pattern_num_rows(player, pattern))
                return false;
            // A seek restarts libopenmpt's channels: notes, volumes, effects.
            openmpt_module_set_position_order_row(player, order, row);
        }
        // Set on each call, since the same module may be played looped once and unlooped the next
        // time: -1 repeats without end, 0 plays through once.
        openmpt_module_set_repeat_count(player, (flags & PlayLoop) ? -1 : 0);
        found->second.playing = true;
        // Asks mix to report the first buffer that includes this module. The time is taken before
        // any waiting, so the delay in the statistics covers the whole wait.
        awaitedHandle = handle;
        playCalledAt = Clock::now();
        statistics.firstBufferDelay = -1.0;
        // With no running output there is nothing to wait for. The request stays pending, and the
        // first later mix with the module playing fills in the delay, which then includes the time
        // until BASS_Start or render.
        if (!output || !started)
            return true;
        // The wait releases the lock; otherwise mix could not get in to serve the request. Testing
        // the handle guards against wake-ups without cause and also catches a buffer served before
        // the wait began.
        const bool served = firstBuffer.wait_for(hold, FirstBufferTimeout, [this] { return awaitedHandle == 0; });
        if (!served) {
            // The device takes no data: nothing can be heard.
            awaitedHandle = 0;
            // The lock was released during the wait, so the entry is looked up again. Clearing the
            // flag keeps the module from sounding later, after the caller has been told that it
            // failed.
            found = modules.find(handle);
            if (found != modules.end())
                found->second.playing = false;
        }
        return served;
    }

    // Once this returns, no mix under way still includes the module, because mix holds the lock
    // for its whole run. The player keeps its position for a play without reset.
    bool stopChannel(uint32_t handle)
    {
        std::lock_guard<std::mutex> hold(lock);
        auto found = modules.find(handle);
        if (found == modules.end())
            return false;
        found->second.playing = false;
        return true;
    }

    // The lock keeps mix from reading the player while it is destroyed. The entry goes in the same
    // step, so no dangling pointer stays in the table.
    bool freeModule(uint32_t handle)
    {
        std::lock_guard<std::mutex> hold(lock);
        auto found = modules.find(handle);
        if (found == modules.end())
            return false;
        openmpt_module_destroy(found->second.player);
        modules.erase(found);
        return true;
    }

    void render(int16_t* out, size_t frames)
    {
        // With the device backend the output thread is the one mixing.
        if (recording && initialised && started)
            mix(out, frames);
        else
            std::fill(out, out + 2 * frames, int16_t(0));
    }

    // The stored rate outlives a release, so the flag decides whether it still counts.
    uint32_t rate() const { return initialised ? mixRate : 0; }

    OutputStatistics snapshot()
    {
        std::lock_guard<std::mutex> hold(lock);
        return statistics;
    }

    // Called by the output thread (or by render()), never with the lock held.
    void mix(int16_t* out, size_t frames) override
    {
        std::lock_guard<std::mutex> hold(lock);
        ++statistics.buffersRequested;
        bool anyPlaying = false;
        for (const auto& entry : modules)
            anyPlaying = anyPlaying || entry.second.playing;
        // A module that was stopped before its first buffer stays awaited and gets no delay
        // measured, until another play replaces the request or it plays again.
        if (awaitedHandle != 0) {
            auto awaited = modules.find(awaitedHandle);
            if (awaited == modules.end() || awaited->second.playing) {
                statistics.firstBufferDelay = std::chrono::duration<double>(Clock::now() - playCalledAt).count();
                awaitedHandle = 0;
                // The waiting play needs the lock to go on, and mix keeps it to the end, so play
                // returns after this whole request has been mixed.
                firstBuffer.notify_all();
            }
        }
        // The full request is counted even when a module ends partway through it.
        if (anyPlaying)
            statistics.framesPlayed += frames;
        // A request longer than the mixing space is cut up: 2500 frames become parts of 1024, 1024
        // and 452.
        while (frames > 0) {
            const size_t part = std::min<size_t>(frames, OutputBufferFrames);
            std::fill(sum.begin(), sum.begin() + std::ptrdiff_t(2 * part), 0.0f);
            for (auto& entry : modules) {
                Module& module = entry.second;
                if (!module.playing)
                    continue;
                // Float output: no dither noise (so a render is the same on
                // every run) and no clipping before the modules are summed.
                const size_t got =
                    openmpt_module_read_interleaved_float_stereo(module.player, int32_t(mixRate), part, scratch.data());
                if (got < part)
                    module.playing = false; // the end of a module played once
                // Past the end of a module the sum keeps what the others added, or zero, so the
                // rest of the part needs no separate silence. Two values are added for each frame,
                // left and right.
                for (size_t i = 0; i < 2 * got; ++i)
                    sum[i] += scratch[i];
            }
            for (size_t i = 0; i < 2 * part; ++i)
                out[i] = toSample(sum[i]);
            out += 2 * part;
            frames -= part;
        }
    }

private:
    // Also held by play around its wait on the condition below. Not recursive, so code that holds
    // it must not call mix or snapshot.
    std::mutex lock; // guards modules, the awaited play and the statistics
    std::condition_variable firstBuffer;
    std::map<uint32_t, Module> modules;
    uint32_t nextHandle = 1;
    uint32_t awaitedHandle = 0;
    Clock::time_point playCalledAt;
    OutputStatistics statistics;
    uint32_t mixRate = 0;
    // Only the calling thread touches these three.
    std::unique_ptr<Output> output;
    bool initialised = false;
    bool started = false;
    // Mixing space, so that mixing allocates nothing.
    std::array<float, 2 * OutputBufferFrames> scratch {};
    // Modules are added up here as floats, so two loud ones may pass 1.0 in between and are
    // clipped once, in the final conversion.
    std::array<float, 2 * OutputBufferFrames> sum {};
};

// Built on first use and shared by the BASS functions and the recording controls. Its destructor
// at program exit closes the output and frees the modules.
Engine& engine()
{
    static Engine instance;
    return instance;
}

} // namespace

std::string Call::text() const { return name + "(" + arguments + ")"; }

// Refers to the live list, which later calls extend and a backend switch empties; callTexts gives
// an independent copy.
const std::vector<Call>& Recording::calls() const { return engine().calls; }

std::vector<std::string> Recording::callTexts() const
{
    std::vector<std::string> texts;
    for (const Call& call : engine().calls)
        texts.push_back(call.text());
    return texts;
}

void Recording::clearCalls() { engine().calls.clear(); }

// Changes take effect from the next call and last until a backend is selected, which restores the
// defaults.
Faults& Recording::faults() { return engine().faults; }

uint32_t Recording::rate() const { return engine().rate(); }

void Recording::render(int16_t* interleavedStereo, size_t frames) { engine().render(interleavedStereo, frames); }

std::vector<int16_t> Recording::render(size_t frames)
{
    std::vector<int16_t> samples(2 * frames);
    render(samples.data(), frames);
    return samples;
}

bool Recording::renderToWav(const std::string& path, size_t frames)
{
    // Before BASS_Init the rate is 0, which the WAV writer refuses, so 44100 stands in and the
    // file holds silence.
    const uint32_t wavRate = rate();
    WavWriter wav;
    if (!wav.open(path, wavRate ? wavRate : 44100))
        return false;
    std::array<int16_t, 2 * OutputBufferFrames> block;
    while (frames > 0) {
        const size_t part = std::min<size_t>(frames, OutputBufferFrames);
        render(block.data(), part);
        // On failure the writer's destructor closes the file, and what was written so far stays on
        // disk.
        if (!wav.write(block.data(), part))
            return false;
        frames -= part;
    }
    // The header gets its final sizes here, so a file counts as written only if this step works
    // too.
    return wav.close();
}

// The object holds no data of its own and passes everything to the engine, so one instance serves
// every caller.
Recording& recording()
{
    static Recording controls;
    return controls;
}

Recording& useRecording()
{
    engine().switchBackend(true);
    return recording();
}

void useDevice() { engine().switchBackend(false); }

OutputStatistics outputStatistics() { return engine().snapshot(); }

std::string lastLoadFailure() { return engine().loadFailure; }

} // namespace Heron::Platform::Sound

using Heron::Platform::Sound::engine;
using Heron::Platform::Sound::hexPointer;
using Heron::Platform::Sound::numbers;

uint32_t BASS_GetVersion()
{
    auto& e = engine();
    e.record("BASS_GetVersion", "");
    return e.recording ? e.faults.version : Heron::Platform::Sound::Version;
}

// The call is recorded before it is carried out, so refused calls appear in the record too; the
// other functions here keep the same order.
int BASS_Init(int device, uint32_t rate, uint32_t flags, void* window)
{
    auto& e = engine();
    e.record("BASS_Init", numbers(device, rate, flags) + ", " + hexPointer(window));
    return e.init(device, rate) ? 1 : 0;
}

int BASS_Start()
{
    auto& e = engine();
    e.record("BASS_Start", "");
    return e.start() ? 1 : 0;
}

uint32_t BASS_MusicLoad(int fromMemory, const void* file, uint32_t offset, uint32_t length, uint32_t flags)
{
    auto& e = engine();
    // The text is built only when it will be kept. A name is recorded in quotes and a memory block
    // by its address, since its bytes are not text with a closing zero.
    if (e.recording) {
        std::string source =
            fromMemory || !file ? hexPointer(file) : "\"" + std::string(static_cast<const char*>(file)) + "\"";
        e.record("BASS_MusicLoad", std::to_string(fromMemory) + ", " + source + ", " + numbers(offset, length, flags));
    }
    return e.load(fromMemory, file, offset, length, flags);
}

int BASS_MusicPlayEx(uint32_t handle, uint32_t position, int flags, int reset)
{
    auto& e = engine();
    e.record("BASS_MusicPlayEx", numbers(handle, position, flags, reset));
    return e.play(handle, position, flags, reset) ? 1 : 0;
}

int BASS_ChannelStop(uint32_t handle)
{
    auto& e = engine();
    e.record("BASS_ChannelStop", numbers(handle));
    return e.stopChannel(handle) ? 1 : 0;
}

int BASS_MusicFree(uint32_t handle)
{
    auto& e = engine();
    e.record("BASS_MusicFree", numbers(handle));
    return e.freeModule(handle) ? 1 : 0;
}

int BASS_Stop()
{
    auto& e = engine();
    e.record("BASS_Stop", "");
    return e.stop() ? 1 : 0;
}

// After this a new BASS_Init is accepted, and handles from before it are unknown.
int BASS_Free()
{
    auto& e = engine();
    e.record("BASS_Free", "");
    return e.release() ? 1 : 0;
}
