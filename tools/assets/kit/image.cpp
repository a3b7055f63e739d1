/*
 * Turns shape parameters into pixels: most of the drawing helpers work out a box around the shape
 * and hand it, with a distance functor and a solid paint, to Image::fill, which makes coverage
 * from the distance. A box that is too small would cut the shape off, while a larger one only
 * costs time. Gradients and noise are computed directly from position, and the noise keeps no
 * state, so equal arguments repeat the same value.
 */
#include "kit/image.h"

namespace Demo {

float Polygon::operator()(float x, float y) const
{
    // Squared distance to the nearest edge, so that one square root after the loop is enough.
    float best = 1e30f;
    bool inside = false;
    size_t n = p.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vec2& a = p[j];
        const Vec2& b = p[i];
        float ex = b.x - a.x, ey = b.y - a.y;
        float wx = x - a.x, wy = y - a.y;
        float len2 = ex * ex + ey * ey;
        float t = len2 > 0 ? clamp01((wx * ex + wy * ey) / len2) : 0;
        float dx = wx - ex * t, dy = wy - ey * t;
        best = std::min(best, dx * dx + dy * dy);
        // Comparing with > at both ends counts a vertex shared by two edges once, and skips
        // horizontal edges before the division by ey.
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * ex / ey)
            inside = !inside;
    }
    float d = std::sqrt(best);
    return inside ? -d : d;
}

void Polygon::bounds(float& x0, float& y0, float& x1, float& y1) const
{
    x0 = y0 = 1e30f;
    x1 = y1 = -1e30f;
    for (const Vec2& v : p) {
        x0 = std::min(x0, v.x);
        y0 = std::min(y0, v.y);
        x1 = std::max(x1, v.x);
        y1 = std::max(y1, v.y);
    }
}

void disc(Image& img, float cx, float cy, float r, const Col& c, float opacity)
{
    img.fill(cx - r, cy - r, cx + r, cy + r, Circle {cx, cy, r}, Solid {c}, opacity);
}

void line(Image& img, float ax, float ay, float bx, float by, float width, const Col& c, float opacity)
{
    float r = width * 0.5f;
    img.fill(std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r,
             Capsule {ax, ay, bx, by, r}, Solid {c}, opacity);
}

void rect(Image& img, float x, float y, float w, float h, const Col& c, float radius, float opacity)
{
    img.fill(x, y, x + w, y + h, Box {x + w / 2, y + h / 2, w / 2, h / 2, radius}, Solid {c}, opacity);
}

void polygon(Image& img, const std::vector<Vec2>& pts, const Col& c, float opacity)
{
    Polygon poly {pts};
    float x0, y0, x1, y1;
    poly.bounds(x0, y0, x1, y1);
    img.fill(x0, y0, x1, y1, poly, Solid {c}, opacity);
}

void ellipse(Image& img, float cx, float cy, float rx, float ry, float angle, const Col& c, float opacity)
{
    // The larger radius encloses the ellipse at every angle.
    float r = std::max(rx, ry);
    img.fill(cx - r, cy - r, cx + r, cy + r, Ellipse {cx, cy, rx, ry, angle}, Solid {c}, opacity);
}

void ring(Image& img, float cx, float cy, float r, float width, const Col& c, float opacity)
{
    float e = r + width;
    img.fill(cx - e, cy - e, cx + e, cy + e, Ring {cx, cy, r, width * 0.5f}, Solid {c}, opacity);
}

Col gradientAt(const std::vector<std::pair<float, Col>>& stops, float t)
{
    // Needs at least one stop, in ascending order. Two stops at the same position give a hard
    // edge.
    if (t <= stops.front().first)
        return stops.front().second;
    for (size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].first) {
            float span = stops[i].first - stops[i - 1].first;
            float k = span > 0 ? (t - stops[i - 1].first) / span : 0;
            return mix(stops[i - 1].second, stops[i].second, k);
        }
    return stops.back().second;
}

void verticalGradient(Image& img, const std::vector<std::pair<float, Col>>& stops)
{
    for (int y = 0; y < img.height; ++y) {
        Col c = gradientAt(stops, (y + 0.5f) / img.height);
        for (int x = 0; x < img.width; ++x)
            img.at(x, y) = c;
    }
}

static float lattice(int x, int y, uint32_t seed, int period)
{
    if (period > 0) {
        // The second % brings negatives into range: with period 4, -1 gives -1, then 3.
        x = ((x % period) + period) % period;
        y = ((y % period) + period) % period;
    }
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) * (1.0f / 16777215.0f);
}

float valueNoise(float x, float y, uint32_t seed, int period)
{
    // Floor, not truncation, keeps the fraction within 0..1 for negative coordinates too.
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - ix, fy = y - iy;
    // These weights have zero slope at the lattice points, which hides creases between cells.
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = lattice(ix, iy, seed, period), b = lattice(ix + 1, iy, seed, period);
    float c = lattice(ix, iy + 1, seed, period), d = lattice(ix + 1, iy + 1, seed, period);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

float fractalNoise(float x, float y, int octaves, uint32_t seed, int period)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * valueNoise(x, y, seed + o * 131, period);
        norm += amp;
        x *= 2;
        y *= 2;
        // The period doubles with the coordinates, so every octave tiles over the same span.
        if (period)
            period *= 2;
        amp *= 0.5f;
    }
    // Three octaves add up to a weight of 0.875; dividing by it restores 0..1. At least one octave
    // is needed.
    return sum / norm;
}

} // namespace Demo
