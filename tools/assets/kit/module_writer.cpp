/*
 * Turns a module description into the bytes of an Impulse Tracker file, and works out or adjusts
 * when its rows start. The writer checks the module first, then lays out header, tables, message,
 * sample headers, patterns and sample data, filling in file offsets as each block's place becomes
 * known. The timing functions share one walk over the order list that carries speed and tempo from
 * row to row. paceRows edits the module's cells, so it has to run before the module is written for
 * its tempos to reach the file.
 */
#include "kit/module_writer.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace Demo {

namespace {

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::invalid_argument(what);
}

// Each used cell is written in full with its own mask, without relying on values remembered from
// earlier rows. Empty cells take no space, and an empty row is a single zero. Note 60 with sample
// 1 on the first channel becomes 0x81, 0x03, 60, 1.
Bytes packPattern(const ItPattern& p, int channels)
{
    ByteWriter out;
    for (int row = 0; row < p.rows; ++row) {
        for (int ch = 0; ch < channels; ++ch) {
            const ItCell& c = p.cells[size_t(row) * channels + ch];
            if (c.empty())
                continue;
            // Volume 0 is a real setting and so is tested with >= 0, whereas sample 0 means none.
            uint8_t mask = (c.note >= 0 ? 1 : 0) | (c.sample ? 2 : 0) | (c.volume >= 0 ? 4 : 0) | (c.command ? 8 : 0);
            out.u8(0x80 | (ch + 1)); // channel number with a mask byte following
            out.u8(mask);
            if (mask & 1)
                out.u8(c.note);
            if (mask & 2)
                out.u8(c.sample);
            if (mask & 4)
                out.u8(c.volume);
            if (mask & 8) {
                // Effect letters are stored counting from 1: 'A' is 1 and 'T' is 20.
                out.u8(c.command - 'A' + 1);
                out.u8(c.parameter);
            }
        }
        out.u8(0); // end of row
    }
    return out.bytes;
}

} // namespace

