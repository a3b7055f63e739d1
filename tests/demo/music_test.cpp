// The music as libopenmpt plays it at the intro's rate: a real module of the
// intended length and shape, parts and credit changes on the intro's
// timeline, a bright and wide mix that never clips, clean sample ends, and the
// picture-run curve keyed on the rows as they are played.
#include "content/demo.h"
#include "content/song.h"
#include "kit/module_player.h"
#include "kit/module_writer.h"

#include "assets/file_manager.h"
#include "intro/timeline.h"
#include "scene/curve.h"

#include <libopenmpt/libopenmpt.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using namespace Demo;

namespace {

constexpr int Rate = PlayerRate;
// The rows are found by playing the module in steps this many frames long.
constexpr int Step = 8;
constexpr double StepMs = Step * 1000.0 / Rate;

// One play of the module from the start to its end, as the intro's player
// hears it.
struct Playback {
    std::vector<float> sound; // interleaved stereo
    std::vector<double> rowMs; // start of every row in play order
    double endMs = 0; // where the last row ends
    double seconds() const { return double(sound.size() / 2) / Rate; }
};

// A module of one empty pattern of `rows` rows over `channels` channels,
// played once.
ItModule onePatternModule(int channels, int rows)
{
    ItModule m;
    m.channels = channels;
    ItPattern p;
    p.rows = rows;
    p.cells.resize(size_t(rows) * size_t(channels));
    m.patterns = {p};
    m.orders = {0};
    return m;
}

Playback play(const Bytes& bytes)
{
    openmpt::module mod(bytes.data(), bytes.size());
    Playback p;
    float buffer[2 * Step];
    size_t frames = 0;
    int order = -1, row = -1;
    while (size_t n = mod.read_interleaved_stereo(Rate, Step, buffer)) {
        if (mod.get_current_order() != order || mod.get_current_row() != row) {
            order = mod.get_current_order();
            row = mod.get_current_row();
            // The row began within this step: its middle is at most half a
            // step off. Back at the first row, the module has ended.
            const double ms = (double(frames) + Step / 2.0) * 1000.0 / Rate;
            if (order == 0 && row == 0 && !p.rowMs.empty()) {
                if (p.endMs == 0)
                    p.endMs = ms;
            } else if (p.endMs == 0) {
                p.rowMs.push_back(ms);
            }
        }
        p.sound.insert(p.sound.end(), buffer, buffer + 2 * n);
        frames += n;
    }
    return p;
}

void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2 * M_PI / double(length);
        const std::complex<double> turn(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += length) {
            std::complex<double> w(1);
            for (size_t j = 0; j < length / 2; ++j) {
                const std::complex<double> u = a[i + j], v = a[i + j + length / 2] * w;
                a[i + j] = u + v;
                a[i + j + length / 2] = u - v;
                w *= turn;
            }
        }
    }
}

// Shares of the power of both channels between `from` and `to` seconds
// below 250 Hz, up to 2 kHz, up to 6 kHz and above (Hann windows of 4096
// frames, half overlapping).
std::vector<double> bandShares(const std::vector<float>& sound, double from, double to)
{
    const size_t n = 4096;
    std::vector<double> window(n), bands(4, 0.0);
    for (size_t i = 0; i < n; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / n);
    double total = 0;
    for (size_t start = size_t(from * Rate); start + n <= size_t(to * Rate); start += n / 2)
        for (size_t channel = 0; channel < 2; ++channel) {
            std::vector<std::complex<double>> v(n);
            for (size_t i = 0; i < n; ++i)
                v[i] = sound[2 * (start + i) + channel] * window[i];
            fft(v);
            for (size_t k = 1; k < n / 2; ++k) {
                const double hz = double(k) * Rate / n, power = std::norm(v[k]);
                total += power;
                bands[hz < 250 ? 0 : hz < 2000 ? 1 : hz < 6000 ? 2 : 3] += power;
            }
        }
    for (double& b : bands)
        b /= total;
    return bands;
}

int sampleNumber(const ItModule& m, const std::string& name)
{
    for (size_t i = 0; i < m.samples.size(); ++i)
        if (m.samples[i].name == name)
            return int(i) + 1;
    return 0;
}

// The cells of one row in play order.
std::vector<ItCell> cellsOfRow(const ItModule& m, int playRow)
{
    for (int o : m.orders) {
        const ItPattern& p = m.patterns[size_t(o)];
        if (playRow < p.rows)
            return std::vector<ItCell>(p.cells.begin() + ptrdiff_t(playRow) * m.channels,
                                       p.cells.begin() + ptrdiff_t(playRow + 1) * m.channels);
        playRow -= p.rows;
    }
    return {};
}

