#include "kit/synth.h"

#include "kit/exact_math.h"

#include <algorithm>
#include <cmath>

namespace Demo::Synth {

namespace {

constexpr double TwoPi = 6.283185307179586;

class Noise {
public:
    explicit Noise(uint32_t seed) : state(seed) { }
    double next()
    { // -1 .. 1
        state = state * 1664525u + 1013904223u;
        return (state >> 8) * (2.0 / 16777216.0) - 1.0;
    }

private:
    uint32_t state;
};

// A state-variable filter (Chamberlin), enough for hats, snares and sweeps.
struct Svf {
    double low = 0, band = 0;
    double high(double in, double cutoff, double q)
    {
        double f = 2 * Exact::sin(3.141592653589793 * std::min(cutoff, Rate / 6) / Rate);
        low += f * band;
        double h = in - low - q * band;
        band += f * h;
        return h;
    }
};

ItSample finish(const char* name, std::vector<double> v, uint32_t c5Speed, uint8_t volume)
{
    // Fade the last 5 ms so that a sample never ends in a click.
    size_t fade = std::min<size_t>(v.size(), 220);
    for (size_t i = 0; i < fade; ++i)
        v[v.size() - 1 - i] *= double(i) / fade;
    double peak = 1e-9;
    for (double x : v)
        peak = std::max(peak, std::fabs(x));
    ItSample s;
    s.name = name;
    s.c5Speed = c5Speed;
    s.volume = volume;
    s.data.resize(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        s.data[i] = int16_t(std::lround(v[i] / peak * 0.9 * 32767));
    return s;
}

std::vector<double> buffer(double seconds) { return std::vector<double>(size_t(seconds * Rate)); }

} // namespace

ItSample kick()
{
    auto v = buffer(0.36);
    double phase = 0;
    Noise noise(11);
    Svf click;
    for (size_t i = 0; i < v.size(); ++i) {
        double t = i / Rate;
        double f = 48 + 130 * Exact::exp(-t * 30);
        phase += TwoPi * f / Rate;
        // A tight body, and a bright click that cuts through the mix.
        double body = Exact::sin(phase) * Exact::exp(-t * 9.5);
        double snap = click.high(noise.next(), 2500, 0.9) * Exact::exp(-t * 260) * 0.55;
        v[i] = Exact::tanh(1.6 * body) + snap;
    }
    return finish("Kick", v, 44100, 64);
}

ItSample clap()
{
    auto v = buffer(0.38);
    Noise noise(23);
    Svf hp, hp2;
    for (size_t i = 0; i < v.size(); ++i) {
        double t = i / Rate;
        // Three quick hand claps, then the room.
        double env = 0;
        for (int k = 0; k < 3; ++k) {
            double tk = t - k * 0.011;
            if (tk >= 0)
                env = std::max(env, Exact::exp(-tk * 160));
        }
        env = std::max(env, 0.55 * Exact::exp(-std::max(0.0, t - 0.022) * 13) * (t >= 0.022 ? 1 : 0));
        // Noise from about 1.2 kHz up: the crack of the hands.
        double n = hp2.high(hp.high(noise.next(), 1200, 0.7), 1200, 1.0);
        double tone = Exact::sin(TwoPi * 190 * t) * Exact::exp(-t * 30) * 0.35;
        v[i] = n * env + tone;
    }
    return finish("Clap", v, 44100, 56);
}

static std::vector<double> hat(double seconds, double decay, uint32_t seed)
{
    auto v = buffer(seconds);
    Noise noise(seed);
    Svf a, b;
    for (size_t i = 0; i < v.size(); ++i) {
        double t = i / Rate;
        // Noise and a few square waves at unrelated pitches: metal.
        double metal = 0;
        const double f[] = {317, 428, 571, 743, 1013, 1307};
        for (double fk : f)
            metal += Exact::sin(TwoPi * fk * 7.3 * t) > 0 ? 1 : -1;
        double x = noise.next() * 0.7 + metal * 0.06;
        x = b.high(a.high(x, 2800, 0.8), 3600, 0.9);
        v[i] = x * Exact::exp(-t * decay);
    }
    return v;
}

ItSample closedHat() { return finish("Closed hat", hat(0.08, 55, 37), 44100, 40); }
ItSample openHat() { return finish("Open hat", hat(0.42, 9, 41), 44100, 36); }

ItSample shaker()
{
    // Noise in a band around 4 kHz, swelling in over 6 ms: the bright grain
    // that fills the sixteenths between the hats.
    auto v = buffer(0.12);
    Noise noise(43);
    Svf filter;
    for (size_t i = 0; i < v.size(); ++i) {
        double t = i / Rate;
        filter.high(noise.next(), 4200, 0.9);
        double env = std::min(1.0, t / 0.006) * Exact::exp(-t * 38);
        v[i] = filter.band * env;
    }
    return finish("Shaker", v, 44100, 40);
}

ItSample bass()
{
    const double f = C5 / 4; // recorded two octaves down
    auto v = buffer(0.9);
    double low = 0, phase = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        double t = i / Rate;
        phase += f / Rate;
        double p = phase - std::floor(phase);
        double saw = 2 * p - 1;
        double square = p < 0.5 ? 1 : -1;
        double x = 0.6 * saw + 0.4 * square;
        // A low-pass that closes after the attack: the pluck of the bass.
        double cutoff = 180 + 2200 * Exact::exp(-t * 14);
        double k = 1 - Exact::exp(-TwoPi * cutoff / Rate);
        low += (x - low) * k;
        double env = std::min(1.0, t / 0.003) * (0.55 + 0.45 * Exact::exp(-t * 9));
        v[i] = Exact::tanh(1.6 * low) * env;
    }
    return finish("Bass", v, 176400, 60);
}

ItSample lead()
{
    // Two voices a few cents apart and a quieter one an octave up, each built
    // from its harmonics up to 15 kHz so that nothing folds back, the upper
    // ones stronger than a saw's: bright and reedy, with a gentle low-pass
    // that closes a little after the attack.
    auto v = buffer(1.6);
    struct Voice {
        double frequency, level;
    };
    const Voice voices[] = {{C5, 0.5}, {C5 * 1.0046, 0.5}, {C5 * 2.0017, 0.3}};
    for (const Voice& voice : voices) {
        const int harmonics = int(15000 / voice.frequency);
        for (int h = 1; h <= harmonics; ++h) {
            const double step = TwoPi * voice.frequency * h / Rate, level = voice.level / Exact::pow(h, 0.75);
            const double offset = h * 0.37 + voice.frequency * 0.001;
            // The harmonic as a point turning by `step` a sample: one
            // rotation instead of a sine per sample.
            const double turnCos = Exact::cos(step), turnSin = Exact::sin(step);
            double c = Exact::cos(offset), s = Exact::sin(offset);
            for (size_t i = 0; i < v.size(); ++i) {
                v[i] += s * level;
                const double next = c * turnCos - s * turnSin;
                s = s * turnCos + c * turnSin;
                c = next;
            }
        }
    }
    double low = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        double t = i / Rate;
        double cutoff = 6000 + 6000 * Exact::exp(-t * 5);
        double k = 1 - Exact::exp(-TwoPi * cutoff / Rate);
        low += (v[i] - low) * k;
        double env = std::min(1.0, t / 0.006) * (0.45 + 0.55 * Exact::exp(-t * 3.0)) * Exact::exp(-t * 0.7);
        v[i] = low * env;
    }
    return finish("Lead", v, 44100, 52);
}