// The module's own values are checked before the first byte is written; only the packed size of a
// pattern has to wait until it is packed.
Bytes writeImpulseTracker(const ItModule& m)
{
    check(m.channels >= 1 && m.channels <= 64, "IT channel count");
    check(!m.orders.empty() && m.orders.size() < 255, "IT order count");
    check(m.patterns.size() <= 200 && m.samples.size() <= 99, "IT pattern or sample count");
    for (int o : m.orders)
        check(o >= 0 && o < int(m.patterns.size()), "IT order names a missing pattern");
    for (const ItPattern& p : m.patterns) {
        check(p.rows >= 32 && p.rows <= 200, "IT pattern rows");
        check(p.cells.size() == size_t(p.rows) * m.channels, "IT pattern cell count");
        for (const ItCell& c : p.cells) {
            // The first comparison also lets through -1, a cell without a note.
            check(c.note < 120 || c.note == NoteCut || c.note == NoteOff, "IT note");
            check(c.sample >= 0 && c.sample <= int(m.samples.size()), "IT sample number");
            check(c.volume <= 64, "IT volume");
            check(c.command == 0 || (c.command >= 'A' && c.command <= 'Z'), "IT command");
        }
    }
    for (const ItSample& s : m.samples) {
        check(!s.data.empty(), "IT sample without data");
        check(!s.loop || (s.loopBegin < s.loopEnd && s.loopEnd <= s.data.size()), "IT sample loop");
    }

    ByteWriter out;
    out.raw("IMPM", 4);
    out.text(m.title, 26);
    out.u8(4); // row highlight: beat
    out.u8(16); // and bar
    size_t orderCount = m.orders.size() + 1; // with the end marker
    out.u16(uint32_t(orderCount));
    out.u16(0); // sample mode: no instruments
    out.u16(uint32_t(m.samples.size()));
    out.u16(uint32_t(m.patterns.size()));
    out.u16(0x0214); // written as by version 2.14
    out.u16(0x0214); // and readable by it
    out.u16(0x0001 | 0x0008); // stereo, linear slides
    out.u16(m.message.empty() ? 0 : 1);
    out.u8(m.globalVolume);
    out.u8(m.mixVolume);
    out.u8(m.initialSpeed);
    out.u8(m.initialTempo);
    out.u8(m.separation);
    out.u8(0); // pitch wheel depth
    // The positions of the message length and offset are kept, since both stay zero unless a
    // message is written further down.
    size_t messageLengthAt = out.size();
    out.u16(0);
    size_t messageOffsetAt = out.size();
    out.u32(0);
    out.u32(0);
    for (int ch = 0; ch < 64; ++ch) {
        int pan = ch < int(m.channelPan.size()) ? m.channelPan[ch] : 32;
        // 32 is the centre position; adding 128 switches the channel off.
        out.u8(ch < m.channels ? pan : 32 | 128); // unused channels disabled
    }
    for (int ch = 0; ch < 64; ++ch)
        out.u8(64);
    for (int o : m.orders)
        out.u8(o);
    out.u8(255);
    // The offsets of the sample headers and patterns are not known yet. Zeros hold their places,
    // four bytes each, in the order the format expects: samples, then patterns.
    size_t sampleTable = out.size();
    out.zeros(4 * m.samples.size());
    size_t patternTable = out.size();
    out.zeros(4 * m.patterns.size());

    if (!m.message.empty()) {
        std::string text = m.message;
        // The format ends message lines with a carriage return. The stored length also counts the
        // closing zero byte.
        for (char& c : text)
            if (c == '\n')
                c = '\r';
        out.patchU16(messageLengthAt, uint32_t(text.size() + 1));
        out.patchU32(messageOffsetAt, uint32_t(out.size()));
        out.raw(text.data(), text.size());
        out.u8(0);
    }

    std::vector<size_t> samplePointerAt;
    for (size_t i = 0; i < m.samples.size(); ++i) {
        const ItSample& s = m.samples[i];
        out.patchU32(sampleTable + 4 * i, uint32_t(out.size()));
        out.raw("IMPS", 4);
        // A DOS file name field of 12 characters: up to 8 from the name plus the extension.
        out.text(s.name.substr(0, 8) + ".WAV", 12);
        out.u8(0);
        out.u8(s.globalVolume);
        out.u8(0x01 | 0x02 | (s.loop ? 0x10 : 0)); // has data, 16 bits, loop
        out.u8(s.volume);
        out.text(s.name, 26);
        out.u8(0x01); // signed samples
        out.u8(32); // default pan, not used (bit 7 clear)
        // Length and loop points count samples, not bytes, although each sample takes two bytes.
        out.u32(uint32_t(s.data.size()));
        out.u32(s.loop ? s.loopBegin : 0);
        out.u32(s.loop ? s.loopEnd : 0);
        out.u32(s.c5Speed);
        out.u32(0);
        out.u32(0);
        // The sample data comes after all patterns, so the place of its offset is remembered here
        // and filled in by the last loop.
        samplePointerAt.push_back(out.size());
        out.u32(0);
        out.u32(0); // no auto-vibrato
    }
    for (size_t i = 0; i < m.patterns.size(); ++i) {
        Bytes packed = packPattern(m.patterns[i], m.channels);
        // The packed length is stored in 16 bits, and a longer pattern would lose its upper bits.
        check(packed.size() <= 65535, "IT pattern too large");
        out.patchU32(patternTable + 4 * i, uint32_t(out.size()));
        out.u16(uint32_t(packed.size()));
        out.u16(m.patterns[i].rows);
        out.u32(0);
        out.raw(packed);
    }
    for (size_t i = 0; i < m.samples.size(); ++i) {
        out.patchU32(samplePointerAt[i], uint32_t(out.size()));
        for (int16_t v : m.samples[i].data)
            out.u16(uint16_t(v));
    }
    return out.bytes;
}

// Multiplies before dividing, in 64 bits, so that only the final result is rounded down. At 44100,
// tempo 125 gives 220500 / 250 = 882 samples, and tempo 130 gives 848 instead of 848.08. The tempo
// must not be zero.
int samplesPerTick(int tempo, int rate) { return int(int64_t(rate) * 5 / (int64_t(tempo) * 2)); }