class DemoMusic : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        song = new Song(composeSong());
        bytes = new Bytes(writeImpulseTracker(song->module));
        played = new Playback(play(*bytes));
    }
    static void TearDownTestSuite()
    {
        delete played;
        delete song;
        delete bytes;
        played = nullptr;
        song = nullptr;
        bytes = nullptr;
    }
    std::unique_ptr<openmpt::module> load() const
    {
        return std::make_unique<openmpt::module>(bytes->data(), bytes->size());
    }
    static Song* song;
    static Bytes* bytes;
    static Playback* played;
};
Song* DemoMusic::song = nullptr;
Bytes* DemoMusic::bytes = nullptr;
Playback* DemoMusic::played = nullptr;

} // namespace

TEST_F(DemoMusic, LoadsAsAnImpulseTrackerModuleOfTheIntrosLength)
{
    auto mod = load();
    EXPECT_EQ(mod->get_metadata("type"), "it");
    EXPECT_EQ(mod->get_metadata("title"), "Brakel QVRT Fast Intro");
    EXPECT_EQ(mod->get_metadata("warnings"), "");
    EXPECT_GE(played->seconds(), 58.0) << "the intro plays 58 s";
    EXPECT_LT(played->seconds(), 62.0);
    EXPECT_EQ(mod->get_num_channels(), song->module.channels);
    EXPECT_GE(mod->get_num_channels(), 8);
    EXPECT_EQ(mod->get_num_samples(), int(song->module.samples.size()));
    EXPECT_EQ(mod->get_num_patterns(), int(song->module.patterns.size()));
    for (int i = 0; i < mod->get_num_samples(); ++i)
        EXPECT_FALSE(mod->get_sample_names()[size_t(i)].empty());
}

TEST_F(DemoMusic, RowsStartWhereTheGeneratorExpectsThemAsPlayed)
{
    // Three views of one timing: the generator's own count of whole-sample
    // ticks, libopenmpt asked row by row (what the curve is keyed on), and
    // the rows as they turn up while the module plays.
    const std::vector<double> asked = playedRowTimesMs(*bytes, song->module);
    ASSERT_EQ(played->rowMs.size(), asked.size());
    ASSERT_EQ(song->rowTimesMs.size(), asked.size() + 1);
    for (size_t r = 0; r < asked.size(); ++r) {
        ASSERT_NEAR(played->rowMs[r], asked[r], StepMs / 2 + 0.01) << "row " << r;
        ASSERT_NEAR(song->rowTimesMs[r], asked[r], 0.01) << "row " << r;
    }
    EXPECT_NEAR(song->rowTimesMs.back(), played->endMs, StepMs / 2 + 0.01);
}

TEST_F(DemoMusic, PartsStartOnThePhaseBoundariesOfTheIntro)
{
    // Beat with the credits at 10 s, the break under the title at 27.7 s,
    // the drive from 28.342 s, the end from 53.799 s: within a millisecond
    // as played, although the player's ticks are whole samples.
    struct Boundary {
        int row;
        double ms;
    };
    const Boundary boundaries[] = {{song->introRow, 0},
                                   {song->beatRow, Heron::Timeline::SceneEnd},
                                   {song->breakRow, Heron::Timeline::CreditsEnd},
                                   {song->driveRow, Heron::Timeline::TitleEnd},
                                   {song->endRow, Heron::Timeline::PictureRunEnd}};
    for (const Boundary& b : boundaries)
        EXPECT_NEAR(played->rowMs[size_t(b.row)], b.ms, 1.0 + StepMs / 2) << "row " << b.row;
}

