#include "content/pictures.h"

#include "kit/exact_math.h"
#include "kit/font.h"

#include <array>
#include <cmath>
#include <string>

namespace Demo::Pictures {

namespace {

constexpr float Pi = 3.14159265f;

// The palette of the whole demo: cool water and dawn greys and blues, one
// warm accent.
const Col Night = hex(0x0B1626), Deep = hex(0x1C3050), Steel = hex(0x4A6684), Mist = hex(0xA9BCCD),
          Pale = hex(0xE4ECF2), Dawn = hex(0xF4D9C0), Accent = hex(0xE8803A), Reed = hex(0x56705E),
          White = {1, 1, 1, 1}, Black = {0, 0, 0, 1};
// Inks for the credits as they should look on the white frame.
const Col InkNavy = hex(0x14233F), InkAccent = hex(0xB8561E), InkGrey = hex(0x3A4656);

// All layouts are written for 320 x 200 and scaled to the picture's size.
// The frame is shown at 4:3, so its pixels are 1.2 times as tall as wide:
// every picture is drawn on a canvas 1.2 times as tall, where shapes are
// round, and squashed to its height at the end (done()). X() takes a layout
// x, or any size; Y() takes a layout row (0 to 200, where it lands in the
// picture).
struct Canvas {
    static constexpr float Tall = 1.2f;
    Image img;
    int outHeight;
    float s; // canvas pixels per layout unit
    Canvas(int w, int h, Col fill = Black) : img(w, int(std::lround(h * Tall)), fill), outHeight(h), s(w / 320.0f) { }
    float X(float x) const { return x * s; }
    float Y(float row) const { return row * Tall * s; }
    // The canvas squashed to the picture's height, each row the average of
    // the canvas rows it covers.
    Image done() const
    {
        Image out(img.width, outHeight);
        const float step = float(img.height) / float(outHeight);
        for (int y = 0; y < outHeight; ++y) {
            const float y0 = y * step, y1 = (y + 1) * step;
            for (int x = 0; x < img.width; ++x) {
                Col sum {0, 0, 0, 0};
                for (int k = int(y0); k < img.height && k < y1; ++k) {
                    const float weight = std::min(y1, k + 1.0f) - std::max(y0, float(k));
                    const Col& c = img.at(x, k);
                    sum.r += c.r * weight;
                    sum.g += c.g * weight;
                    sum.b += c.b * weight;
                    sum.a += c.a * weight;
                }
                out.at(x, y) = {sum.r / step, sum.g / step, sum.b / step, sum.a / step};
            }
        }
        return out;
    }
};

void text(Canvas& c, float x, float row, const std::string& t, float scale, Col col, bool centered = false)
{
    TextStyle st;
    st.scale = scale * c.s;
    st.color = col;
    if (centered)
        drawTextCentered(c.img, c.X(x), c.Y(row), t, st);
    else
        drawText(c.img, c.X(x), c.Y(row), t, st);
}

// A heron standing, facing left, feet at (x, row), `h` layout units tall.
// `wing` 0 folded, 1 raised, 2 lowered.
void heron(Canvas& c, float x, float row, float h, Col body, Col beak, int wing = 0, float opacity = 1)
{
    float k = h / 2.2f;
    const float footY = c.Y(row);
    auto P = [&](float lx, float ly) { return Vec2 {c.X(x + lx * k), footY - c.X(ly * k)}; };
    auto L = [&](float ax, float ay, float bx, float by, float w) {
        Vec2 a = P(ax, ay), b = P(bx, by);
        line(c.img, a.x, a.y, b.x, b.y, c.X(w * k), body, opacity);
    };
    L(-0.08f, 0, -0.02f, 0.95f, 0.035f);
    L(0.08f, 0, 0.03f, 0.95f, 0.035f);
    L(-0.08f, 0, -0.2f, 0.0f, 0.03f);
    Vec2 b = P(0.05f, 1.15f);
    ellipse(c.img, b.x, b.y, c.X(0.46f * k), c.X(0.2f * k), -0.25f, body, opacity);
    polygon(c.img, {P(0.3f, 1.22f), P(0.72f, 0.98f), P(0.35f, 1.02f)}, body, opacity);
    L(-0.3f, 1.22f, -0.36f, 1.55f, 0.09f);
    L(-0.36f, 1.55f, -0.22f, 1.82f, 0.08f);
    L(-0.22f, 1.82f, -0.3f, 2.02f, 0.075f);
    Vec2 hd = P(-0.32f, 2.05f);
    ellipse(c.img, hd.x, hd.y, c.X(0.11f * k), c.X(0.075f * k), 0, body, opacity);
    polygon(c.img, {P(-0.4f, 2.09f), P(-0.4f, 2.01f), P(-0.82f, 2.04f)}, beak, opacity);
    L(-0.26f, 2.1f, 0.02f, 2.2f, 0.02f);
    if (wing == 1)
        polygon(c.img, {P(-0.1f, 1.3f), P(0.15f, 2.35f), P(0.55f, 2.25f), P(0.8f, 1.75f), P(0.3f, 1.25f)}, body,
                opacity);
    else if (wing == 2)
        polygon(c.img, {P(-0.1f, 1.25f), P(0.25f, 0.55f), P(0.65f, 0.45f), P(0.85f, 0.8f), P(0.35f, 1.2f)}, body,
                opacity);
}

// A heron in flight seen from the side, flying left, its body centred at
// (x, row), `span` layout units from bill to toes: neck drawn back, legs
// trailing, wings at `beat` (0 fully up, 1 fully down).
void flyingHeron(Canvas& c, float x, float row, float span, Col body, Col dark, Col beak, float beat)
{
    const float k = span / 2.0f;
    const float cy = c.Y(row);
    auto P = [&](float lx, float ly) { return Vec2 {c.X(x + lx * k), cy - c.X(ly * k)}; };
    auto L = [&](Vec2 a, Vec2 b, float w, Col col) { line(c.img, a.x, a.y, b.x, b.y, c.X(w * k), col); };
    // A wing seen from the side: broad inner feathers from the shoulder to
    // the wrist, dark fingered primaries out to the rounded tip.
    auto wing = [&](float lift, float reach, Col coverts, Col primaries) {
        auto W = [&](float lx, float ly) { return P(lx, ly * lift * reach); };
        polygon(c.img, {P(-0.12f, 0.03f), W(-0.02f, 0.35f), W(0.25f, 0.42f), W(0.45f, 0.2f), P(0.32f, 0.0f)}, coverts);
        polygon(c.img,
                {W(-0.02f, 0.35f), W(0.12f, 0.62f), W(0.35f, 0.8f), W(0.55f, 0.85f), W(0.62f, 0.78f), W(0.7f, 0.74f),
                 W(0.72f, 0.64f), W(0.8f, 0.56f), W(0.6f, 0.4f), W(0.25f, 0.42f)},
                primaries);
    };
    const float lift = 1.0f - 2.0f * beat; // +1 up, -1 down
    wing(lift * 0.8f, 0.8f, mix(body, Black, 0.35f), mix(dark, Black, 0.3f));
    // Legs trailing behind the tail.
    L(P(0.28f, -0.04f), P(0.98f, -0.02f), 0.025f, dark);
    L(P(0.28f, -0.07f), P(0.96f, -0.08f), 0.025f, dark);
    // Body, neck in an S, head and bill.
    Vec2 b = P(0.1f, 0);
    ellipse(c.img, b.x, b.y, c.X(0.3f * k), c.X(0.1f * k), 0.05f, body);
    L(P(-0.14f, 0.02f), P(-0.24f, 0.1f), 0.09f, body);
    L(P(-0.24f, 0.1f), P(-0.2f, 0.17f), 0.08f, body);
    Vec2 hd = P(-0.27f, 0.19f);
    ellipse(c.img, hd.x, hd.y, c.X(0.07f * k), c.X(0.05f * k), 0, body);
    polygon(c.img, {P(-0.32f, 0.21f), P(-0.32f, 0.17f), P(-0.62f, 0.17f)}, beak);
    L(P(-0.24f, 0.22f), P(-0.08f, 0.24f), 0.012f, dark);
    // The near wing over the body.
    wing(lift, 0.95f, body, dark);
}

// A tuft of reeds: thin curved blades from (x, row) upwards.
void reeds(Canvas& c, float x, float row, float h, int blades, Col col, uint32_t seed, float width = 1.2f)
{
    Random r(seed);
    const float y = c.Y(row) / c.s;
    for (int i = 0; i < blades; ++i) {
        float bx = x + r.range(-10, 10), bh = h * r.range(0.6f, 1.0f), lean = r.range(-0.35f, 0.35f);
        float px = bx, py = y;
        for (int sgm = 1; sgm <= 6; ++sgm) {
            float t = sgm / 6.0f;
            float nx = bx + lean * bh * t * t, ny = y - bh * t;
            line(c.img, c.X(px), c.X(py), c.X(nx), c.X(ny), c.X(width * (1.2f - t)), col);
            px = nx;
            py = ny;
        }
        if (i % 3 == 0)
            ellipse(c.img, c.X(px), c.X(py + 4), c.X(1.6f), c.X(5), lean, col);
    }
}

void sun(Canvas& c, float x, float row, float r, Col col)
{
    for (int i = 6; i >= 1; --i)
        disc(c.img, c.X(x), c.Y(row), c.X(r * (1 + i * 0.35f)), col, 0.06f);
    disc(c.img, c.X(x), c.Y(row), c.X(r), col);
}

void dawnSky(Canvas& c, float horizon)
{
    float hz = horizon / 200.0f;
    verticalGradient(c.img,
                     {{0.0f, Deep},
                      {hz * 0.55f, Steel},
                      {hz * 0.9f, Dawn},
                      {hz, hex(0xF6C9A0)},
                      {hz + 0.001f, hex(0x6F8CA8)},
                      {1.0f, hex(0x23344C)}});
}

void water(Canvas& c, float horizon, uint32_t seed)
{
    Random r(seed);
    for (int i = 0; i < 60; ++i) {
        float row = horizon + 4 + (200 - horizon) * Exact::pow(r.uniform(), 1.6f);
        float len = 6 + (row - horizon) * 0.4f * r.range(0.5f, 1.5f), x = r.range(0, 320);
        line(c.img, c.X(x), c.Y(row), c.X(x + len), c.Y(row), c.X(0.5f + (row - horizon) * 0.012f), Pale, 0.35f);
    }
}

// The line art of the credits, in the credit colour.
void rule(Canvas& c, float row, float x0, float x1, Col col)
{
    line(c.img, c.X(x0), c.Y(row), c.X(x1), c.Y(row), c.X(1.2f), col);
}

bool art(CreditLayer layer) { return layer == CreditLayer::All; }

void credit(Canvas& c, const std::string& role, const std::string& thing, float row, CreditLayer layer)
{
    Col roleInk = inkOnWhite(InkAccent), thingInk = inkOnWhite(InkNavy);
    text(c, 160, row, role, 3.6f, roleInk, true);
    if (art(layer))
        rule(c, row + 25, 160 - 40, 160 + 40, roleInk);
    text(c, 160, row + 30, thing, 2.4f, thingInk, true);
}

// The letters of the big word, as thick clean strokes in a box `w` wide and
// `h` tall (canvas pixels) from (x, y), stroke `t`.
void blockLetter(Image& img, char letter, float x, float y, float w, float h, float t, const Col& ink)
{
    const float r = t * 0.5f;
    auto bar = [&](float ax, float ay, float bx, float by) { line(img, x + ax, y + ay, x + bx, y + by, t, ink); };
    switch (letter) {
    case 'F':
        bar(r, r, r, h - r);
        bar(r, r, w - r, r);
        bar(r, h * 0.5f, w * 0.8f, h * 0.5f);
        break;
    case 'A':
        bar(w * 0.5f, r, r, h - r);
        bar(w * 0.5f, r, w - r, h - r);
        bar(w * 0.26f, h * 0.64f, w * 0.74f, h * 0.64f);
        break;
    case 'S': {
        // Two arcs: the upper opening to the right, the lower to the left.
        const float rx = (w - t) * 0.5f, ry = (h - t) * 0.25f;
        const float cx = x + w * 0.5f, upper = y + r + ry, lower = y + h - r - ry;
        auto arc = [&](float cy, float from, float to) {
            const int steps = 24;
            for (int i = 0; i < steps; ++i) {
                float a0 = from + (to - from) * i / steps, a1 = from + (to - from) * (i + 1) / steps;
                line(img, cx + rx * Exact::cos(a0), cy - ry * Exact::sin(a0), cx + rx * Exact::cos(a1),
                     cy - ry * Exact::sin(a1), t, ink);
            }
        };
        arc(upper, 0.25f * Pi, 1.5f * Pi);
        arc(lower, 0.5f * Pi, -0.75f * Pi);
        break;
    }
    case 'T':
        bar(r, r, w - r, r);
        bar(w * 0.5f, r, w * 0.5f, h - r);
        break;
    default: break;
    }
}

} // namespace

Image kolibri(int w, int h)
{
    Canvas c(w, h);
    verticalGradient(c.img, {{0, hex(0x203A5E)}, {0.45f, hex(0x7E95B5)}, {0.8f, hex(0xF1CFB0)}, {1, hex(0xF7E2C8)}});
    sun(c, 250, 150, 18, hex(0xFFF1D8));
    // A branch with trumpet flowers from the lower left.
    const Col branch = hex(0x2E3A35), leaf = hex(0x4F7464), flower = hex(0xD9472B);
    std::vector<Vec2> path = {{-10, 170}, {40, 150}, {90, 138}, {130, 128}, {160, 122}};
    for (size_t i = 1; i < path.size(); ++i)
        line(c.img, c.X(path[i - 1].x), c.Y(path[i - 1].y), c.X(path[i].x), c.Y(path[i].y), c.X(5 - i * 0.8f), branch);
    for (int i = 0; i < 5; ++i) {
        float x = 20 + i * 28, y = 158 - i * 8;
        ellipse(c.img, c.X(x), c.Y(y) + c.X(10), c.X(14), c.X(5), 0.5f + i * 0.2f, leaf);
    }
    for (int i = 0; i < 3; ++i) {
        float x = 110 + i * 22, y = c.Y(130 - i * 4);
        polygon(c.img, {{c.X(x), y}, {c.X(x - 6), y + c.X(26)}, {c.X(x + 8), y + c.X(26)}}, flower);
        ellipse(c.img, c.X(x + 1), y + c.X(27), c.X(8), c.X(3), 0, hex(0xF06A3C));
    }
    // The hummingbird, hovering at the highest flower, beak into it.
    const float bx = 190, by = c.Y(92) / c.s;
    const Col back = hex(0x2F8C72), belly = hex(0xCFE3D6), throat = hex(0xC2264A);
    for (int i = 0; i < 4; ++i) // wings in a blur
        ellipse(c.img, c.X(bx + 8 + i * 3), c.X(by - 22 + i * 4), c.X(30), c.X(7), -1.0f + i * 0.25f, hex(0xDDE7EE),
                0.22f);
    ellipse(c.img, c.X(bx + 6), c.X(by), c.X(22), c.X(11), 0.45f, back);
    ellipse(c.img, c.X(bx + 4), c.X(by + 4), c.X(15), c.X(6), 0.45f, belly);
    polygon(c.img,
            {{c.X(bx + 22), c.X(by + 8)},
             {c.X(bx + 44), c.X(by + 26)},
             {c.X(bx + 36), c.X(by + 28)},
             {c.X(bx + 18), c.X(by + 14)}},
            hex(0x1E4F44));
    disc(c.img, c.X(bx - 14), c.X(by - 10), c.X(9), back);
    ellipse(c.img, c.X(bx - 12), c.X(by - 2), c.X(7), c.X(4), 0.3f, throat);
    disc(c.img, c.X(bx - 17), c.X(by - 12), c.X(1.8f), Black);
    disc(c.img, c.X(bx - 17.5f), c.X(by - 12.6f), c.X(0.6f), White);
    line(c.img, c.X(bx - 22), c.X(by - 9), c.X(bx - 58), c.X(by + 20), c.X(1.4f), hex(0x1A1A1A));
    return c.done();
}

Image pampa(int w, int h, CreditLayer layer)
{
    // Line art only: the file is written with two colours.
    Canvas c(w, h);
    Col ink = White;
    text(c, 160, 14, "HERON ENGINE", 3.6f, ink, true);
    if (art(layer))
        rule(c, 43, 160 - 40, 160 + 40, ink);
    text(c, 160, 48, "PRESENTS", 2.4f, ink, true);
    return c.done();
}

Image fast(int w, int h, CreditLayer layer)
{
    // One big clean word, solid ink, nothing drawn through it.
    Canvas c(w, h);
    const Col ink = inkOnWhite(InkNavy), accent = inkOnWhite(InkAccent);
    const float letterW = c.X(50), gap = c.X(10), letterH = c.X(56), stroke = c.X(13);
    const float left = c.X(160) - (4 * letterW + 3 * gap) / 2, top = c.Y(8);
    const char word[] = "FAST";
    for (int i = 0; i < 4; ++i)
        blockLetter(c.img, word[i], left + i * (letterW + gap), top, letterW, letterH, stroke, ink);
    if (art(layer))
        rule(c, 61, 82, 238, accent);
    text(c, 160, 65, "THE HERON INTRO", 2.4f, accent, true);
    return c.done();
}

Image cred1(int w, int h, CreditLayer layer)
{
    Canvas c(w, h);
    // A grey picture: white is the darkest ink. Circuit traces beside the words.
    if (art(layer))
        for (int i = 0; i < 5; ++i) {
            float y = 12 + i * 11;
            line(c.img, c.X(8), c.Y(y), c.X(40 + (i % 3) * 10), c.Y(y), c.X(1.5f), hex(0x707070));
            disc(c.img, c.X(42 + (i % 3) * 10), c.Y(y), c.X(3), hex(0x909090));
            line(c.img, c.X(312), c.Y(y + 6), c.X(280 - (i % 2) * 14), c.Y(y + 6), c.X(1.5f), hex(0x707070));
            disc(c.img, c.X(278 - (i % 2) * 14), c.Y(y + 6), c.X(3), hex(0x909090));
        }
    text(c, 160, 10, "CODE", 4.8f, White, true);
    if (art(layer))
        rule(c, 46, 120, 200, hex(0xB0B0B0));
    text(c, 160, 52, "HERON ENGINE", 2.4f, hex(0xE0E0E0), true);
    return c.done();
}

Image cred2(int w, int h, CreditLayer layer)
{
    Canvas c(w, h);
    credit(c, "MUSIC", "WRITTEN IN CODE", 12, layer);
    return c.done();
}

Image cred3(int w, int h, CreditLayer layer)
{
    Canvas c(w, h);
    credit(c, "PICTURES", "GENERATED", 12, layer);
    return c.done();
}

Image cred4(int w, int h, CreditLayer layer)
{
    Canvas c(w, h);
    credit(c, "3D", "SOFTWARE RASTERIZER", 12, layer);
    return c.done();
}

Image bata(int w, int h, int frame)
{
    // Two frames of one wing beat, everything else the same: a heron flying
    // low over the water at dawn, with its reflection.
    Canvas c(w, h);
    dawnSky(c, 118);
    sun(c, 70, 104, 14, hex(0xFFE4C4));
    water(c, 118, 31);
    reeds(c, 20, 190, 90, 12, hex(0x2B3B3A), 3, 2.2f);
    reeds(c, 300, 190, 100, 14, hex(0x2B3B3A), 8, 2.4f);
    const Col body = hex(0x56647A), dark = hex(0x262E3C);
    const float beat = frame == 1 ? 0.0f : 1.0f;
    flyingHeron(c, 168, 86, 150, body, dark, Accent, beat);
    Canvas r(w, h, {0, 0, 0, 0});
    flyingHeron(r, 168, 86, 150, body, dark, Accent, beat);
    // The reflection: mirrored about the water line, rippled and faint.
    const float axis = c.Y(118);
    for (int y = int(axis); y < c.img.height; ++y) {
        int sy = int(2 * axis - y);
        if (sy < 0)
            break;
        int wobble = int(Exact::sin(y * 0.5f) * 1.5f * c.s);
        for (int x = 0; x < w; ++x) {
            int sx = std::min(w - 1, std::max(0, x + wobble));
            const Col& p = r.img.at(sx, sy);
            if (p.a > 0)
                c.img.blend(x, y, p, p.a * 0.3f);
        }
    }
    return c.done();
}

Image gay(int w, int h)
{
    Canvas c(w, h);
    // A rainbow plasma, confetti and a merry word.
    c.img.fillAll([&](float x, float y) {
        float u = x / c.s, v = y / c.s;
        float p = Exact::sin(u * 0.045f) + Exact::sin(v * 0.06f + u * 0.02f) +
            Exact::sin(Demo::length(u - 160, v - 120) * 0.05f);
        float hue = p * 0.6f;
        return Col {0.5f + 0.5f * Exact::sin(hue * Pi), 0.5f + 0.5f * Exact::sin(hue * Pi + 2.1f),
                    0.5f + 0.5f * Exact::sin(hue * Pi + 4.2f), 1};
    });
    Random r(99);
    for (int i = 0; i < 90; ++i) {
        Col k = hex(r.next() | 0x404040);
        float x = r.range(0, 320), y = r.range(0, 200);
        // One draw per statement: the order in which the arguments of one
        // call are evaluated differs between compilers.
        float a = r.range(1.5f, 4), b = r.range(3, 7), d = r.range(2, 4);
        if (i % 2)
            disc(c.img, c.X(x), c.Y(y), c.X(a), k);
        else
            rect(c.img, c.X(x), c.Y(y), c.X(b), c.X(d), k, c.X(1));
    }
    TextStyle st;
    st.scale = 12 * c.s;
    st.color = {0.1f, 0.05f, 0.2f, 0.6f};
    drawTextCentered(c.img, c.X(164), c.Y(60) + c.X(4), "JOY!", st);
    st.color = White;
    drawTextCentered(c.img, c.X(160), c.Y(60), "JOY!", st);
    text(c, 160, 166, "BRIGHT AND MERRY", 2.4f, hex(0x2A1040), true);
    return c.done();
}

Image elite(int w, int h)
{
    Canvas c(w, h);
    verticalGradient(c.img, {{0, Black}, {0.6f, hex(0x101C34)}, {1, hex(0x2A1830)}});
    Random r(5);
    for (int i = 0; i < 120; ++i) {
        float x = r.range(0, 320), y = r.range(0, 110), radius = r.range(0.3f, 1.0f), glow = r.range(0.4f, 1);
        disc(c.img, c.X(x), c.Y(y), c.X(radius), White, glow);
    }
    // A perspective grid to the horizon.
    for (int i = -12; i <= 12; ++i)
        line(c.img, c.X(160 + i * 4), c.Y(120), c.X(160 + i * 40), c.Y(200), c.X(0.8f), Accent, 0.6f);
    for (int i = 0; i < 8; ++i) {
        float y = 120 + 80 * Exact::pow(i / 7.0f, 2.0f);
        line(c.img, 0, c.Y(y), c.X(320), c.Y(y), c.X(0.8f), Accent, 0.6f);
    }
    // The word in chrome: a sky to ground gradient inside the letters.
    Image word(c.img.width, c.img.height, {0, 0, 0, 0});
    TextStyle st;
    st.scale = 10 * c.s;
    st.color = White;
    const float top = c.Y(40);
    drawTextCentered(word, c.X(160), top, "ELITE", st);
    for (int y = 0; y < c.img.height; ++y)
        for (int x = 0; x < c.img.width; ++x) {
            float a = word.at(x, y).a;
            if (a <= 0)
                continue;
            float t = (y - top) / c.X(70);
            Col chrome = gradientAt({{0, hex(0x2E4A7A)},
                                     {0.45f, hex(0xE8F0FF)},
                                     {0.5f, hex(0x503020)},
                                     {0.8f, hex(0xF0A060)},
                                     {1, hex(0xFFF0D0)}},
                                    t);
            if (x + 3 < c.img.width && y + 3 < c.img.height)
                c.img.blend(x + 3, y + 3, Black, a * 0.7f);
            c.img.blend(x, y, chrome, a);
        }
    text(c, 160, 112, "HERON ENGINE", 1.8f, Mist, true);
    return c.done();
}

Image globo(int w, int h, int frame)
{
    // Two moments of one ascent over the same hills and clouds: the balloon a
    // little higher and further on in frame 2, its basket swinging.
    Canvas c(w, h);
    verticalGradient(c.img, {{0, hex(0x5C86B8)}, {0.7f, hex(0xBFD4E6)}, {1, hex(0xE8EEF0)}});
    Random r(13);
    for (int i = 0; i < 6; ++i) { // clouds, none over the balloon's way
        float x = r.range(0, 320), y = c.Y(r.range(20, 120));
        if (x > 80 && x < 200)
            x = x < 140 ? x - 80 : x + 70;
        for (int k = 0; k < 5; ++k)
            disc(c.img, c.X(x + k * 9), y - c.X((k % 2) * 4), c.X(9 + (k % 3) * 3), White, 0.8f);
    }
    // Hills.
    for (int layer = 0; layer < 2; ++layer) {
        std::vector<Vec2> hill {{0, float(c.img.height)}};
        for (int x = 0; x <= 320; x += 8)
            hill.push_back(
                {c.X(x), c.Y(160 + layer * 16 - 14 * Exact::sin(x * 0.02f + layer * 2) - 6 * Exact::sin(x * 0.07f))});
        hill.push_back({c.X(320), float(c.img.height)});
        polygon(c.img, hill, layer ? hex(0x3F5F4C) : hex(0x6C8A76));
    }
    const float bx = frame == 1 ? 150 : 156, by = c.Y(frame == 1 ? 82 : 70) / c.s, swing = frame == 1 ? -0.04f : 0.05f;
    // The envelope in stripes of the palette.
    const Col stripes[] = {Accent, Pale, Deep, Pale, Accent};
    for (int i = 0; i < 5; ++i) {
        float k = (i - 2) / 2.5f;
        ellipse(c.img, c.X(bx + k * 20), c.X(by), c.X(std::max(4.0f, 30 * (1 - std::fabs(k)) + 4)), c.X(34), 0,
                stripes[i]);
    }
    polygon(c.img,
            {{c.X(bx - 22), c.X(by + 22)},
             {c.X(bx + 22), c.X(by + 22)},
             {c.X(bx + 8), c.X(by + 42)},
             {c.X(bx - 8), c.X(by + 42)}},
            Accent);
    const float kx = bx + swing * 52, ky = by + 52;
    line(c.img, c.X(bx - 8), c.X(by + 42), c.X(kx - 7), c.X(ky), c.X(0.8f), hex(0x3B2A20));
    line(c.img, c.X(bx + 8), c.X(by + 42), c.X(kx + 7), c.X(ky), c.X(0.8f), hex(0x3B2A20));
    rect(c.img, c.X(kx - 8), c.X(ky), c.X(16), c.X(10), hex(0x7A5030), c.X(1.5f));
    return c.done();
}

Image tio(int w, int h, int frame)
{
    // Three positions of one wave; only the forearm and hand move.
    Canvas c(w, h, hex(0xF3E6D2));
    // A pale sun, light enough that the hand stands out against it.
    disc(c.img, c.X(160), c.Y(96), c.X(80), hex(0xF8DFB4));
    rect(c.img, 0, c.Y(168), c.X(320), c.img.height - c.Y(168), hex(0x5C7A66));
    const Col skin = hex(0xE9B48A), shirt = hex(0x2F5C8A), trousers = hex(0x2B2F3A), hair = hex(0x3A2A1E);
    const float x = 160, foot = c.Y(170) / c.s;
    line(c.img, c.X(x - 8), c.X(foot), c.X(x - 5), c.X(foot - 40), c.X(8), trousers);
    line(c.img, c.X(x + 8), c.X(foot), c.X(x + 5), c.X(foot - 40), c.X(8), trousers);
    rect(c.img, c.X(x - 16), c.X(foot - 88), c.X(32), c.X(52), shirt, c.X(8));
    line(c.img, c.X(x - 14), c.X(foot - 80), c.X(x - 26), c.X(foot - 44), c.X(7), shirt);
    // The waving arm: shoulder to elbow to hand, swinging with the frame.
    float angle = frame == 1 ? -0.5f : (frame == 2 ? 0.05f : 0.6f);
    float ex = x + 33, ey = foot - 94;
    line(c.img, c.X(x + 14), c.X(foot - 80), c.X(ex), c.X(ey), c.X(8), shirt);
    float hx = ex + Exact::sin(angle) * 30, hy = ey - Exact::cos(angle) * 30;
    line(c.img, c.X(ex), c.X(ey), c.X(hx), c.X(hy), c.X(7), skin);
    disc(c.img, c.X(hx), c.X(hy), c.X(6.5f), skin);
    // Motion marks on the side the hand comes from.
    const float from = angle - (frame == 3 ? 0.45f : -0.45f);
    for (int k = 1; k <= 2; ++k) {
        float mx = ex + Exact::sin(from) * (30 + 4 * k), my = ey - Exact::cos(from) * (30 + 4 * k);
        line(c.img, c.X(hx + (mx - hx) * 0.3f), c.X(hy + (my - hy) * 0.3f), c.X(mx), c.X(my), c.X(1.4f), hex(0xA05A30),
             0.8f);
    }
    disc(c.img, c.X(x), c.X(foot - 102), c.X(14), skin);
    ellipse(c.img, c.X(x), c.X(foot - 112), c.X(14), c.X(7), 0, hair);
    disc(c.img, c.X(x - 5), c.X(foot - 104), c.X(1.6f), Black);
    disc(c.img, c.X(x + 5), c.X(foot - 104), c.X(1.6f), Black);
    line(c.img, c.X(x - 5), c.X(foot - 96), c.X(x + 5), c.X(foot - 96), c.X(1.4f), hex(0x8A3A2A));
    text(c, 160, 14, "HELLO!", 3.6f, hex(0x2F3A4A), true);
    return c.done();
}

Image titulo(int w, int h)
{
    Canvas c(w, h);
    verticalGradient(c.img, {{0, Night}, {0.62f, Deep}, {0.63f, hex(0x243A58)}, {1, Night}});
    for (int i = 0; i < 14; ++i) // a thin dawn line on the horizon
        line(c.img, 0, c.Y(124), c.X(320), c.Y(124), c.X(0.6f + i * 0.8f), Dawn, 0.05f);
    reeds(c, 26, 200, 74, 10, hex(0x0E1A2A), 21, 2);
    reeds(c, 296, 200, 86, 12, hex(0x0E1A2A), 22, 2);
    heron(c, 262, 196, 64, hex(0x0E1A2A), hex(0x0E1A2A), 0);
    // The title in the written face, leaning forward.
    TextStyle glow;
    glow.face = Face::Strokes;
    glow.slant = 0.18f;
    glow.scale = 4.4f * c.s;
    glow.color = {Accent.r, Accent.g, Accent.b, 0.18f};
    for (int d = 3; d >= 1; --d)
        for (int k = 0; k < 4; ++k) {
            float ox = (k & 1 ? d : -d) * c.s, oy = (k & 2 ? d : -d) * c.s;
            drawTextCentered(c.img, c.X(160) + ox, c.Y(40) + oy, "Brakel QVRT", glow);
        }
    TextStyle st = glow;
    st.color = Pale;
    drawTextCentered(c.img, c.X(160), c.Y(40), "Brakel QVRT", st);
    st.scale = 3.6f * c.s;
    st.color = Accent;
    drawTextCentered(c.img, c.X(160), c.Y(84), "Fast Intro", st);
    return c.done();
}

Image logo(int w, int h)
{
    Canvas c(w, h);
    ring(c.img, c.X(160), c.Y(88), c.X(62), c.X(5), Mist);
    heron(c, 166, 138, 96, Pale, White, 0);
    text(c, 160, 162, "HERON", 4.8f, White, true);
    return c.done();
}

// Textures. Sizes are powers of two and the patterns tile.

Image waterTexture(int size)
{
    // Calm, pale water: broad swells and soft long ripples, no glints and
    // little contrast, so that far away, where the texture is sampled
    // sparsely, it settles to one even tone instead of sparkling.
    Image img(size, size);
    img.fillAll([&](float x, float y) {
        float u = x / size, v = y / size;
        float swell = fractalNoise(u * 2, v * 2, 2, 3, 2);
        float ripple = Exact::sin((u + v) * 2 * Pi + swell * 3) * 0.5f + 0.5f;
        float t = 0.65f * swell + 0.35f * ripple;
        return mix(hex(0x6E8CA8), hex(0xA4BACB), smoothstep(0.15f, 0.85f, t));
    });
    return img;
}

Image farWaterTexture(int size)
{
    Image img = waterTexture(size);
    const Col mean = img.meanColour();
    for (Col& c : img.pixels)
        c = mix(mean, c, 0.2f);
    return img;
}

Image stoneTexture(int w, int h)
{
    Image img(w, h);
    img.fillAll([&](float x, float y) {
        int row = int(y / (h / 2.0f));
        float bx = std::fmod(x + row * w / 4.0f, w / 2.0f), by = std::fmod(y, h / 2.0f);
        // Soft, shallow joints and calm stone: at the sizes the pillars
        // are seen nothing here is finer or darker than the frame can hold
        // still.
        float joint = std::min(std::min(bx, w / 2.0f - bx), std::min(by, h / 2.0f - by));
        float mortar = 1 - smoothstep(0.5f, 3.0f, joint);
        float n = fractalNoise(x / w * 4, y / h * 2, 2, 7, 4);
        Col stone = mix(hex(0x8E949A), hex(0xB4AEA4), n);
        return mix(stone, hex(0x7C7A76), mortar * 0.6f);
    });
    return img;
}

Image latticeTexture(int size)
{
    // Diagonal laths; the gaps are transparent.
    Image img(size, size, {0, 0, 0, 0});
    float s = float(size);
    for (int k = -1; k <= 1; ++k) {
        float o = k * s;
        img.fill(0, 0, s, s, Capsule {o - 8, -8, o + s + 8, s + 8, s * 0.15f}, Solid {hex(0xC9B48A)});
        img.fill(0, 0, s, s, Capsule {o - 8, s + 8, o + s + 8, -8, s * 0.15f}, Solid {hex(0xB8A270)});
    }
    return img;
}

Image leavesTexture(int size)
{
    Image img(size, size, {0, 0, 0, 0});
    Random r(61);
    float s = size / 256.0f;
    // Broad leaves in a few close greens, no veins: the crown is seen from
    // afar and on the move.
    for (int i = 0; i < 22; ++i) {
        float x = r.range(34, 222) * s, y = r.range(34, 222) * s, a = r.range(0, 2 * Pi);
        Col c = mix(hex(0x5A8A4A), hex(0x94BC6A), r.uniform());
        ellipse(img, x, y, 36 * s, 17 * s, a, c);
    }
    return img;
}

Image skyEnvironment(int size, bool warm)
{
    // What a chrome ball sees: sky above, a bright horizon, water below.
    Image img(size, size);
    const float half = size / 2.0f;
    img.fillAll([&](float x, float y) {
        float dx = (x - half) / half, dy = (y - half) / half;
        float r = std::min(1.0f, Demo::length(dx, dy));
        float elevation = -dy * (1 - 0.3f * r);
        Col sky = warm ? mix(hex(0xF7C59A), hex(0x3D5C8A), clamp01(elevation * 1.4f))
                       : mix(hex(0xDCE8F2), hex(0x2A4A78), clamp01(elevation * 1.4f));
        Col ground = mix(hex(0x34465A), hex(0x6A88A0), clamp01(-elevation * 2));
        // Sky and water meet softly: a sharp line here would sweep across
        // the chrome as it turns.
        Col c = mix(ground, sky, smoothstep(-0.12f, 0.12f, elevation));
        float band = Exact::exp(-elevation * elevation * 30);
        c = mix(c, warm ? hex(0xFFE0B0) : hex(0xFFFFFF), band * 0.35f);
        float stripes = Exact::sin(Exact::atan2(dy, dx) * 6) * 0.5f + 0.5f;
        return mix(c, warm ? Accent : hex(0x8FB0CC), stripes * r * r * 0.1f);
    });
    return img;
}

Image ribbonTexture(int size)
{
    Image img(size, size);
    img.fillAll([&](float x, float y) {
        float u = x / size, v = y / size;
        int band = int(v * 4);
        Col base = band % 2 ? Accent : Pale;
        float wave = Exact::sin(u * 4 * Pi + v * 2 * Pi) * 0.5f + 0.5f;
        return mix(base, band % 2 ? hex(0x9A4A1E) : Mist, wave * 0.5f);
    });
    for (int i = 0; i < 4; ++i)
        ring(img, size * (0.125f + 0.25f * i), size * 0.5f, size * 0.08f, size * 0.035f, Steel);
    return img;
}

Image flowersTexture(int size)
{
    // A water lily: petals round a yellow heart; the rest is transparent.
    Image img(size, size, {0, 0, 0, 0});
    float h = size / 2.0f;
    disc(img, h, h, h * 0.92f, hex(0x3F6E48));
    // The notch of the pad.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (x > h && std::fabs(y + 0.5f - h) < (x - h) * 0.18f)
                img.at(x, y) = {0, 0, 0, 0};
    for (int i = 0; i < 10; ++i) {
        float a = i * 2 * Pi / 10;
        ellipse(img, h + Exact::cos(a) * h * 0.38f, h + Exact::sin(a) * h * 0.38f, h * 0.34f, h * 0.12f, a,
                i % 2 ? hex(0xF4D8E4) : hex(0xFFFFFF));
    }
    disc(img, h, h, h * 0.16f, hex(0xF2C230));
    return img;
}

Image barkTexture(int w, int h)
{
    Image img(w, h);
    img.fillAll([&](float x, float y) {
        // Broad, soft furrows: the trunk is thin on the screen.
        float n = fractalNoise(x / w * 8, y / h * 2, 2, 19, 8);
        float grain = Exact::sin(x / w * 2 * Pi * 4 + n * 3) * 0.5f + 0.5f;
        return mix(hex(0x5A4634), hex(0x86684A), grain * 0.6f + n * 0.4f);
    });
    return img;
}

Image grassTexture(int size)
{
    Image img(size, size, {0, 0, 0, 0});
    // A few broad blades in close greens: the tufts are seen from afar and
    // on the move, where thin blades would flicker.
    Random r(77);
    float s = size / 64.0f;
    for (int i = 0; i < 7; ++i) {
        float x = (8 + i * 8 + r.range(-2, 2)) * s, lean = r.range(-8, 8) * s, top = r.range(6, 22) * s;
        Col c = mix(hex(0x6A8A50), hex(0x90AC68), r.uniform());
        line(img, x, size - 1.0f, x + lean, top, r.range(6, 8) * s, c);
    }
    return img;
}

} // namespace Demo::Pictures
