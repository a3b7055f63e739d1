/*
 * Reduces a picture to palette indices in two stages. medianCutPalette counts the picture's
 * colours in a coarse histogram, splits them into groups and averages each group into one entry;
 * mapToPalette then dithers each pixel and looks up its nearest entry. Both stages name a colour
 * cell by the same 18-bit key, 6 bits per channel, and let the middle of the cell stand for it.
 * Both must get the same `keyed` flag, because it decides whether index 0 is reserved or an
 * ordinary colour.
 */
#include "kit/indexed.h"

#include <algorithm>
#include <array>

namespace Demo {

// The & 7 repeats the 8 x 8 tile over the plane. Adding 0.5 before dividing centres the 64 levels
// on zero, so the dither does not shift average brightness: level 0 gives -0.492 and level 63
// gives +0.492.
float bayer8(int x, int y)
{
    static const uint8_t m[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
    };
    return (m[y & 7][x & 7] + 0.5f) / 64.0f - 0.5f;
}

namespace {

struct Entry {
    uint8_t r, g, b;
    uint32_t count;
};

// The buckets always split the entry list into adjoining, non-empty ranges.
struct Bucket {
    size_t begin, end; // range in the entry list
};

int channel(const Entry& e, int axis) { return axis == 0 ? e.r : (axis == 1 ? e.g : e.b); }

} // namespace

std::vector<Rgb8> medianCutPalette(const Image& img, int colours, bool keyed)
{
    // A histogram at 6 bits per channel keeps the cut fast and deterministic.
    std::vector<uint32_t> histogram(1 << 18, 0);
    for (const Col& c : img.pixels) {
        if (keyed && c.a < 0.5f)
            continue;
        Rgb8 q = toRgb8(c);
        ++histogram[(q.r >> 2) << 12 | (q.g >> 2) << 6 | (q.b >> 2)];
    }
    std::vector<Entry> entries;
    // Walking the cells in key order gives the entries a fixed starting order. The | 2 puts each
    // value in the middle of its cell: cell 10 covers 40..43 and becomes 42.
    for (uint32_t i = 0; i < histogram.size(); ++i)
        if (histogram[i])
            entries.push_back({uint8_t(((i >> 12) & 63) << 2 | 2), uint8_t(((i >> 6) & 63) << 2 | 2),
                               uint8_t((i & 63) << 2 | 2), histogram[i]});
    std::vector<Rgb8> palette;
    if (keyed)
        palette.push_back({0, 0, 0});
    int wanted = colours - (keyed ? 1 : 0);
    // Without a visible pixel there is nothing to average, so the whole palette is black.
    if (entries.empty()) {
        palette.resize(colours);
        return palette;
    }
    std::vector<Bucket> buckets {{0, entries.size()}};
    while (int(buckets.size()) < wanted) {
        // Split the bucket with the widest channel range, weighted by the
        // number of pixels in it.
        int best = -1, bestAxis = 0;
        double bestScore = 0;
        for (size_t i = 0; i < buckets.size(); ++i) {
            const Bucket& b = buckets[i];
            if (b.end - b.begin < 2)
                continue;
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            uint64_t pixels = 0;
            for (size_t k = b.begin; k < b.end; ++k) {
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], channel(entries[k], a));
                    hi[a] = std::max(hi[a], channel(entries[k], a));
                }
                pixels += entries[k].count;
            }
            int axis = 0;
            for (int a = 1; a < 3; ++a)
                if (hi[a] - lo[a] > hi[axis] - lo[axis])
                    axis = a;
            // The square root keeps large flat areas from taking every split: a range of 40 over
            // 100 pixels scores 400, a range of 20 over 900 pixels scores 600.
            double score = double(hi[axis] - lo[axis]) * std::sqrt(double(pixels));
            if (score > bestScore) {
                bestScore = score;
                best = int(i);
                bestAxis = axis;
            }
        }
        // Every bucket is down to one colour cell, so the picture has fewer colours than asked
        // for; the padding at the end makes up the count.
        if (best < 0)
            break;
        // Copied, because the push_back below may move the buckets in memory.
        Bucket b = buckets[best];
        // Only this bucket's range is reordered, so the other buckets' ranges stay valid. The
        // stable sort leaves ties in their earlier order, which keeps the result repeatable.
        std::stable_sort(entries.begin() + b.begin, entries.begin() + b.end,
                         [&](const Entry& x, const Entry& y) { return channel(x, bestAxis) < channel(y, bestAxis); });
        uint64_t total = 0, half = 0;
        for (size_t k = b.begin; k < b.end; ++k)
            total += entries[k].count;
        // The cut falls after the entry that brings the count to half the pixels. Stopping at
        // b.end - 1 leaves at least one entry on each side; counts 5, 1, 1 are cut after the
        // first.
        size_t cut = b.begin + 1;
        for (size_t k = b.begin; k < b.end - 1; ++k) {
            half += entries[k].count;
            cut = k + 1;
            if (half * 2 >= total)
                break;
        }
        buckets[best] = {b.begin, cut};
        buckets.push_back({cut, b.end});
    }
    for (const Bucket& b : buckets) {
        double r = 0, g = 0, bl = 0, n = 0;
        for (size_t k = b.begin; k < b.end; ++k) {
            r += double(entries[k].r) * entries[k].count;
            g += double(entries[k].g) * entries[k].count;
            bl += double(entries[k].b) * entries[k].count;
            n += entries[k].count;
        }
        Rgb8 c {uint8_t(r / n + 0.5), uint8_t(g / n + 0.5), uint8_t(bl / n + 0.5)};
        // A keyed palette never repeats the key colour in a visible entry.
        if (keyed && c.r == 0 && c.g == 0 && c.b == 0)
            c = {1, 1, 1};
        palette.push_back(c);
    }
    // Repeats of the last colour are harmless to the mapping, whose strict comparison keeps the
    // earlier of two equal entries.
    while (int(palette.size()) < colours)
        palette.push_back(palette.back());
    return palette;
}

