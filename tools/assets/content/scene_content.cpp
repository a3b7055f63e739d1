#include "content/scene_content.h"

#include "content/pictures.h"
#include "kit/exact_math.h"
#include "kit/image.h"

#include <cmath>

namespace Demo {

namespace {

constexpr float Pi = 3.14159265f;

// Gathers triangles; quads are given counter-clockwise as seen from the side
// they face.
struct Builder {
    SceneMesh m;
    Builder(const std::string& name, int material, int depth = 1)
    {
        m.name = name;
        m.material = material;
        m.depth = depth;
    }
    uint32_t vertex(V3 p)
    {
        m.vertices.push_back(p);
        return uint32_t(m.vertices.size() - 1);
    }
    uint32_t uv(float u, float v)
    {
        m.uv.push_back({u, v});
        return uint32_t(m.uv.size() - 1);
    }
    void tri(uint32_t a, uint32_t b, uint32_t c) { m.faces.push_back({a, b, c}); }
    void triUv(uint32_t a, uint32_t b, uint32_t c, uint32_t ta, uint32_t tb, uint32_t tc)
    {
        tri(a, b, c);
        m.uvFaces.push_back({ta, tb, tc});
    }
    // A quad a b c d; in wireframe only its outline shows (the diagonal is
    // hidden).
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        tri(a, b, c);
        tri(a, c, d);
        m.edges.push_back({1, 1, 0});
        m.edges.push_back({0, 1, 1});
    }
    void quadUv(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t ta, uint32_t tb, uint32_t tc, uint32_t td)
    {
        quad(a, b, c, d);
        m.uvFaces.push_back({ta, tb, tc});
        m.uvFaces.push_back({ta, tc, td});
    }
    void flatTri(uint32_t a, uint32_t b, uint32_t c)
    {
        tri(a, b, c);
        m.edges.push_back({1, 1, 1});
    }
    // A textured upright rectangle from `base` along `across`, `height` up.
    void panel(V3 base, V3 across, float height, float uRepeat = 1, float vRepeat = 1)
    {
        V3 up {0, height, 0};
        uint32_t a = vertex(base), b = vertex(base + across), c = vertex(base + across + up), d = vertex(base + up);
        uint32_t ta = uv(0, vRepeat), tb = uv(uRepeat, vRepeat), tc = uv(uRepeat, 0), td = uv(0, 0);
        quadUv(a, b, c, d, ta, tb, tc, td);
    }
};

void animate(SceneMesh& m, const std::vector<Rigid>& frames)
{
    m.animated = true;
    m.firstFrame = 0;
    m.frames = frames;
}

template <class F>
std::vector<Rigid> track(F pose)
{
    std::vector<Rigid> frames;
    for (int f = 0; f < SceneFrames; ++f)
        frames.push_back(pose(f / float(SceneFrameRate)));
    return frames;
}

SceneMesh uvSphere(const std::string& name, int material, int depth, float radius, int slices, int stacks)
{
    Builder b(name, material, depth);
    uint32_t top = b.vertex({0, radius, 0});
    for (int j = 1; j < stacks; ++j) {
        float phi = Pi * j / stacks;
        for (int i = 0; i < slices; ++i) {
            float th = 2 * Pi * i / slices;
            b.vertex({radius * Exact::sin(phi) * Exact::cos(th), radius * Exact::cos(phi),
                      radius * Exact::sin(phi) * Exact::sin(th)});
        }
    }
    uint32_t bottom = b.vertex({0, -radius, 0});
    auto ring = [&](int j, int i) { return uint32_t(1 + (j - 1) * slices + (i % slices)); };
    // Outward faces: seen from outside the vertices run counter-clockwise.
    for (int i = 0; i < slices; ++i)
        b.flatTri(top, ring(1, i + 1), ring(1, i));
    for (int j = 1; j < stacks - 1; ++j)
        for (int i = 0; i < slices; ++i)
            b.quad(ring(j, i), ring(j, i + 1), ring(j + 1, i + 1), ring(j + 1, i));
    for (int i = 0; i < slices; ++i)
        b.flatTri(bottom, ring(stacks - 1, i), ring(stacks - 1, i + 1));
    return b.m;
}

SceneMesh octahedron(const std::string& name, int material, int depth, float r)
{
    Builder b(name, material, depth);
    uint32_t px = b.vertex({r, 0, 0}), nx = b.vertex({-r, 0, 0}), py = b.vertex({0, r, 0}), ny = b.vertex({0, -r, 0}),
             pz = b.vertex({0, 0, r}), nz = b.vertex({0, 0, -r});
    b.flatTri(py, pz, px);
    b.flatTri(py, px, nz);
    b.flatTri(py, nz, nx);
    b.flatTri(py, nx, pz);
    b.flatTri(ny, px, pz);
    b.flatTri(ny, nz, px);
    b.flatTri(ny, nx, nz);
    b.flatTri(ny, pz, nx);
    return b.m;
}

SceneMesh icosahedron(const std::string& name, int material, int depth, float r)
{
    Builder b(name, material, depth);
    const float t = (1 + std::sqrt(5.0f)) / 2, k = r / std::sqrt(1 + t * t);
    const float v[12][3] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                            {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (auto& p : v)
        b.vertex({p[0] * k, p[1] * k, p[2] * k});
    const int f[20][3] = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                          {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                          {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (auto& x : f)
        b.flatTri(uint32_t(x[0]), uint32_t(x[1]), uint32_t(x[2]));
    return b.m;
}

// An upright prism (pillar, trunk, reed) of `sides` faces with texture
// coordinates wrapping `uTurns` times round and `vPerUnit` per height unit.
void prism(Builder& b, V3 base, float rBottom, float rTop, float height, int sides, bool textured, float uTurns = 1,
           float vPerUnit = 0.01f, bool cap = true)
{
    std::vector<uint32_t> lo, hi, tlo, thi;
    for (int i = 0; i <= sides; ++i) {
        float a = 2 * Pi * i / sides;
        if (i < sides) {
            lo.push_back(b.vertex(base + V3 {rBottom * Exact::cos(a), 0, rBottom * Exact::sin(a)}));
            hi.push_back(b.vertex(base + V3 {rTop * Exact::cos(a), height, rTop * Exact::sin(a)}));
        }
        if (textured) {
            tlo.push_back(b.uv(uTurns * i / sides, height * vPerUnit));
            thi.push_back(b.uv(uTurns * i / sides, 0));
        }
    }
    for (int i = 0; i < sides; ++i) {
        int j = (i + 1) % sides;
        // Seen from outside, going round with growing angle runs clockwise
        // (y up, angle from x towards z), so the quad goes j, i.
        if (textured)
            b.quadUv(lo[j], lo[i], hi[i], hi[j], tlo[i + 1], tlo[i], thi[i], thi[i + 1]);
        else
            b.quad(lo[j], lo[i], hi[i], hi[j]);
    }
    if (cap && rTop > 0) {
        uint32_t c = b.vertex(base + V3 {0, height, 0});
        uint32_t tc = textured ? b.uv(0.5f, 0.5f) : 0;
        for (int i = 0; i < sides; ++i) {
            int j = (i + 1) % sides;
            if (textured)
                b.triUv(c, hi[j], hi[i], tc, tc, tc);
            else
                b.tri(c, hi[j], hi[i]);
            b.m.edges.push_back({1, 1, 1});
        }
    }
}

// A box from `lo` to `hi`, textured on every face.
void box(Builder& b, V3 lo, V3 hi, float uRepeat)
{
    V3 c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
    const int faces[6][4] = {{0, 1, 3, 2}, {5, 4, 6, 7}, {4, 0, 2, 6}, {1, 5, 7, 3}, {2, 3, 7, 6}, {4, 5, 1, 0}};
    // Each listed clockwise from outside (-z, +z, -x, +x, +y, -y), so taken
    // in reverse.
    for (auto& f : faces) {
        uint32_t v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = b.vertex(c[f[3 - k]]);
        uint32_t t0 = b.uv(0, 1), t1 = b.uv(uRepeat, 1), t2 = b.uv(uRepeat, 0), t3 = b.uv(0, 0);
        b.quadUv(v[0], v[1], v[2], v[3], t0, t1, t2, t3);
    }
}

// Catmull-Rom through keyed points.
struct Key {
    float time;
    V3 p;
};
V3 spline(const std::vector<Key>& keys, float t)
{
    size_t i = 0;
    while (i + 2 < keys.size() && t > keys[i + 1].time)
        ++i;
    const Key& k1 = keys[i];
    const Key& k2 = keys[i + 1];
    const V3& p0 = i > 0 ? keys[i - 1].p : k1.p;
    const V3& p3 = i + 2 < keys.size() ? keys[i + 2].p : k2.p;
    float u = clamp01((t - k1.time) / (k2.time - k1.time));
    float u2 = u * u, u3 = u2 * u;
    auto f = [&](float a, float b, float c, float d) {
        return 0.5f * (2 * b + (-a + c) * u + (2 * a - 5 * b + 4 * c - d) * u2 + (-a + 3 * b - 3 * c + d) * u3);
    };
    return {f(p0.x, k1.p.x, k2.p.x, p3.x), f(p0.y, k1.p.y, k2.p.y, p3.y), f(p0.z, k1.p.z, k2.p.z, p3.z)};
}

enum MaterialIndex {
    MWater,
    MReed,
    MStone,
    MLattice,
    MLeaves,
    MChromeFlat,
    MChromeSmooth,
    MWire,
    MRibbon,
    MLily,
    MBark,
    MGrass,
    MPlumage,
    MWing,
    MBeak,
    MPrimaries,
    MLegs,
    MHaze,
    MaterialCount
};

std::vector<SceneMaterial> materials()
{
    auto textured = [](const char* name, int slot, const char* picture, bool twoSided = false) {
        SceneMaterial m;
        m.name = name;
        m.twoSided = twoSided;
        m.maps.push_back({slot, 1.0f, picture});
        return m;
    };
    auto solid = [](const char* name, V3 color, bool twoSided = false, bool wire = false) {
        SceneMaterial m;
        m.name = name;
        m.color = color;
        m.twoSided = twoSided;
        m.wireframe = wire;
        return m;
    };
    std::vector<SceneMaterial> list(MaterialCount);
    list[MWater] = textured("water", 3, SceneTextures::Water);
    list[MReed] = solid("reed", {0.30f, 0.42f, 0.36f});
    list[MStone] = textured("stone", 3, SceneTextures::Stone);
    list[MLattice] = textured("lattice", 8, SceneTextures::Lattice, true);
    list[MLeaves] = textured("leaves", 8, SceneTextures::Leaves, true);
    list[MChromeFlat] = textured("chrome faceted", 11, SceneTextures::Sky);
    list[MChromeFlat].sphereMapping = 1;
    list[MChromeSmooth] = textured("chrome smooth", 11, SceneTextures::SkyWarm);
    list[MChromeSmooth].sphereMapping = 2;
    list[MWire] = solid("wire", {0.91f, 0.50f, 0.23f}, false, true);
    list[MRibbon] = textured("ribbon", 3, SceneTextures::Ribbon, true);
    list[MLily] = textured("lily", 8, SceneTextures::Lily);
    list[MBark] = textured("bark", 3, SceneTextures::Bark);
    list[MGrass] = textured("grass", 8, SceneTextures::Grass, true);
    // A grey heron: pale grey body and coverts, dark flight feathers,
    // an orange bill and dark legs. Two-sided, as the wings are sheets.
    list[MPlumage] = solid("plumage", {0.70f, 0.73f, 0.78f}, true);
    list[MWing] = solid("wing", {0.55f, 0.60f, 0.67f}, true);
    list[MBeak] = solid("beak", {0.91f, 0.50f, 0.23f}, true);
    list[MPrimaries] = solid("primaries", {0.20f, 0.23f, 0.29f}, true);
    list[MLegs] = solid("legs", {0.33f, 0.30f, 0.27f}, true);
    Col haze = waterHaze();
    list[MHaze] = solid("haze", {haze.r, haze.g, haze.b}, true);
    return list;
}

// The camera's flight: it always looks towards the pavilion, turning
// slowly, so that nothing far away sweeps across the frame. Until 10 s it
// glides in from far over the water and passes close by the pavilion and
// the wire globe; from then on, under the credits, it circles the pond far
// out and low, looking a little up, so that the words stand in the white
// sky with the scene small below them (the horizon about 50 rows under the
// middle of the frame).
constexpr float CreditPitch = 0.2f; // radians above the horizontal

struct Orbit {
    float angle, radius, height;
};
Orbit creditOrbit(float t)
{
    float u = t - 10;
    // Far out for the big word (12 to 15 s), nearer for the later credits.
    float radius = 900 + 280 * Exact::exp(-Exact::pow((t - 13.6f) / 2.8f, 2)) - 6 * u;
    return {0.63f - 0.1f * u, radius, 52 + 6 * Exact::sin(u * 0.5f)};
}

// Where the camera is at each key and how far above the horizontal it
// looks.
struct FlightKey {
    float time;
    Orbit where;
    float pitch;
};
std::vector<FlightKey> flightKeys()
{
    std::vector<FlightKey> keys = {
        {0, {1.62f, 980, 110}, 0.04f}, {3.5f, {1.38f, 720, 100}, 0.07f}, {7, {1.02f, 480, 85}, 0.13f}};
    for (float t = 10; t <= 30.01f; t += 1.5f)
        keys.push_back({t, creditOrbit(t), CreditPitch});
    return keys;
}

V3 onOrbit(const Orbit& o) { return {o.radius * Exact::cos(o.angle), o.height, o.radius * Exact::sin(o.angle)}; }

V3 cameraEye(float t)
{
    static const std::vector<Key> keys = [] {
        std::vector<Key> k;
        for (const FlightKey& f : flightKeys())
            k.push_back({f.time, onOrbit(f.where)});
        return k;
    }();
    return spline(keys, t);
}

V3 cameraLook(float t)
{
    // The pitch is interpolated along with the place (its x).
    static const std::vector<Key> pitches = [] {
        std::vector<Key> k;
        for (const FlightKey& f : flightKeys())
            k.push_back({f.time, {f.pitch, 0, 0}});
        return k;
    }();
    V3 eye = cameraEye(t);
    float distance = Demo::length(eye.x, eye.z);
    return {0, eye.y + distance * Exact::tan(spline(pitches, t).x), 0};
}

SceneCamera camera()
{
    SceneCamera c;
    c.name = "camera";
    for (int f = 0; f < SceneFrames; ++f) {
        float t = f / float(SceneFrameRate);
        c.positions.push_back(cameraEye(t));
        c.targets.push_back(cameraLook(t));
        c.fieldOfView.push_back(1.05f);
    }
    return c;
}

} // namespace

Col waterHaze()
{
    Image water = Pictures::waterTexture(256);
    double r = 0, g = 0, b = 0;
    for (const Col& c : water.pixels) {
        r += c.r;
        g += c.g;
        b += c.b;
    }
    const double n = double(water.pixels.size());
    return {float(r / n), float(g / n), float(b / n), 1};
}

SceneFile demoScene()
{
    SceneFile s;
    s.name = "escenita";
    s.frameRate = SceneFrameRate;
    s.materials = materials();
    s.cameras.push_back(camera());
    Random rnd(2026);

    // Water lilies lie just above the water and come before it, so that the
    // water never wins the depth test where the two are as near.
    {
        Builder b("lilies", MLily);
        for (int i = 0; i < 12; ++i) {
            float x = rnd.range(-320, 320), z = rnd.range(150, 420), r = rnd.range(12, 22), a = rnd.range(0, 2 * Pi);
            if (i % 2)
                z = -z + 60;
            V3 c {x, 3, z}, e1 {Exact::cos(a) * r, 0, Exact::sin(a) * r}, e2 {-Exact::sin(a) * r, 0, Exact::cos(a) * r};
            uint32_t v0 = b.vertex(c - e1 - e2), v1 = b.vertex(c + e1 - e2), v2 = b.vertex(c + e1 + e2),
                     v3 = b.vertex(c - e1 + e2);
            uint32_t t0 = b.uv(0, 0), t1 = b.uv(1, 0), t2 = b.uv(1, 1), t3 = b.uv(0, 1);
            // Facing up: counter-clockwise seen from above.
            b.quadUv(v0, v3, v2, v1, t0, t3, t2, t1);
        }
        s.meshes.push_back(b.m);
    }
    {
        Builder b("water", MWater);
        // One texture repeat per 200 units: broad, soft ripples.
        const int n = 32;
        const float half = 1600, step = 2 * half / n;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                b.vertex({-half + i * step, 0, -half + j * step});
                b.uv(i * 0.5f, j * 0.5f);
            }
        auto at = [&](int i, int j) { return uint32_t(j * (n + 1) + i); };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                b.quadUv(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), at(i, j), at(i, j + 1),
                         at(i + 1, j + 1), at(i + 1, j));
        s.meshes.push_back(b.m);
    }
    {
        // The haze: a wall round the camera, 1000 units out or more, in the
        // colour the distant water averages to, from deep under the water up
        // to the camera's own height. It hides the water further out, whose
        // texture is sampled too sparsely to be calm, and its top is the
        // horizon, so the water seems to reach the horizon from every point
        // of the flight.
        Builder b("haze", MHaze);
        const int sides = 48;
        constexpr float radius = 1000, top = radius * 0.004f, bottom = -4000;
        for (int i = 0; i < sides; ++i) {
            float a = 2 * Pi * i / sides;
            b.vertex({radius * Exact::cos(a), bottom, radius * Exact::sin(a)});
            b.vertex({radius * Exact::cos(a), top, radius * Exact::sin(a)});
        }
        for (int i = 0; i < sides; ++i) {
            uint32_t lo = uint32_t(2 * i), hi = lo + 1, lo2 = uint32_t(2 * ((i + 1) % sides)), hi2 = lo2 + 1;
            b.quad(lo, lo2, hi2, hi);
        }
        // Never nearer than the far side of the pavilion, so that it always
        // stands in front of the haze: the wall widens when the camera is
        // far out.
        animate(b.m, track([](float t) {
                    V3 eye = cameraEye(t);
                    float k = std::max(1.0f, (Demo::length(eye.x, eye.z) + 280) / radius);
                    Rigid wide = Rigid::translation(eye);
                    wide.r = {k, 0, 0, 0, 1, 0, 0, 0, k};
                    return wide;
                }));
        s.meshes.push_back(b.m);
    }
    {
        Builder b("reeds", MReed);
        const V3 clumps[] = {{-260, 0, 170},  {230, 0, -240}, {320, 0, 230},
                             {-230, 0, -300}, {120, 0, 330},  {-70, 0, -340}};
        for (const V3& c : clumps)
            for (int i = 0; i < 9; ++i) {
                V3 at = c + V3 {rnd.range(-30, 30), 0, rnd.range(-30, 30)};
                prism(b, at, 2.2f, 0.0f, rnd.range(60, 120), 3, false, 1, 0, false);
            }
        s.meshes.push_back(b.m);
    }
    {
        Builder b("grass", MGrass);
        for (int i = 0; i < 14; ++i) {
            float a = 2 * Pi * i / 14, r = rnd.range(150, 190);
            V3 c {r * Exact::cos(a), 0, r * Exact::sin(a)};
            b.panel(c - V3 {14, 0, 0}, {28, 0, 0}, 24);
            b.panel(c - V3 {0, 0, 14}, {0, 0, 28}, 24);
        }
        s.meshes.push_back(b.m);
    }
    {
        Builder b("pillars", MStone);
        for (int i = 0; i < 4; ++i)
            prism(b, {i & 1 ? 60.f : -60.f, 0, i & 2 ? 60.f : -60.f}, 10, 9, 120, 8, true, 2, 1 / 40.0f);
        s.meshes.push_back(b.m);
    }
    {
        Builder b("lintels", MBark);
        box(b, {-72, 120, -72}, {72, 132, -56}, 4);
        box(b, {-72, 120, 56}, {72, 132, 72}, 4);
        box(b, {-72, 132, -72}, {-56, 144, 72}, 4);
        box(b, {56, 132, -72}, {72, 144, 72}, 4);
        s.meshes.push_back(b.m);
    }
    {
        Builder b("screens", MLattice);
        b.panel({-60, 10, 50}, {0, 0, -100}, 100, 2, 2);
        b.panel({60, 10, -50}, {0, 0, 100}, 100, 2, 2);
        s.meshes.push_back(b.m);
    }
    {
        Builder b("trunk", MBark);
        prism(b, {-180, 0, -60}, 9, 6, 115, 7, true, 1, 1 / 60.0f);
        s.meshes.push_back(b.m);
    }
    {
        Builder b("crown", MLeaves);
        for (int i = 0; i < 6; ++i) {
            float a = Pi * i / 6;
            V3 c {-180, 84 + 10.0f * (i % 3), -60};
            V3 across {Exact::cos(a) * 90, 0, Exact::sin(a) * 90};
            b.panel(c - across * 0.5f, across, 66);
        }
        s.meshes.push_back(b.m);
    }

    // The chrome ball bobs and turns in the pavilion; a smooth moon circles
    // it and a small wire jewel circles the moon.
    auto ballPose = [](float t) {
        return Rigid::translation({0, 100 + 8 * Exact::sin(t * 1.3f), 0}) * Rigid::rotationY(t * 0.6f) *
            Rigid::rotationX(0.3f);
    };
    auto moonPose = [&](float t) {
        Rigid ball = Rigid::translation(ballPose(t).t);
        return ball * Rigid::rotationY(t * 1.1f) * Rigid::translation({46, 6 * Exact::sin(t * 2), 0}) *
            Rigid::rotationZ(t * 0.7f);
    };
    auto jewelPose = [&](float t) {
        Rigid moon = Rigid::translation(moonPose(t).t);
        return moon * Rigid::rotationX(t * 2.3f) * Rigid::translation({0, 20, 0}) * Rigid::rotationY(t * 3);
    };
    SceneMesh ball = uvSphere("chrome ball", MChromeFlat, 1, 24, 14, 9);
    animate(ball, track(ballPose));
    s.meshes.push_back(ball);
    SceneMesh moon = uvSphere("chrome moon", MChromeSmooth, 2, 11, 16, 10);
    animate(moon, track(moonPose));
    s.meshes.push_back(moon);
    SceneMesh jewel = octahedron("wire jewel", MWire, 3, 7);
    animate(jewel, track(jewelPose));
    s.meshes.push_back(jewel);

    SceneMesh wire = icosahedron("wire globe", MWire, 1, 42);
    animate(wire, track([](float t) {
                return Rigid::translation({220, 95 + 10 * Exact::sin(t * 0.8f), 40}) * Rigid::rotationY(t * 0.5f) *
                    Rigid::rotationZ(t * 0.3f);
            }));
    s.meshes.push_back(wire);

    // Ribbons: twisted strips that turn slowly and show both their sides.
    for (int k = 0; k < 3; ++k) {
        Builder b("ribbon " + std::to_string(k + 1), MRibbon);
        const int segments = 10;
        for (int i = 0; i <= segments; ++i) {
            float y = 100.0f * i / segments - 50, twist = 0.35f * i;
            V3 d {Exact::cos(twist) * 7, 0, Exact::sin(twist) * 7};
            b.vertex(V3 {0, y, 0} - d);
            b.vertex(V3 {0, y, 0} + d);
            b.uv(0, 1 - float(i) / segments);
            b.uv(1, 1 - float(i) / segments);
        }
        for (int i = 0; i < segments; ++i) {
            uint32_t a = 2 * i, c = 2 * i + 2;
            b.quadUv(a, a + 1, c + 1, c, a, a + 1, c + 1, c);
        }
        const V3 places[3] = {{-120, 75, 110}, {120, 75, 80}, {30, 75, -200}};
        V3 at = places[k];
        float speed = 0.5f + 0.2f * k;
        animate(b.m, track([=](float t) {
                    return Rigid::translation(at + V3 {0, 4 * Exact::sin(t + k), 0}) * Rigid::rotationY(t * speed);
                }));
        s.meshes.push_back(b.m);
    }

    // The heron flies a wide circle round the pavilion, as a heron flies:
    // neck drawn back in an S, the long bill forward, legs trailing, broad
    // wings in two parts beating slowly and deeply, the hand behind the arm.
    auto birdPose = [](float t) {
        float a = t * 2 * Pi / 16 + 1.0f;
        V3 p {250 * Exact::cos(a), 128 + 10 * Exact::sin(t * 0.9f), 250 * Exact::sin(a)};
        // Facing along the circle (its bill is -x in its own space), banking
        // in, and rising and sinking a little with each beat.
        float heave = 2.5f * Exact::sin(t * 2 * Pi * 1.6f + 1.2f);
        return Rigid::translation(p + V3 {0, heave, 0}) * Rigid::rotationY(Pi / 2 - a) * Rigid::rotationX(-0.22f);
    };
    // Wing beat: the arm swings from about 35 degrees up to 30 down, the hand
    // follows a little later and further.
    auto armAngle = [](float t) { return 0.08f + 0.55f * Exact::sin(t * 2 * Pi * 1.6f); };
    auto handAngle = [](float t) { return 0.10f + 0.40f * Exact::sin(t * 2 * Pi * 1.6f - 0.9f); };
    {
        Builder b("heron", MPlumage);
        // The body: a spindle along x, chest forward, tail behind.
        const float stations[][3] = {{-24, 1, 3}, {-16, 0, 8}, {-2, 0, 10}, {14, 0, 8}, {28, 1, 5}, {38, 2, 2.5f}};
        const int around = 6;
        auto ringAt = [&](int s_) { return uint32_t(s_ * around); };
        for (auto& st : stations)
            for (int k = 0; k < around; ++k) {
                float a = 2 * Pi * k / around;
                b.vertex({st[0], st[1] + st[2] * 0.8f * Exact::cos(a), st[2] * Exact::sin(a)});
            }
        for (int s_ = 0; s_ + 1 < 6; ++s_)
            for (int k = 0; k < around; ++k) {
                int k2 = (k + 1) % around;
                b.quad(ringAt(s_) + k, ringAt(s_) + k2, ringAt(s_ + 1) + k2, ringAt(s_ + 1) + k);
            }
        // The neck in an S, drawn back onto the shoulders, and the head.
        const V3 neck[] = {{-22, 3, 0}, {-30, 9, 0}, {-24, 15, 0}, {-30, 20, 0}, {-38, 21, 0}};
        const float neckRadius[] = {4.5f, 3.6f, 3.2f, 3.4f, 4.2f};
        uint32_t previous = 0;
        for (int i = 0; i < 5; ++i) {
            uint32_t first = uint32_t(b.m.vertices.size());
            // Round the neck's line: across it in the bird's plane, and sideways.
            V3 along = neck[std::min(i + 1, 4)] - neck[std::max(i - 1, 0)];
            V3 across = normalize(V3 {-along.y, along.x, 0});
            for (int k = 0; k < 4; ++k) {
                float a = 2 * Pi * k / 4 + Pi / 4;
                b.vertex(neck[i] + across * (neckRadius[i] * Exact::sin(a)) +
                         V3 {0, 0, neckRadius[i] * 0.8f * Exact::cos(a)});
            }
            if (i > 0)
                for (int k = 0; k < 4; ++k) {
                    int k2 = (k + 1) % 4;
                    b.quad(previous + k, previous + k2, first + k2, first + k);
                }
            previous = first;
        }
        uint32_t crown = b.vertex({-38, 25, 0}), nape = b.vertex({-31, 22, 0});
        b.flatTri(crown, previous, previous + 1);
        b.flatTri(crown, previous + 1, previous + 2);
        b.flatTri(crown, previous + 2, previous + 3);
        b.flatTri(crown, previous + 3, previous);
        // The crest, a plume at the back of the head.
        uint32_t plume = b.vertex({-20, 24, 0});
        b.flatTri(nape, crown, plume);
        animate(b.m, track(birdPose));
        s.meshes.push_back(b.m);
    }
    for (int side = -1; side <= 1; side += 2) {
        // The arm: the inner wing from the shoulder out to the wrist.
        Builder arm(side < 0 ? "left arm" : "right arm", MWing, 2);
        const V3 armShape[] = {{-10, 0, 0}, {-7, 0, 38}, {12, 0, 40}, {20, 0, 0}};
        std::vector<uint32_t> v;
        for (const V3& p : armShape)
            v.push_back(arm.vertex({p.x, p.y, p.z * side}));
        arm.quad(v[0], v[1], v[2], v[3]);
        auto armPose = [=](float t) {
            return birdPose(t) * Rigid::translation({-6, 6, 6.0f * side}) * Rigid::rotationX(-armAngle(t) * side);
        };
        animate(arm.m, track(armPose));
        s.meshes.push_back(arm.m);
        // The hand: dark primaries, swept back, fingered at the tip.
        Builder hand(side < 0 ? "left hand" : "right hand", MPrimaries, 3);
        const V3 handShape[] = {{-7, 0, 0}, {-3, 0, 22}, {4, 0, 36}, {10, 0, 40}, {14, 0, 36}, {18, 0, 24}, {12, 0, 0}};
        std::vector<uint32_t> h;
        for (const V3& p : handShape)
            h.push_back(hand.vertex({p.x, p.y, p.z * side}));
        for (size_t i = 1; i + 1 < h.size(); ++i)
            hand.flatTri(h[0], h[i], h[i + 1]);
        auto handPose = [=](float t) {
            return armPose(t) * Rigid::translation({0, 0, 38.0f * side}) * Rigid::rotationX(-handAngle(t) * side);
        };
        animate(hand.m, track(handPose));
        s.meshes.push_back(hand.m);
    }
    {
        // The bill, and the legs trailing straight behind the tail.
        Builder b("bill", MBeak, 2);
        uint32_t tip = b.vertex({-66, 18, 0}), u = b.vertex({-39, 22.5f, 0}), l = b.vertex({-39, 19.5f, -1.6f}),
                 r = b.vertex({-39, 19.5f, 1.6f});
        b.flatTri(tip, u, l);
        b.flatTri(tip, r, u);
        b.flatTri(tip, l, r);
        b.flatTri(u, r, l);
        animate(b.m, track(birdPose));
        s.meshes.push_back(b.m);
        Builder legs("legs", MLegs, 2);
        for (int side = -1; side <= 1; side += 2) {
            V3 hip {16, -5, 3.0f * side}, foot {66, -4, 2.0f * side};
            uint32_t a0 = legs.vertex(hip + V3 {0, 1.2f, 0}), a1 = legs.vertex(hip + V3 {0, -1.2f, 1.0f}),
                     a2 = legs.vertex(hip + V3 {0, -1.2f, -1.0f});
            uint32_t b0 = legs.vertex(foot + V3 {0, 0.8f, 0}), b1 = legs.vertex(foot + V3 {0, -0.8f, 0.7f}),
                     b2 = legs.vertex(foot + V3 {0, -0.8f, -0.7f});
            legs.quad(a0, a1, b1, b0);
            legs.quad(a1, a2, b2, b1);
            legs.quad(a2, a0, b0, b2);
            // The toes, spread a little.
            uint32_t t0 = legs.vertex(foot + V3 {8, 0, 2.5f * side}), t1 = legs.vertex(foot + V3 {9, 0, -1.0f * side});
            legs.flatTri(b0, t0, t1);
        }
        animate(legs.m, track(birdPose));
        s.meshes.push_back(legs.m);
    }
    return s;
}

} // namespace Demo
