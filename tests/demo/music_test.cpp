// The music as libopenmpt plays it: a real module of the intended length and
// shape, sections on the intro's phase boundaries, and levels that are
// audible without clipping.
#include "module_writer.h"
#include "song.h"

#include <libopenmpt/libopenmpt.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Demo;

namespace {

class DemoMusic : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        song = new Song(composeSong());
        bytes = new Bytes(writeImpulseTracker(song->module));
    }
    static void TearDownTestSuite() {
        delete song;
        delete bytes;
        song = nullptr;
        bytes = nullptr;
    }
    std::unique_ptr<openmpt::module> load() const {
        return std::make_unique<openmpt::module>(bytes->data(), bytes->size());
    }
    static Song* song;
    static Bytes* bytes;
};
Song* DemoMusic::song = nullptr;
Bytes* DemoMusic::bytes = nullptr;

} // namespace

TEST_F(DemoMusic, LoadsAsAnImpulseTrackerModuleOfTheIntrosLength) {
    auto mod = load();
    EXPECT_EQ(mod->get_metadata("type"), "it");
    EXPECT_EQ(mod->get_metadata("title"), "Brakel QVRT Fast Intro");
    EXPECT_EQ(mod->get_metadata("warnings"), "");
    EXPECT_GE(mod->get_duration_seconds(), 58.0);
    EXPECT_LT(mod->get_duration_seconds(), 62.0);
    EXPECT_EQ(mod->get_num_channels(), song->module.channels);
    EXPECT_GE(mod->get_num_channels(), 8);
    EXPECT_EQ(mod->get_num_samples(), 10);
    EXPECT_EQ(mod->get_num_patterns(), int(song->module.patterns.size()));
    for (int i = 0; i < mod->get_num_samples(); ++i) EXPECT_FALSE(mod->get_sample_names()[i].empty());
}

TEST_F(DemoMusic, SectionsStartOnThePhaseBoundariesOfTheIntro) {
    // Where libopenmpt places the first row of each part, against the
    // intro's timeline (beat at 10 s with the credits, the break under the
    // title at 27.7 s, the drive from 28.342 s, the end from 53.799 s). The
    // player rounds every tick to whole output samples, which moves a part by
    // some milliseconds against the exact tick lengths: about a frame at most.
    auto mod = load();
    struct Boundary {
        int row;
        double seconds, tolerance;
    };
    const Boundary boundaries[] = {
        {song->beatRow, 10.0, 0.01}, {song->breakRow, 27.7, 0.02}, {song->driveRow, 28.342, 0.025}, {song->endRow, 53.799, 0.025}};
    for (const Boundary& b : boundaries) {
        // Play order row -> (order, row).
        int order = 0, row = b.row;
        while (row >= song->module.patterns[song->module.orders[order]].rows) row -= song->module.patterns[song->module.orders[order++]].rows;
        double at = mod->set_position_order_row(order, row);
        EXPECT_NEAR(at, b.seconds, b.tolerance) << "order " << order << " row " << row;
        EXPECT_NEAR(song->rowTimesMs[b.row] / 1000.0, at, 0.02) << "our timing and the player's differ";
    }
    EXPECT_NEAR(song->rowTimesMs.back() / 1000.0, mod->get_duration_seconds(), 0.05);
}

TEST_F(DemoMusic, RendersAudibleUnclippedSoundInEveryPart) {
    auto mod = load();
    const int rate = 44100;
    std::vector<float> buffer(size_t(rate) * 2);
    double totalPeak = 0;
    int second = 0;
    while (true) {
        size_t n = mod->read_interleaved_stereo(rate, rate, buffer.data());
        if (n == 0) break;
        double peak = 0, sum = 0;
        for (size_t i = 0; i < 2 * n; ++i) {
            peak = std::max(peak, double(std::fabs(buffer[i])));
            sum += double(buffer[i]) * buffer[i];
        }
        double rms = std::sqrt(sum / (2 * n));
        // Silence only in the last moments of the fade-out.
        if (second < 58) {
            EXPECT_GT(rms, 0.005) << "second " << second;
        }
        EXPECT_LT(peak, 1.0) << "clipping in second " << second;
        totalPeak = std::max(totalPeak, peak);
        ++second;
    }
    EXPECT_GE(second, 58);
    EXPECT_GT(totalPeak, 0.3);
}

TEST_F(DemoMusic, HasFadedOutWhenTheIntroStopsAt58Seconds) {
    // The intro stops the music at 58 s: by then the last chord must have
    // faded, or the ending is heard cut off. Compared with the drive under
    // the picture run, the last quarter second is at least 20 dB quieter.
    auto mod = load();
    const int rate = 44100;
    // Played from the start: a seek would not sound the notes held across it.
    std::vector<float> sound(size_t(58 * rate) * 2);
    ASSERT_EQ(mod->read_interleaved_stereo(rate, sound.size() / 2, sound.data()), sound.size() / 2);
    auto rms = [&](double from, double to) {
        double sum = 0;
        const size_t first = size_t(from * rate) * 2, last = size_t(to * rate) * 2;
        for (size_t i = first; i < last; ++i) sum += double(sound[i]) * sound[i];
        return std::sqrt(sum / double(last - first));
    };
    const double drive = rms(40.0, 50.0), last = rms(57.75, 58.0);
    EXPECT_GT(last, 0.0) << "still sounding, not cut before the end";
    EXPECT_LT(last, drive * 0.1) << "the drive at " << drive << ", the last quarter second at " << last;
}

TEST_F(DemoMusic, RowTimesFollowSpeedAndTempoCommands) {
    ItModule m;
    m.channels = 1;
    m.initialSpeed = 6;
    m.initialTempo = 125;
    ItPattern p;
    p.rows = 32;
    p.cells.resize(32);
    p.cells[1].command = 'A';
    p.cells[1].parameter = 3;
    p.cells[2].command = 'T';
    p.cells[2].parameter = 250;
    m.patterns = {p};
    m.orders = {0};
    std::vector<double> t = rowStartTimesMs(m);
    ASSERT_EQ(t.size(), 33u);
    EXPECT_DOUBLE_EQ(t[1], 120.0); // 6 ticks of 20 ms
    EXPECT_DOUBLE_EQ(t[2], 180.0); // 3 ticks of 20 ms
    EXPECT_DOUBLE_EQ(t[3], 210.0); // 3 ticks of 10 ms
}

TEST(DemoModuleWriter, RefusesWhatTheFormatCannotHold) {
    ItModule m;
    m.channels = 1;
    ItPattern p;
    p.rows = 16; // below the 32 rows a pattern must have
    p.cells.resize(16);
    m.patterns = {p};
    m.orders = {0};
    EXPECT_THROW(writeImpulseTracker(m), std::invalid_argument);
    m.patterns[0].rows = 32;
    m.patterns[0].cells.resize(32);
    m.patterns[0].cells[0].note = 130;
    EXPECT_THROW(writeImpulseTracker(m), std::invalid_argument);
    m.patterns[0].cells[0].note = 60;
    m.patterns[0].cells[0].sample = 1; // no such sample
    EXPECT_THROW(writeImpulseTracker(m), std::invalid_argument);
}