TEST_F(DemoMusic, EveryCreditChangeIsAStrongBeat)
{
    // The timeline changes the credit at these times: each is within 10 ms
    // of a beat as played, and that beat is the first of a bar with a kick,
    // a crash and a new chord on it.
    const int kick = sampleNumber(song->module, "Kick"), crash = sampleNumber(song->module, "Crash"),
              pad = sampleNumber(song->module, "Pad");
    ASSERT_EQ(song->creditBarRows.size(), 6u);
    using Heron::Timeline::CreditPeriod;
    using Heron::Timeline::FirstCreditChange;
    const double changes[] = {FirstCreditChange, FirstCreditChange + CreditPeriod, FirstCreditChange + 2 * CreditPeriod,
                              FirstCreditChange + 3 * CreditPeriod, FirstCreditChange + 4 * CreditPeriod};
    for (int i = 0; i < 5; ++i) {
        const double t = changes[i];
        int nearest = song->beatRow;
        for (int r = song->beatRow; r < song->breakRow; r += Song::RowsPerBeat)
            if (std::fabs(played->rowMs[size_t(r)] - t) < std::fabs(played->rowMs[size_t(nearest)] - t))
                nearest = r;
        EXPECT_NEAR(played->rowMs[size_t(nearest)], t, 10.0) << "credit change at " << t;
        EXPECT_EQ(nearest, song->creditBarRows[size_t(i) + 1]) << "credit change at " << t << " is no downbeat";
        int kicks = 0, crashes = 0, chordTones = 0;
        for (const ItCell& c : cellsOfRow(song->module, nearest)) {
            kicks += c.sample == kick;
            crashes += c.sample == crash;
            chordTones += c.sample == pad;
        }
        EXPECT_EQ(kicks, 1) << t;
        EXPECT_EQ(crashes, 1) << t;
        EXPECT_EQ(chordTones, 3) << t;
    }

    // And heard so: the rise in level from the 60 ms before a credit change
    // to the 60 ms after it is at least a decibel above that of the typical
    // beat of the credits.
    auto level = [&](double ms) {
        double sum = 0;
        const size_t first = size_t(ms * Rate / 1000), frames = size_t(Rate) * 60 / 1000;
        for (size_t i = 2 * first; i < 2 * (first + frames); ++i)
            sum += double(played->sound[i]) * played->sound[i];
        return 10 * std::log10(sum / double(frames));
    };
    auto attack = [&](double ms) { return level(ms) - level(ms - 60); };
    std::vector<double> others;
    for (int r = song->beatRow; r < song->breakRow - Song::RowsPerBeat; r += Song::RowsPerBeat)
        if (std::find(song->creditBarRows.begin() + 1, song->creditBarRows.end(), r) == song->creditBarRows.end())
            others.push_back(attack(played->rowMs[size_t(r)]));
    std::sort(others.begin(), others.end());
    const double typical = others[others.size() / 2];
    for (double t : changes)
        EXPECT_GT(attack(t), typical + 1.0) << "the credit change at " << t << " is heard as a weak beat";
}

TEST_F(DemoMusic, TheDriveIsBrightAndWide)
{
    // Under the picture run: at least 5 % of the power between 2 and 6 kHz
    // (hats, shaker, the lead's upper harmonics) and the side signal within
    // 9 dB of the mid (echoes and voices spread to both sides).
    const double from = 28.342, to = 53.799;
    const std::vector<double> shares = bandShares(played->sound, from, to);
    EXPECT_GE(shares[2], 0.05) << "below 250 Hz " << shares[0] << ", to 2 kHz " << shares[1] << ", above 6 kHz "
                               << shares[3];
    EXPECT_LT(shares[0], 0.6) << "the low end still dominates";
    double mid = 0, side = 0;
    for (size_t i = size_t(from * Rate); i < size_t(to * Rate); ++i) {
        const double l = played->sound[2 * i], r = played->sound[2 * i + 1];
        mid += (l + r) * (l + r) / 4;
        side += (l - r) * (l - r) / 4;
    }
    EXPECT_GE(10 * std::log10(side / mid), -9.0);
}

TEST_F(DemoMusic, StaysBelowMinusOneDecibelWithSoundInEveryPart)
{
    // Loud, but with a decibel of headroom over the whole play and no
    // sample at full scale; silence only in the last moments of the fade.
    const double ceiling = std::pow(10.0, -1.0 / 20);
    double peak = 0;
    size_t clipped = 0;
    for (float x : played->sound) {
        peak = std::max(peak, double(std::fabs(x)));
        clipped += std::fabs(x) >= 1.0f;
    }
    EXPECT_LE(peak, ceiling);
    EXPECT_GT(peak, 0.5) << "far quieter than it may be";
    EXPECT_EQ(clipped, 0u);
    for (int second = 0; second < 58; ++second) {
        double sum = 0;
        const size_t first = size_t(second) * Rate * 2, last = first + size_t(Rate) * 2;
        for (size_t i = first; i < last; ++i)
            sum += double(played->sound[i]) * played->sound[i];
        EXPECT_GT(std::sqrt(sum / double(last - first)), 0.005) << "second " << second;
    }
}

TEST_F(DemoMusic, HasFadedOutWhenTheIntroStopsAt58Seconds)
{
    // The intro stops the music at 58 s: by then the last chord must have
    // faded, or the ending is heard cut off. Compared with the drive under
    // the picture run, the last quarter second is at least 20 dB quieter.
    auto rms = [&](double from, double to) {
        double sum = 0;
        const size_t first = size_t(from * Rate) * 2, last = size_t(to * Rate) * 2;
        for (size_t i = first; i < last; ++i)
            sum += double(played->sound[i]) * played->sound[i];
        return std::sqrt(sum / double(last - first));
    };
    const double drive = rms(40.0, 50.0), last = rms(57.75, 58.0);
    EXPECT_GT(last, 0.0) << "still sounding, not cut before the end";
    EXPECT_LT(last, drive * 0.1) << "the drive at " << drive << ", the last quarter second at " << last;
}

