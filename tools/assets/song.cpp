#include "song.h"

#include "synth.h"

#include <cmath>

namespace Demo {

namespace {

enum Channel { Kick, Clap, Hats, Bass, Lead, Arp, Pad1, Pad2, Pad3, Fx, SpeedControl, TempoControl, ChannelCount };
enum SampleNumber { SKick = 1, SClap, SClosedHat, SOpenHat, SBass, SLead, SPad, SPluck, SCrash, SRiser };

// Notes as the tracker counts them: C-5 is 60.
enum Note { C4 = 48, D4 = 50, E4 = 52, F4 = 53, G4 = 55, A4 = 57, B4 = 59, C5 = 60, D5 = 62, E5 = 64,
            F5 = 65, G5 = 67, A5 = 69, B5 = 71, C6 = 72, D6 = 74, E6 = 76 };

struct Chord {
    int tones[3]; // pad voicing
    int bass;     // root, two octaves and a bit down
};
const Chord Am{{A4, C5, E5}, 33}, Fmaj{{A4, C5, F5}, 29}, Cmaj{{G4, C5, E5}, 36}, Gmaj{{G4, B4, D5}, 31};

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
    explicit Writer(ItModule& m) : module(m) {}

    // Starts a new pattern and appends it to the order list.
    void pattern(int rows) {
        ItPattern p;
        p.rows = rows;
        p.cells.resize(size_t(rows) * ChannelCount);
        module.patterns.push_back(p);
        module.orders.push_back(int(module.patterns.size()) - 1);
    }
    ItCell& cell(int row, int channel) { return module.patterns.back().at(row, channel, ChannelCount); }
    void note(int row, int channel, int note, int sample, int volume = -1) {
        ItCell& c = cell(row, channel);
        c.note = note;
        c.sample = sample;
        c.volume = volume;
    }
    void volume(int row, int channel, int v) { cell(row, channel).volume = v; }
    void effect(int row, int channel, char command, uint8_t parameter) {
        cell(row, channel).command = command;
        cell(row, channel).parameter = parameter;
    }

    // A bar of pad chord, the chord held from `row`.
    void padChord(int row, const Chord& c, int volume) {
        for (int k = 0; k < 3; ++k) note(row, Pad1 + k, c.tones[k], SPad, volume);
    }
    void padVolume(int row, int v) {
        for (int k = 0; k < 3; ++k) volume(row, Pad1 + k, v);
    }
    void melody(int barRow, const Bar& bar, int volume) {
        for (const MelodyNote& n : bar) {
            note(barRow + n.row, Lead, n.note, SLead, volume);
            // Long notes sing: vibrato from their third row on.
            for (int r = 2; r < n.length; ++r) effect(barRow + n.row + r, Lead, 'H', 0x34);
        }
    }
    // Chord tones an octave up; `step` rows apart.
    void arpeggio(int barRow, const Chord& c, int step, int volume) {
        const int order[4] = {0, 1, 2, 1};
        for (int r = 0, i = 0; r < Song::RowsPerBar; r += step, ++i) {
            int tone = c.tones[order[i % 4]] + 12;
            note(barRow + r, Arp, tone, SPluck, (i % 4 == 0) ? volume : volume * 3 / 4);
        }
    }
    void fourOnTheFloor(int barRow, int volume = 64) {
        for (int b = 0; b < 4; ++b) note(barRow + 4 * b, Kick, C5, SKick, volume);
    }
    void backbeat(int barRow, int volume = 56) {
        note(barRow + 4, Clap, C5, SClap, volume);
        note(barRow + 12, Clap, C5, SClap, volume);
    }

    ItModule& module;
};

} // namespace