IndexedImage mapToPalette(const Image& img, const std::vector<Rgb8>& palette, float dither, bool keyed)
{
    IndexedImage out;
    out.width = img.width;
    out.height = img.height;
    out.palette = palette;
    out.index.resize(img.pixels.size());
    // Nearest entry per 6-bit colour cell, found once.
    std::vector<int16_t> cache(1 << 18, -1);
    size_t first = keyed ? 1 : 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Col& c = img.at(x, y);
            size_t i = size_t(y) * img.width + x;
            if (keyed && c.a < 0.5f) {
                out.index[i] = 0;
                continue;
            }
            // One offset goes to all three channels, so the dither changes brightness rather than
            // hue. toRgb8 clamps what leaves 0..1.
            float t = bayer8(x, y) * dither / 255.0f;
            Rgb8 q = toRgb8({c.r + t, c.g + t, c.b + t, 1});
            int key = (q.r >> 2) << 12 | (q.g >> 2) << 6 | (q.b >> 2);
            if (cache[key] < 0) {
                // Measuring from the middle of the cell, not from the pixel, makes the cached
                // answer independent of which pixel reaches the cell first.
                int cr = (q.r & 0xFC) | 2, cg = (q.g & 0xFC) | 2, cb = (q.b & 0xFC) | 2;
                int best = int(first), bestD = 1 << 30;
                for (size_t p = first; p < palette.size(); ++p) {
                    int dr = cr - palette[p].r, dg = cg - palette[p].g, db = cb - palette[p].b;
                    // Green differences weigh most and blue least: 10 steps off costs 400 in
                    // green, 300 in red and 200 in blue.
                    int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                    if (d < bestD) {
                        bestD = d;
                        best = int(p);
                    }
                }
                cache[key] = int16_t(best);
            }
            out.index[i] = uint8_t(cache[key]);
        }
    return out;
}

} // namespace Demo
