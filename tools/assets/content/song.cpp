#include "content/song.h"

#include "intro/timeline.h"
#include "kit/synth.h"

#include <algorithm>
#include <cmath>

namespace Demo {

namespace {

namespace T = Heron::Timeline;

// The drums and the bass in the middle; hats, echoes, arpeggio and pad
// spread to both sides.
enum Channel {
    Kick,
    Clap,
    HatLeft,
    HatRight,
    Shake,
    Bass,
    Lead,
    LeadEchoRight,
    LeadEchoLeft,
    Arp,
    ArpEcho,
    Pad1,
    Pad2,
    Pad3,
    Fx,
    SpeedControl,
    TempoControl,
    ChannelCount
};
enum SampleNumber { SKick = 1, SClap, SClosedHat, SOpenHat, SShaker, SBass, SLead, SPad, SPluck, SCrash, SRiser };

// Notes as the tracker counts them: C-5 is 60.
enum Note {
    C4 = 48,
    D4 = 50,
    E4 = 52,
    F4 = 53,
    G4 = 55,
    A4 = 57,
    B4 = 59,
    C5 = 60,
    D5 = 62,
    E5 = 64,
    F5 = 65,
    G5 = 67,
    A5 = 69,
    B5 = 71,
    C6 = 72,
    D6 = 74,
    E6 = 76
};

struct Chord {
    int tones[3]; // pad voicing
    int bass; // root, two octaves and a bit down
};
const Chord Am {{A4, C5, E5}, 33}, Fmaj {{A4, C5, F5}, 29}, Cmaj {{G4, C5, E5}, 36}, Gmaj {{G4, B4, D5}, 31};

struct MelodyNote {
    int row, note, length;
};
using Bar = std::vector<MelodyNote>;

// The lead's two phrases over Am F C G, bar by bar.
const std::vector<Bar> phraseA = {
    {{0, E5, 4}, {4, D5, 4}, {8, C5, 4}, {12, D5, 2}, {14, E5, 2}},
    {{0, A5, 6}, {6, G5, 2}, {8, F5, 4}, {12, E5, 4}},
    {{0, E5, 4}, {4, G5, 4}, {8, C6, 6}, {14, B5, 2}},
    {{0, D6, 8}, {8, B5, 4}, {12, G5, 4}},
};
const std::vector<Bar> phraseB = {
    {{0, C6, 4}, {4, B5, 2}, {6, A5, 2}, {8, E5, 8}},
    {{0, F5, 4}, {4, A5, 4}, {8, C6, 4}, {12, A5, 4}},
    {{0, G5, 6}, {6, E5, 2}, {8, G5, 4}, {12, C6, 4}},
    {{0, B5, 4}, {4, D6, 4}, {8, B5, 4}, {12, G5, 2}, {14, A5, 2}},
};

class Writer {
public:
    explicit Writer(ItModule& m) : module(m) { }

    // Appends a pattern to the module and the order list; returns its first
    // row in play order. Rows are addressed in play order from then on.
    int pattern(int rows)
    {
        ItPattern p;
        p.rows = rows;
        p.cells.resize(size_t(rows) * ChannelCount);
        module.patterns.push_back(p);
        module.orders.push_back(int(module.patterns.size()) - 1);
        starts.push_back(rowCount);
        rowCount += rows;
        return starts.back();
    }
    int rows() const { return rowCount; }
    ItCell& cell(int row, int channel)
    {
        size_t p = size_t(std::upper_bound(starts.begin(), starts.end(), row) - starts.begin()) - 1;
        return module.patterns[p].at(row - starts[p], channel, ChannelCount);
    }
    void note(int row, int channel, int note, int sample, int volume = -1)
    {
        ItCell& c = cell(row, channel);
        c.note = note;
        c.sample = sample;
        c.volume = volume;
    }
    void cut(int row, int channel) { note(row, channel, NoteCut, 0); }
    void volume(int row, int channel, int v) { cell(row, channel).volume = v; }
    void effect(int row, int channel, char command, uint8_t parameter)
    {
        cell(row, channel).command = command;
        cell(row, channel).parameter = parameter;
    }