TEST_F(DemoMusic, SamplesEndAndLoopWithoutClicks)
{
    // A sample that stops short of zero, or a loop whose end does not meet
    // its beginning, clicks on every note.
    for (const ItSample& s : song->module.samples) {
        ASSERT_GT(s.data.size(), 441u) << s.name;
        int peak = 1;
        for (int16_t v : s.data)
            peak = std::max(peak, std::abs(int(v)));
        auto largestStep = [&](size_t first, size_t last) {
            int step = 0;
            for (size_t i = first + 1; i < last; ++i)
                step = std::max(step, std::abs(s.data[i] - s.data[i - 1]));
            return step;
        };
        if (s.loop) {
            const int jump = std::abs(s.data[s.loopBegin] - s.data[s.loopEnd - 1]);
            EXPECT_LE(jump, largestStep(s.loopBegin, s.loopEnd)) << s.name << ": the loop jumps";
        } else {
            EXPECT_LE(std::abs(int(s.data.back())), peak / 200) << s.name << " stops short of silence";
            int tail = 0;
            for (size_t i = s.data.size() - 44; i < s.data.size(); ++i)
                tail = std::max(tail, std::abs(int(s.data[i])));
            EXPECT_LE(tail, peak / 4) << s.name << ": the last millisecond is not faded";
        }
    }
}

TEST_F(DemoMusic, StartsOverQuietlyWhenItLoops)
{
    // The intro's player repeats the module at its end: the turn from the
    // silent last rows to the soft first chord has no step in it.
    auto mod = load();
    mod->set_repeat_count(1);
    const size_t end = played->sound.size() / 2, around = size_t(Rate) / 20;
    std::vector<float> sound(2 * (end + around));
    ASSERT_EQ(mod->read_interleaved_stereo(Rate, end + around, sound.data()), end + around);
    float step = 0, level = 0;
    for (size_t i = 2 * (end - around) + 2; i < sound.size(); ++i) {
        step = std::max(step, std::fabs(sound[i] - sound[i - 2]));
        level = std::max(level, std::fabs(sound[i]));
    }
    EXPECT_LT(level, 0.05f);
    EXPECT_LT(step, 0.01f);
}

TEST_F(DemoMusic, PictureRunChangesOnRowsAsPlayedWithShortWhiteAccents)
{
    // The curve as the intro reads it, at every millisecond of the picture
    // run: every change of picture within 2 ms of the start of a drive row
    // as libopenmpt plays it; white frames 1 s at most in all and never
    // longer than an eighth note (two rows) at a time.
    const std::vector<DemoFile> files = buildDemo();
    char pattern[] = "/tmp/heron-curve-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    for (const DemoFile& f : files)
        if (f.name == "efectos.tcv")
            writeDemo(folder, {f});
    Heron::FileManager assets;
    Heron::Curve curve;
    assets.loadCurves((folder + "/efectos").c_str(), curve);
    std::filesystem::remove_all(folder);

    std::vector<int> pictureValues;
    for (const PictureKey& k : pictureKeys())
        if (k.picture)
            pictureValues.push_back(k.value);
    const std::vector<double>& rows = played->rowMs;
    const double eighthMs =
        2 * (rows[size_t(song->endRow)] - rows[size_t(song->driveRow)]) / (song->endRow - song->driveRow);
    int previous = -1, white = 0, gap = 0, longestGap = 0, changes = 0;
    double worst = 0;
    for (int t = Heron::Timeline::TitleEnd; t < Heron::Timeline::PictureRunEnd; ++t) {
        const int k = int(curve.value(t, 0));
        const bool blank = std::find(pictureValues.begin(), pictureValues.end(), k) == pictureValues.end();
        white += blank;
        gap = blank ? gap + 1 : 0;
        longestGap = std::max(longestGap, gap);
        if (previous >= 0 && k != previous) {
            ++changes;
            double nearest = 1e9;
            for (int r = song->driveRow; r < song->endRow; ++r)
                nearest = std::min(nearest, std::fabs(rows[size_t(r)] - t));
            worst = std::max(worst, nearest);
            EXPECT_LE(nearest, 2.0 - StepMs / 2) << "a picture changes off the rows at " << t;
        }
        previous = k;
    }
    EXPECT_GE(changes, 60);
    EXPECT_LE(white, 1000);
    EXPECT_LE(longestGap, int(eighthMs) + 1);
    EXPECT_GT(white, 0) << "white accents are part of the run";
    EXPECT_EQ(int(curve.value(Heron::Timeline::PictureRunEnd - 1, 0)), 60)
        << "the title returns at the close of the run";
}