ItSample pad()
{
    // Three voices at 261, 262 and 263 Hz, each a soft saw of 10 harmonics:
    // whole numbers of cycles per second, so one second loops seamlessly.
    const double attack = 0.3;
    auto v = buffer(attack + 1.1);
    const double voices[] = {261, 262, 263};
    for (size_t i = 0; i < v.size(); ++i) {
        double t = i / Rate, x = 0;
        for (int vi = 0; vi < 3; ++vi)
            for (int h = 1; h <= 10; ++h)
                x += Exact::sin(TwoPi * voices[vi] * h * t + vi * 1.7 + h * 0.3) / Exact::pow(h, 1.35);
        double env = t < attack ? Exact::sin(t / attack * 1.5707963267948966) : 1.0;
        v[i] = x * env;
    }
    ItSample s = finish("Pad", v, uint32_t(std::lround(44100 * C5 / 262)), 48);
    // No fade at the end of a loop: undo it by looping before the faded part.
    s.loop = true;
    s.loopBegin = uint32_t(attack * Rate);
    s.loopEnd = s.loopBegin + uint32_t(Rate);
    s.data.resize(s.loopEnd);
    return s;
}

ItSample pluck()
{
    auto v = buffer(0.7);
    for (size_t i = 0; i < v.size(); ++i) {
        double t = i / Rate, x = 0;
        for (int h = 1; h <= 16; ++h)
            x += Exact::sin(TwoPi * C5 * h * t + h * 0.5) / (0.6 + 0.4 * h) * Exact::exp(-t * (6 + 2.2 * h));
        v[i] = x * std::min(1.0, t / 0.002);
    }
    return finish("Pluck", v, 44100, 44);
}

ItSample crash()
{
    auto v = buffer(2.4);
    Noise noise(53);
    Svf a;
    for (size_t i = 0; i < v.size(); ++i) {
        double t = i / Rate;
        double x = a.high(noise.next(), 3500, 0.9);
        double ring = Exact::sin(TwoPi * 3311 * t) * 0.15 + Exact::sin(TwoPi * 4789 * t) * 0.1;
        v[i] = (x + ring) * Exact::exp(-t * 2.3) * std::min(1.0, t / 0.002);
    }
    return finish("Crash", v, 44100, 40);
}

ItSample riser()
{
    auto v = buffer(2.0);
    Noise noise(71);
    double low = 0, band = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        double t = i / Rate;
        double centre = 250 * Exact::pow(24.0, t / 2.0); // 250 Hz up to 6 kHz
        double f = 2 * Exact::sin(3.141592653589793 * centre / Rate);
        double in = noise.next();
        low += f * band;
        double high = in - low - 0.25 * band;
        band += f * high;
        v[i] = band * (t / 2.0) * (t / 2.0);
    }
    return finish("Riser", v, 44100, 40);
}

} // namespace Demo::Synth