    // When the rows appended next should start: `rows` rows evenly from
    // `fromMs` up to `toMs`.
    void timeEvenly(int rows, double fromMs, double toMs)
    {
        for (int r = 0; r < rows; ++r)
            targets.push_back(fromMs + (toMs - fromMs) * r / rows);
        endMs = toMs;
    }
    // The same, each row as long as its number of ticks says.
    void timeByTicks(const std::vector<int>& ticks, double fromMs, double toMs)
    {
        int total = 0;
        for (int t : ticks)
            total += t;
        int before = 0;
        for (int t : ticks) {
            targets.push_back(fromMs + (toMs - fromMs) * before / total);
            before += t;
        }
        endMs = toMs;
    }
    std::vector<double> paceTargets() const
    {
        std::vector<double> all = targets;
        all.push_back(endMs);
        return all;
    }

    void padChord(int row, const Chord& c, int volume)
    {
        for (int k = 0; k < 3; ++k)
            note(row, Pad1 + k, c.tones[k], SPad, volume);
    }
    void padVolume(int row, int v)
    {
        for (int k = 0; k < 3; ++k)
            volume(row, Pad1 + k, v);
    }
    void melody(int barRow, const Bar& bar, int volume, int transpose = 0)
    {
        for (const MelodyNote& n : bar) {
            note(barRow + n.row, Lead, n.note + transpose, SLead, volume);
            // Long notes sing: vibrato from their third row on.
            for (int r = 2; r < n.length; ++r)
                effect(barRow + n.row + r, Lead, 'H', 0x34);
        }
    }
    // Chord tones an octave up, `step` rows apart over `rows` rows; the first
    // of each chord's turn a little louder.
    void arpeggio(int barRow, const Chord& c, int step, int volume, int rows = Song::RowsPerBar)
    {
        const int order[4] = {0, 1, 2, 1};
        for (int r = 0, i = 0; r < rows; r += step, ++i) {
            int tone = c.tones[order[i % 4]] + 12;
            note(barRow + r, Arp, tone, SPluck, (i % 4 == 0) ? volume : volume * 3 / 4);
        }
    }
    // Sixteenth hats from side to side, the off-beat eighth open; the
    // shaker grain between them when `shaker` is above 0.
    void hats(int barRow, int rows, int volume, int shaker)
    {
        for (int k = 0; k < rows; ++k) {
            const int channel = k % 2 == 0 ? HatLeft : HatRight;
            if (k % 4 == 2)
                note(barRow + k, channel, C5, SOpenHat, volume);
            else
                note(barRow + k, channel, C5, SClosedHat, k % 2 ? volume * 2 / 3 : volume * 5 / 6);
            if (shaker > 0)
                note(barRow + k, Shake, C5, SShaker, k % 2 ? shaker : shaker * 2 / 3);
        }
    }
    void kicks(int barRow, int beats, int volume)
    {
        for (int b = 0; b < beats; ++b)
            note(barRow + 4 * b, Kick, C5, SKick, b == 0 ? 64 : volume);
    }
    // A clap on every second beat of `beats`.
    void claps(int barRow, int beats, int volume)
    {
        for (int b = 1; b < beats; b += 2)
            note(barRow + 4 * b, Clap, C5, SClap, volume);
    }
    // Eighth bass on the root, the last eighth of each half bar an octave up.
    void eighthBass(int barRow, int rows, const Chord& c)
    {
        for (int k = 0; k < rows; k += 2) {
            int root = c.bass + ((k % 8 == 6) ? 12 : 0);
            note(barRow + k, Bass, root, SBass, k == 0 ? 56 : (k % 4 == 0) ? 46 : 36);
        }
    }