TEST_F(DemoMusic, RowTimesFollowSpeedAndTempoCommandsInWholeSampleTicks)
{
    ItModule m = onePatternModule(1, 32);
    m.initialSpeed = 6;
    m.initialTempo = 125;
    std::vector<ItCell>& cells = m.patterns[0].cells;
    cells[1].command = 'A';
    cells[1].parameter = 3;
    cells[2].command = 'T';
    cells[2].parameter = 250;
    cells[3].command = 'T';
    cells[3].parameter = 120; // 918.75 samples a tick, played as 918
    std::vector<double> t = rowStartTimesMs(m);
    ASSERT_EQ(t.size(), 33u);
    EXPECT_DOUBLE_EQ(t[1], 120.0); // 6 ticks of 882 samples
    EXPECT_DOUBLE_EQ(t[2], 180.0); // 3 ticks of 882 samples
    EXPECT_DOUBLE_EQ(t[3], 210.0); // 3 ticks of 441 samples
    EXPECT_DOUBLE_EQ(t[4], 210.0 + 3 * 918 * 1000.0 / 44100);
    EXPECT_EQ(samplesPerTick(120), 918);
    EXPECT_EQ(samplesPerTick(125), 882);
    EXPECT_EQ(samplesPerTick(120, 48000), 1000);
}

TEST(DemoModuleWriter, PacesRowsOntoTheirTargetTimes)
{
    // Rows asked to last 125 ms each at speed 6, which no single tempo
    // gives in whole-sample ticks: the pacing mixes tempos so that every
    // row starts within about half a millisecond of its target (half the
    // step between neighbouring tempos at most), and the player agrees.
    ItModule m = onePatternModule(2, 200);
    m.initialSpeed = 6;
    m.initialTempo = 120;
    m.patterns[0].cells[0].note = 60;
    m.patterns[0].cells[0].sample = 1;
    ItSample s;
    s.name = "Click";
    s.data.assign(100, 1000);
    m.samples = {s};
    std::vector<double> targets;
    for (int r = 0; r <= 200; ++r)
        targets.push_back(r * 125.0);
    paceRows(m, 1, targets);
    const std::vector<double> model = rowStartTimesMs(m);
    const std::vector<double> asked = playedRowTimesMs(writeImpulseTracker(m), m);
    int tempoChanges = 0;
    for (int r = 0; r < 200; ++r) {
        EXPECT_NEAR(model[size_t(r)], targets[size_t(r)], 0.6) << r;
        EXPECT_NEAR(asked[size_t(r)], model[size_t(r)], 0.01) << r;
        tempoChanges += m.patterns[0].cells[size_t(r) * 2 + 1].command == 'T';
        EXPECT_EQ(m.patterns[0].cells[size_t(r) * 2].command, 0) << "only the pacing channel changes";
    }
    EXPECT_NEAR(model[200], 25000.0, 0.6);
    EXPECT_GT(tempoChanges, 0);
    EXPECT_LT(tempoChanges, 100);

    // A tempo command elsewhere, or targets that do not match the rows, are
    // refused.
    ItModule wrong = m;
    wrong.patterns[0].cells[4].command = 'T';
    wrong.patterns[0].cells[4].parameter = 100;
    EXPECT_THROW(paceRows(wrong, 1, targets), std::invalid_argument);
    targets.pop_back();
    EXPECT_THROW(paceRows(m, 1, targets), std::invalid_argument);

    // Bytes that are no module cannot be timed.
    EXPECT_THROW(playedRowTimesMs(Bytes(64, 0x55), m), std::runtime_error);
}

TEST(DemoModuleWriter, RefusesWhatTheFormatCannotHold)
{
    ItModule m = onePatternModule(1, 16); // below the 32 rows a pattern must have
    EXPECT_THROW(writeImpulseTracker(m), std::invalid_argument);
    m.patterns[0].rows = 32;
    m.patterns[0].cells.resize(32);
    m.patterns[0].cells[0].note = 130;
    EXPECT_THROW(writeImpulseTracker(m), std::invalid_argument);
    m.patterns[0].cells[0].note = 60;
    m.patterns[0].cells[0].sample = 1; // no such sample
    EXPECT_THROW(writeImpulseTracker(m), std::invalid_argument);
}
