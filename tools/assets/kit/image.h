// A float RGBA canvas for the generated pictures, with antialiased shapes
// drawn from signed distance functions, gradients and value noise.
#pragma once

#include "kit/exact_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Demo {

struct Col {
    float r = 0, g = 0, b = 0, a = 1; // 0..1
};

inline Col rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }
inline Col hex(uint32_t v) { return rgb((v >> 16) & 255, (v >> 8) & 255, v & 255); }
inline Col mix(const Col& a, const Col& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
inline Col scaled(const Col& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
// The colour that, subtracted from white, leaves `ink` (the credits are
// subtracted from a white frame).
inline Col inkOnWhite(const Col& ink) { return {1 - ink.r, 1 - ink.g, 1 - ink.b, 1}; }
inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float smoothstep(float e0, float e1, float x)
{
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// sqrt(x² + y²) spelled out: std::hypot is a library call for one compiler
// and inline code for another, and the pictures must come out the same.
inline float length(float x, float y) { return std::sqrt(x * x + y * y); }

struct Vec2 {
    float x, y;
};

class Image {
public:
    Image() = default;
    Image(int w, int h, Col fill = {0, 0, 0, 1}) : width(w), height(h), pixels(size_t(w) * h, fill) { }

    Col& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    const Col& at(int x, int y) const { return pixels[size_t(y) * width + x]; }

    // The mean of every pixel's colour, summed in double precision in pixel
    // order; alpha 1.
    Col meanColour() const
    {
        double r = 0, g = 0, b = 0;
        for (const Col& c : pixels) {
            r += c.r;
            g += c.g;
            b += c.b;
        }
        const double n = double(pixels.size());
        return {float(r / n), float(g / n), float(b / n), 1};
    }

    // Lays `c` over pixel (x, y) with `coverage` times its alpha.
    void blend(int x, int y, const Col& c, float coverage)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        float k = clamp01(coverage * c.a);
        if (k <= 0)
            return;
        Col& d = at(x, y);
        d.r += (c.r - d.r) * k;
        d.g += (c.g - d.g) * k;
        d.b += (c.b - d.b) * k;
        d.a = d.a + (1 - d.a) * k;
    }

    // Fills the shape given by `sdf` (negative inside, in pixels) with
    // `paint(x, y)`, antialiased over one pixel, within the box x0..x1, y0..y1.
    template <class Sdf, class Paint>
    void fill(float x0, float y0, float x1, float y1, Sdf sdf, Paint paint, float opacity = 1.0f)
    {
        int ix0 = std::max(0, int(std::floor(x0)) - 1), iy0 = std::max(0, int(std::floor(y0)) - 1);
        int ix1 = std::min(width - 1, int(std::ceil(x1)) + 1), iy1 = std::min(height - 1, int(std::ceil(y1)) + 1);
        for (int y = iy0; y <= iy1; ++y)
            for (int x = ix0; x <= ix1; ++x) {
                float px = x + 0.5f, py = y + 0.5f;
                float d = sdf(px, py);
                float cover = clamp01(0.5f - d);
                if (cover > 0)
                    blend(x, y, paint(px, py), cover * opacity);
            }
    }
    template <class Paint>
    void fillAll(Paint paint)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                at(x, y) = paint(x + 0.5f, y + 0.5f);
    }

    int width = 0, height = 0;
    std::vector<Col> pixels;
};

// Paint that ignores the position.
struct Solid {
    Col c;
    Col operator()(float, float) const { return c; }
};

// Shapes (signed distances in pixels).
struct Circle {
    float cx, cy, r;
    float operator()(float x, float y) const { return Demo::length(x - cx, y - cy) - r; }
};
struct Ellipse { // rotated by `angle` radians; an approximate distance
    float cx, cy, rx, ry, angle = 0;
    float operator()(float x, float y) const
    {
        float c = Exact::cos(angle), s = Exact::sin(angle);
        float dx = x - cx, dy = y - cy;
        float u = dx * c + dy * s, v = -dx * s + dy * c;
        float k = Demo::length(u / rx, v / ry);
        return (k - 1) * std::min(rx, ry);
    }
};
struct Capsule { // a segment with round ends, `r` its half width
    float ax, ay, bx, by, r;
    float operator()(float x, float y) const
    {
        float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
        float len2 = dx * dx + dy * dy;
        float t = len2 > 0 ? clamp01((px * dx + py * dy) / len2) : 0;
        return Demo::length(px - dx * t, py - dy * t) - r;
    }
};
struct Box { // centre, half sizes, corner radius
    float cx, cy, hw, hh, radius = 0;
    float operator()(float x, float y) const
    {
        float qx = std::fabs(x - cx) - hw + radius, qy = std::fabs(y - cy) - hh + radius;
        float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        return Demo::length(ox, oy) + std::min(std::max(qx, qy), 0.0f) - radius;
    }
};
struct Polygon { // any simple polygon, even-odd inside test
    std::vector<Vec2> p;
    float operator()(float x, float y) const;
    void bounds(float& x0, float& y0, float& x1, float& y1) const;
};
struct Ring { // the outline of a circle, `halfWidth` thick on each side
    float cx, cy, r, halfWidth;
    float operator()(float x, float y) const { return std::fabs(Demo::length(x - cx, y - cy) - r) - halfWidth; }
};

// Convenience drawing of the shapes above with a solid colour.
void disc(Image& img, float cx, float cy, float r, const Col& c, float opacity = 1);
void line(Image& img, float ax, float ay, float bx, float by, float width, const Col& c, float opacity = 1);
void rect(Image& img, float x, float y, float w, float h, const Col& c, float radius = 0, float opacity = 1);
void polygon(Image& img, const std::vector<Vec2>& pts, const Col& c, float opacity = 1);
void ellipse(Image& img, float cx, float cy, float rx, float ry, float angle, const Col& c, float opacity = 1);
void ring(Image& img, float cx, float cy, float r, float width, const Col& c, float opacity = 1);
// A vertical gradient through the given stops (positions 0..1 from the top).
void verticalGradient(Image& img, const std::vector<std::pair<float, Col>>& stops);
Col gradientAt(const std::vector<std::pair<float, Col>>& stops, float t);

// Deterministic value noise in 0..1 and its fractal sum; `period` (in
// lattice cells) makes it tile when it is not 0.
float valueNoise(float x, float y, uint32_t seed, int period = 0);
float fractalNoise(float x, float y, int octaves, uint32_t seed, int period = 0);

// A small deterministic random generator (xorshift).
class Random {
public:
    explicit Random(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) { }
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float uniform() { return (next() >> 8) * (1.0f / 16777216.0f); }
    float range(float a, float b) { return a + (b - a) * uniform(); }

private:
    uint32_t state;
};

} // namespace Demo