namespace {

// Calls `visit(cell row, speed after its commands, tempo after them)` for
// every row in play order.
template <class Visit>
void forEachRow(const ItModule& m, Visit visit)
{
    // Both values live outside the order loop, because a pattern starts with whatever speed and
    // tempo the one before it left.
    int speed = m.initialSpeed, tempo = m.initialTempo;
    for (int o : m.orders) {
        const ItPattern& p = m.patterns[o];
        for (int row = 0; row < p.rows; ++row) {
            // Commands act on the row they sit on.
            for (int ch = 0; ch < m.channels; ++ch) {
                const ItCell& c = p.cells[size_t(row) * m.channels + ch];
                // A zero speed is ignored, as are T parameters below 0x20, which do not set a
                // tempo. When several channels carry the same command, the highest channel wins.
                if (c.command == 'A' && c.parameter > 0)
                    speed = c.parameter;
                if (c.command == 'T' && c.parameter >= 0x20)
                    tempo = c.parameter;
            }
            visit(o, row, speed, tempo);
        }
    }
}

} // namespace

// Adds up whole samples and converts only when storing, so rounding in the milliseconds never
// builds up. Speed 6 at tempo 125 and 44100 gives rows of 6 x 882 = 5292 samples, or 120 ms.
std::vector<double> rowStartTimesMs(const ItModule& m, int rate)
{
    std::vector<double> times;
    int64_t samples = 0;
    forEachRow(m, [&](int, int, int speed, int tempo) {
        times.push_back(samples * 1000.0 / rate);
        samples += int64_t(speed) * samplesPerTick(tempo, rate);
    });
    times.push_back(samples * 1000.0 / rate);
    return times;
}

// Works in three passes: check the arguments, remove the old tempo commands, then walk the rows
// and place new ones. The removal has to come first, or old commands would remain on rows that
// need no change.
void paceRows(ItModule& m, int channel, const std::vector<double>& targetsMs, int rate)
{
    check(channel >= 0 && channel < m.channels, "pacing channel");
    size_t rows = 0;
    for (int o : m.orders)
        rows += size_t(m.patterns[o].rows);
    check(targetsMs.size() == rows + 1, "one target time per row and the end");
    // Patterns played twice would need two tempos in one cell.
    std::vector<int> seen(m.patterns.size(), 0);
    for (int o : m.orders)
        check(++seen[o] == 1, "a paced pattern plays once");

    for (int o : m.orders)
        for (int row = 0; row < m.patterns[o].rows; ++row)
            for (int ch = 0; ch < m.channels; ++ch) {
                ItCell& c = m.patterns[o].at(row, ch, m.channels);
                if (c.command != 'T')
                    continue;
                check(ch == channel, "a tempo command outside the pacing channel");
                c.command = 0;
                c.parameter = 0;
            }
    // At 44100 this is 22 samples.
    const int64_t slack = rate / 2000; // half a millisecond
    int64_t samples = 0;
    int tempo = m.initialTempo;
    size_t index = 0;
    forEachRow(m, [&](int o, int row, int speed, int) {
        // The target is where this row should end, which is the start of the next one. It is an
        // absolute time compared with the running total, so an error left by one row is corrected
        // by later rows instead of adding up.
        const int64_t target = std::llround(targetsMs[index + 1] * rate / 1000.0);
        auto error = [&](int t) { return std::llabs(samples + int64_t(speed) * samplesPerTick(t, rate) - target); };
        if (error(tempo) > slack) {
            int best = tempo;
            // Tempos start at 32 because lower parameters do not set one. At speed 6, a row that
            // should last 5000 samples gets tempo 132, for 6 x 835 = 5010; tempo 133 would give
            // 4968. The strict comparison keeps the current tempo when nothing is closer.
            for (int t = 32; t <= 255; ++t)
                if (error(t) < error(best))
                    best = t;
            if (best != tempo) {
                ItCell& c = m.patterns[o].at(row, channel, m.channels);
                c.command = 'T';
                c.parameter = uint8_t(best);
                tempo = best;
            }
        }
        // Uses the tempo chosen here, not the one the walk reports, since the walk read this row's
        // cells before the new command was put in.
        samples += int64_t(speed) * samplesPerTick(tempo, rate);
        ++index;
    });
}

} // namespace Demo