Song composeSong() {
    Song song;
    ItModule& m = song.module;
    m.title = "Brakel QVRT Fast Intro";
    m.channels = ChannelCount;
    m.channelPan = {32, 30, 44, 32, 26, 42, 14, 32, 50, 32, 32, 32};
    m.initialSpeed = 6;
    m.initialTempo = 120;
    m.globalVolume = 128;
    m.mixVolume = 80;
    m.message = "Music for the HERON engine's intro.\nEvery sample synthesized and every note placed by heron-assets.";
    m.samples = {Synth::kick(), Synth::clap(), Synth::closedHat(), Synth::openHat(), Synth::bass(),
                 Synth::lead(), Synth::pad(), Synth::pluck(), Synth::crash(), Synth::riser()};
    Writer w(m);
    const int bar = Song::RowsPerBar;
    int played = 0; // rows in play order so far

    // Intro, 5 bars at 120 beats a minute (10 s): the pad swells while the
    // background fades in, a plucked arpeggio joins, hats and a riser lead
    // into the beat.
    w.pattern(5 * bar);
    song.introRow = played;
    const Chord intro[5] = {Am, Fmaj, Cmaj, Gmaj, Gmaj};
    for (int b = 0; b < 5; ++b) {
        int r = b * bar;
        w.padChord(r, intro[b], 12 + 8 * b);
        w.padVolume(r + 8, 16 + 8 * b);
        if (b >= 1) w.arpeggio(r, intro[b], 2, 20 + 5 * b);
        if (b >= 3)
            for (int k = 2; k < bar; k += 4) w.note(r + k, Hats, C5, SClosedHat, 16 + 6 * (b - 3));
    }
    w.note(4 * bar, Fx, C5, SRiser, 48);
    w.note(2 * bar, Bass, A4 - 24, SBass, 40); // one low note as the light comes up
    played += 5 * bar;

    // The beat, 9 bars at 122 (17.7 s) with the credits, then the break under
    // the title: four rows stretched by their speeds to 31 ticks (0.64 s).
    const int beatBars = 9, breakRows = 4;
    w.pattern(beatBars * bar + breakRows);
    song.beatRow = played;
    w.effect(0, TempoControl, 'T', 122);
    w.note(0, Fx, C5, SCrash, 44);
    const Chord beat[9] = {Am, Fmaj, Cmaj, Gmaj, Am, Fmaj, Cmaj, Gmaj, Gmaj};
    for (int b = 0; b < beatBars; ++b) {
        int r = b * bar;
        const Chord& c = beat[b];
        w.padChord(r, c, 32);
        w.arpeggio(r, c, 1, b < 8 ? 24 : 18);
        for (int k = 0; k < bar; k += 2) {
            int root = c.bass + ((k == 6 || k == 14) ? 12 : 0);
            w.note(r + k, Bass, root, SBass, (k % 4 == 0) ? 60 : 44);
        }
        for (int k = 0; k < bar; k += 2) w.note(r + k, Hats, C5, SClosedHat, (k % 4 == 2) ? 40 : 22);
        if (b >= 4 && b < 8) {
            // The lead's first phrase, an octave down and quiet: a hint of
            // the tune the drive will bring.
            Bar low = phraseA[b - 4];
            for (MelodyNote& n : low) n.note -= 12;
            w.melody(r, low, 34);
        }
        if (b < 8) {
            w.fourOnTheFloor(r);
            w.backbeat(r);
        } else {
            // The fill: kicks thin out, claps gather, a riser climbs.
            for (int k : {0, 4, 8}) w.note(r + k, Kick, C5, SKick, 60);
            const int claps[] = {4, 8, 10, 12, 13, 14, 15};
            for (int i = 0; i < 7; ++i) w.note(r + claps[i], Clap, C5, SClap, 30 + 4 * i);
            w.note(r, Fx, C5, SRiser, 52);
        }
    }
    song.breakRow = played + beatBars * bar;
    {
        int r = beatBars * bar;
        const int speeds[breakRows] = {8, 8, 8, 7};
        for (int k = 0; k < breakRows; ++k) w.effect(r + k, SpeedControl, 'A', uint8_t(speeds[k]));
        // Everything drops out but a held chord and a clap roll that
        // retriggers ever faster into the drive.
        w.padChord(r, Fmaj, 40);
        w.note(r, Bass, NoteCut, 0);
        w.note(r, Arp, NoteCut, 0);
        w.note(r, Hats, NoteCut, 0);
        w.note(r + 1, Clap, C5, SClap, 28);
        w.effect(r + 1, Clap, 'Q', 0x04);
        w.note(r + 2, Clap, C5, SClap, 36);
        w.effect(r + 2, Clap, 'Q', 0x03);
        w.note(r + 3, Clap, C5, SClap, 44);
        w.effect(r + 3, Clap, 'Q', 0x02);
    }
    played += beatBars * bar + breakRows;

    // The drive, 14 bars at 132 (25.45 s) under the picture run: sixteenth
    // hats, an off-beat bass, the lead's two phrases.
    song.driveRow = played;
    const Chord drive[14] = {Am, Fmaj, Cmaj, Gmaj, Am, Fmaj, Cmaj, Gmaj, Am, Fmaj, Cmaj, Gmaj, Fmaj, Gmaj};
    std::vector<Bar> lead;
    for (const auto* phrase : {&phraseA, &phraseB, &phraseA})
        for (const Bar& b : *phrase) lead.push_back(b);
    lead.push_back({{0, A5, 8}, {8, C6, 8}});
    lead.push_back({{0, B5, 4}, {4, D6, 4}, {8, E6, 8}});
    for (int half = 0; half < 2; ++half) {
        w.pattern(7 * bar);
        if (half == 0) {
            w.effect(0, SpeedControl, 'A', 6);
            w.effect(0, TempoControl, 'T', 132);
        }
        for (int b = 0; b < 7; ++b) {
            int index = half * 7 + b, r = b * bar;
            const Chord& c = drive[index];
            if (b == 0) w.note(r, Fx, C5, SCrash, 48);
            w.padChord(r, c, 26);
            w.arpeggio(r, c, 2, 16);
            w.melody(r, lead[index], 50);
            w.fourOnTheFloor(r);
            if (index % 4 == 3) w.note(r + 14, Kick, C5, SKick, 48);
            w.backbeat(r, 58);
            if (index % 2 == 1) w.note(r + 15, Clap, C5, SClap, 22);
            for (int k = 0; k < bar; ++k) {
                if (k % 4 == 2)
                    w.note(r + k, Hats, C5, SOpenHat, 30);
                else
                    w.note(r + k, Hats, C5, SClosedHat, (k % 2) ? 18 : 30);
                if (k % 4 == 0) continue; // the bass answers the kick
                int root = c.bass + (k % 4 == 3 ? 12 : 0);
                w.note(r + k, Bass, root, SBass, k % 4 == 2 ? 58 : 40);
            }
            // Into the next bar with a slide on the last bass note of each
            // G bar.
            if (c.bass == Gmaj.bass && index + 1 < 14) {
                w.note(r + 15, Bass, drive[index + 1].bass + 12, SBass, 44);
                w.effect(r + 15, Bass, 'G', 0x40);
            }
        }
    }
    played += 14 * bar;

    // The end at 114 under the hummingbird: F and G, then A minor held and
    // faded out within its bar, so the music has resolved when the intro
    // stops at 58 s (4.2 s after this part begins). Four silent rows after
    // it keep the module a little longer than the intro.
    song.endRow = played;
    const int tailRows = 4;
    w.pattern(2 * bar + tailRows);
    w.effect(0, TempoControl, 'T', 114);
    w.note(0, Fx, C5, SCrash, 40);
    w.padChord(0, Fmaj, 36);
    w.padChord(8, Gmaj, 36);
    w.padChord(bar, Am, 44);
    w.note(0, Bass, Fmaj.bass, SBass, 56);
    w.note(8, Bass, Gmaj.bass, SBass, 56);
    w.note(bar, Bass, Am.bass, SBass, 60);
    w.note(0, Kick, C5, SKick, 60);
    w.note(8, Kick, C5, SKick, 52);
    w.note(bar, Kick, C5, SKick, 60);
    w.note(0, Hats, NoteCut, 0);
    w.note(0, Arp, NoteCut, 0);
    w.melody(0, {{0, C6, 8}, {8, B5, 8}}, 46);
    w.melody(bar, {{0, A5, bar}}, 48);
    // A last plucked A minor, falling and fading with the chord.
    for (int k = 0; k < 8; ++k) w.note(bar + 2 * k, Arp, Am.tones[(7 - k) % 3] + 24, SPluck, 22 - 2 * k);
    song.tailRow = played + bar;
    for (int r = bar + 2; r < 2 * bar; ++r) {
        const int left = 2 * bar - r; // rows to the end of the fade, 14 down to 1
        w.padVolume(r, 44 * left / (bar - 2));
        w.volume(r, Lead, 48 * left / (bar - 2));
        w.volume(r, Bass, 60 * left / (bar - 2));
    }
    for (int channel : {Lead, Bass, Arp, Pad1, Pad2, Pad3}) w.note(2 * bar, channel, NoteCut, 0);
    played += 2 * bar + tailRows;

    song.rowTimesMs = rowStartTimesMs(m);
    (void)played;
    return song;
}

} // namespace Demo