    // The last eighth before a downbeat held back: hats, shaker, bass and
    // arpeggio stop at `row` and stay silent for two rows, and the pad dips,
    // so that what comes next lands.
    void breath(int row)
    {
        for (int channel : {HatLeft, HatRight, Shake, Bass, Arp}) {
            cut(row, channel);
            cell(row + 1, channel) = ItCell {};
        }
        padVolume(row, 14);
    }

    // The tracker's echo: every note, cut and volume of `from` repeated
    // `delay` rows later on `to`, its volume scaled by `gain`, for the
    // source rows [first, last). Cells the echo would land on that hold
    // something already are left alone.
    void echo(int from, int to, int delay, double gain, int first, int last)
    {
        for (int r = first; r < last && r + delay < rowCount; ++r) {
            const ItCell source = cell(r, from);
            ItCell& target = cell(r + delay, to);
            if (!target.empty())
                continue;
            if (source.note >= 0) {
                target.note = source.note;
                target.sample = source.sample;
            }
            if (source.volume >= 0)
                target.volume = int(std::lround(source.volume * gain));
            if (source.command == 'H') {
                target.command = 'H';
                target.parameter = source.parameter;
            }
        }
    }

    ItModule& module;

private:
    std::vector<int> starts;
    int rowCount = 0;
    std::vector<double> targets;
    double endMs = 0;
};

} // namespace

Song composeSong()
{
    Song song;
    ItModule& m = song.module;
    m.title = "Brakel QVRT Fast Intro";
    m.channels = ChannelCount;
    m.channelPan = {32, 29, 10, 54, 44, 32, 27, 58, 6, 14, 50, 2, 32, 62, 32, 32, 32};
    m.initialSpeed = 6;
    m.initialTempo = 120;
    m.globalVolume = 128;
    m.mixVolume = 80;
    m.message = "Music for the HERON engine's intro.\nEvery sample synthesized and every note placed by heron-assets.";
    m.samples = {Synth::kick(), Synth::clap(), Synth::closedHat(), Synth::openHat(), Synth::shaker(), Synth::bass(),
                 Synth::lead(), Synth::pad(),  Synth::pluck(),     Synth::crash(),   Synth::riser()};
    Writer w(m);
    const int bar = Song::RowsPerBar;

    // Intro, 5 bars at 120 beats a minute (0 to 10 s): the pad swells while
    // the background fades in, a plucked arpeggio joins, hats and a riser
    // lead into the beat.
    song.introRow = w.pattern(5 * bar);
    w.timeEvenly(5 * bar, 0, T::SceneEnd);
    {
        const Chord intro[5] = {Am, Fmaj, Cmaj, Gmaj, Gmaj};
        for (int b = 0; b < 5; ++b) {
            int r = song.introRow + b * bar;
            w.padChord(r, intro[b], 12 + 8 * b);
            w.padVolume(r + 8, 16 + 8 * b);
            if (b >= 1)
                w.arpeggio(r, intro[b], 2, 20 + 5 * b);
            if (b >= 3)
                for (int k = 2; k < bar; k += 4)
                    w.note(r + k, k % 8 == 2 ? HatLeft : HatRight, C5, SClosedHat, 18 + 6 * (b - 3));
            if (b == 4)
                for (int k = 1; k < bar; k += 2)
                    w.note(r + k, Shake, C5, SShaker, 8 + k);
        }
        w.note(song.introRow + 4 * bar, Fx, C5, SRiser, 48);
        w.note(song.introRow + 2 * bar, Bass, A4 - 24, SBass, 40); // one low note as the light comes up
    }

    // The credits, 120 beats a minute from 10 s: a bar of four beats under
    // the first credit, then a bar of six beats (three seconds) for each of
    // the next five, so that every change of credit is a downbeat with a
    // crash, a new chord and the loudest kick and bass, after an eighth held
    // back. The last bar runs on into a six-row fill (to
    // 27.7 s) and the break under the title: four rows stretched by their
    // speeds to 31 ticks (to 28.342 s).
    const int creditBars = 5, creditBarRows = 24, fillRows = 6, breakRows = 4;
    const int32_t fillStart = T::FirstCreditChange + creditBars * T::CreditPeriod;
    song.beatRow = w.pattern(bar + creditBars * creditBarRows + fillRows + breakRows);
    w.timeEvenly(bar, T::SceneEnd, T::FirstCreditChange);
    w.timeEvenly(creditBars * creditBarRows, T::FirstCreditChange, fillStart);
    w.timeEvenly(fillRows, fillStart, T::CreditsEnd);
    const std::vector<int> breakSpeeds = {8, 8, 8, 7};
    w.timeByTicks(breakSpeeds, T::CreditsEnd, T::TitleEnd);
    {
        int r = song.beatRow;
        song.creditBarRows.push_back(r);
        w.note(r, Fx, C5, SCrash, 44);
        w.padChord(r, Am, 32);
        w.arpeggio(r, Am, 1, 22);
        w.eighthBass(r, bar, Am);
        w.hats(r, bar, 26, 0);
        w.kicks(r, 4, 48);
        w.claps(r, 4, 48);
        w.breath(r + bar - 2);

        const Chord chords[creditBars] = {Fmaj, Cmaj, Gmaj, Am, Fmaj};
        // From 21 s, the lead's first hint, an octave down and quiet.
        const Bar hints[creditBars] = {{},
                                       {},
                                       {},
                                       {{0, E5, 6}, {6, D5, 6}, {12, C5, 6}, {18, D5, 3}, {21, E5, 3}},
                                       {{0, A5, 8}, {8, G5, 4}, {12, F5, 8}, {20, E5, 4}}};
        for (int b = 0; b < creditBars; ++b) {
            r = song.beatRow + bar + b * creditBarRows;
            song.creditBarRows.push_back(r);
            const Chord& c = chords[b];
            w.note(r, Fx, C5, SCrash, 60);
            w.padChord(r, c, 34);
            w.padVolume(r + 12, 30);
            w.arpeggio(r, c, 1, b < 2 ? 22 : 26, creditBarRows);
            w.eighthBass(r, creditBarRows, c);
            w.hats(r, creditBarRows, 28, b >= 2 ? 22 : 0);
            w.kicks(r, 6, 48);
            w.claps(r, 6, 48);
            w.melody(r, hints[b], 34, -12);
            if (hints[b].empty()) {
                // Before the tune comes in, a short stab of the lead on the
                // chord's top note marks the change, echoed to both sides.
                w.note(r, Lead, c.tones[2] + 12, SLead, 40);
                w.cut(r + 2, Lead);
            }
            if (b + 1 < creditBars)
                w.breath(r + creditBarRows - 2);
        }
        // The fill on G: the claps gather, the kick stops, a riser that
        // peaks where the drive begins.
        w.note(r + 19, Fx, C5, SRiser, 46);
        r = song.beatRow + bar + creditBars * creditBarRows;
        w.padChord(r, Gmaj, 36);
        w.note(r, Bass, Gmaj.bass, SBass, 56);
        w.note(r, Kick, C5, SKick, 60);
        w.cut(r + 2, Bass);
        for (int k = 0; k < fillRows; ++k)
            w.note(r + k, Clap, C5, SClap, 26 + 5 * k);
        w.cut(r, Arp);
        w.cut(r, Shake);
        for (int k = 0; k < fillRows; k += 2)
            w.note(r + k, HatLeft, C5, SClosedHat, 20 + 4 * k);
        w.cut(r, HatRight);

        // The break: a held chord and a clap that retriggers ever faster into
        // the drive.
        song.breakRow = r + fillRows;
        r = song.breakRow;
        for (int k = 0; k < breakRows; ++k)
            w.effect(r + k, SpeedControl, 'A', uint8_t(breakSpeeds[size_t(k)]));
        w.padChord(r, Gmaj, 40);
        w.cut(r, HatLeft);
        w.cut(r, Lead);
        w.note(r + 1, Clap, C5, SClap, 28);
        w.effect(r + 1, Clap, 'Q', 0x04);
        w.note(r + 2, Clap, C5, SClap, 36);
        w.effect(r + 2, Clap, 'Q', 0x03);
        w.note(r + 3, Clap, C5, SClap, 44);
        w.effect(r + 3, Clap, 'Q', 0x02);
    }

    // The drive, 14 bars at 132 under the picture run (28.342 to 53.799 s):
    // sixteenth hats from side to side with the shaker between them, an
    // off-beat bass, the lead's two phrases with their echoes. Bars 4, 8 and
    // 12 end in a clap fill, bar 13 builds, bar 14 is the climax.
    const int driveBars = Song::DriveBars;
    song.fillBars = {3, 7, 11};
    song.climaxBar = driveBars - 1;
    song.driveRow = w.pattern(7 * bar);
    w.pattern(7 * bar);
    w.timeEvenly(driveBars * bar, T::TitleEnd, T::PictureRunEnd);
    {
        const Chord drive[driveBars] = {Am, Fmaj, Cmaj, Gmaj, Am, Fmaj, Cmaj, Gmaj, Am, Fmaj, Cmaj, Gmaj, Fmaj, Gmaj};
        std::vector<Bar> lead;
        for (const auto* phrase : {&phraseA, &phraseB, &phraseA})
            for (const Bar& b : *phrase)
                lead.push_back(b);
        lead.push_back({{0, A5, 8}, {8, C6, 8}});
        lead.push_back({{0, E6, 12}, {12, D6, 4}});
        w.effect(song.driveRow, SpeedControl, 'A', 6);
        for (int index = 0; index < driveBars; ++index) {
            const int r = song.driveRow + index * bar;
            const Chord& c = drive[index];
            const bool fill = std::count(song.fillBars.begin(), song.fillBars.end(), index) > 0;
            const bool build = index == song.climaxBar - 1, climax = index == song.climaxBar;
            if (index % 4 == 0)
                w.note(r, Fx, C5, SCrash, 48);
            if (build)
                w.note(r, Fx, C5, SRiser, 50);
            if (climax)
                w.note(r, Fx, C5, SCrash, 60);
            w.padChord(r, c, climax ? 30 : 22);
            w.arpeggio(r, c, 2, 28);
            w.melody(r, lead[size_t(index)], climax ? 62 : 56);
            w.kicks(r, 4, 60);
            if (index % 4 == 3 && !fill)
                w.note(r + 14, Kick, C5, SKick, 48);
            w.hats(r, bar, 34, 40);
            if (fill) {
                // Claps gather over the second half, the last sixteenth
                // open.
                w.note(r + 4, Clap, C5, SClap, 56);
                const int rows[] = {8, 10, 12, 13, 14, 15};
                for (int i = 0; i < 6; ++i)
                    w.note(r + rows[i], Clap, C5, SClap, 32 + 5 * i);
                w.note(r + 15, HatRight, C5, SOpenHat, 34);
            } else if (build) {
                w.note(r + 4, Clap, C5, SClap, 56);
                for (int k = 8; k < bar; ++k)
                    w.note(r + k, Clap, C5, SClap, 22 + 4 * (k - 8));
            } else {
                w.claps(r, 4, 56);
                if (index % 2 == 1)
                    w.note(r + 15, Clap, C5, SClap, 22);
            }
            for (int k = 0; k < bar; ++k) {
                if (k % 4 == 0)
                    continue; // the bass answers the kick
                int root = c.bass + (k % 4 == 3 ? 12 : 0);
                w.note(r + k, Bass, root, SBass, k % 4 == 2 ? 42 : 28);
            }
            // Into the next bar with a slide on the last bass note of each
            // G bar.
            if (c.bass == Gmaj.bass && index + 1 < driveBars) {
                w.note(r + 15, Bass, drive[index + 1].bass + 12, SBass, 40);
                w.effect(r + 15, Bass, 'G', 0x40);
            }
        }
    }

    // The end at 114 under the hummingbird: F and G, then A minor held and
    // faded out within its bar, so the music has resolved when the intro
    // stops at 58 s (4.2 s after this part begins). Four silent rows after
    // it keep the module a little longer than the intro.
    const int tailRows = 4;
    // The fade over the last bar from its third row: the square of the rows
    // left, so that the last quarter second is all but silent.
    auto fade = [](int volume, int row) {
        const int left = 2 * Song::RowsPerBar - row, rows = Song::RowsPerBar - 2; // 14 down to 1
        return volume * left * left / (rows * rows);
    };
    song.endRow = w.pattern(2 * bar + tailRows);
    w.timeEvenly(2 * bar + tailRows, T::PictureRunEnd,
                 T::PictureRunEnd + (2 * bar + tailRows) * 60000.0 / 114 / Song::RowsPerBeat);
    {
        const int e = song.endRow;
        w.note(e, Fx, C5, SCrash, 40);
        w.padChord(e, Fmaj, 36);
        w.padChord(e + 8, Gmaj, 36);
        w.padChord(e + bar, Am, 44);
        w.note(e, Bass, Fmaj.bass, SBass, 56);
        w.note(e + 8, Bass, Gmaj.bass, SBass, 56);
        w.note(e + bar, Bass, Am.bass, SBass, 60);
        w.note(e, Kick, C5, SKick, 60);
        w.note(e + 8, Kick, C5, SKick, 52);
        w.note(e + bar, Kick, C5, SKick, 60);
        w.cut(e, HatLeft);
        w.cut(e, HatRight);
        w.cut(e, Shake);
        w.cut(e, Arp);
        w.melody(e, {{0, C6, 8}, {8, B5, 8}}, 46);
        w.melody(e + bar, {{0, A5, bar}}, 48);
        // A last plucked A minor, falling and fading with the chord.
        for (int k = 0; k < 8; ++k)
            w.note(e + bar + 2 * k, Arp, Am.tones[(7 - k) % 3] + 24, SPluck, 22 - 3 * k);
        song.tailRow = e + bar;
        for (int r = bar + 2; r < 2 * bar; ++r) {
            w.padVolume(e + r, fade(44, r));
            w.volume(e + r, Lead, fade(48, r));
            w.volume(e + r, Bass, fade(60, r));
        }
        for (int channel : {Lead, Bass, Arp, Pad1, Pad2, Pad3})
            w.cut(e + 2 * bar, channel);
    }

    // The echoes: the lead a dotted eighth later on the right and twice that
    // on the left, the arpeggio an eighth and a sixteenth later on the right;
    // all of them stopped with the rest at the end.
    const int last = w.rows();
    w.echo(Lead, LeadEchoRight, 3, 0.5, 0, last);
    w.echo(Lead, LeadEchoLeft, 6, 0.28, 0, last);
    w.echo(Arp, ArpEcho, 3, 0.6, 0, last);
    // They fade with the last chord, whatever they repeat.
    for (int r = bar + 2; r < 2 * bar; ++r) {
        w.volume(song.endRow + r, LeadEchoRight, fade(24, r));
        w.volume(song.endRow + r, LeadEchoLeft, fade(14, r));
        w.volume(song.endRow + r, ArpEcho, fade(12, r));
    }
    for (int channel : {LeadEchoRight, LeadEchoLeft, ArpEcho})
        w.cut(song.endRow + 2 * bar, channel);

    paceRows(m, TempoControl, w.paceTargets());
    song.rowTimesMs = rowStartTimesMs(m);
    return song;
}

} // namespace Demo
