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
    MWaterFar,
    MReed,
    MReedPale,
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
    MJewel,
    // The far water in rings of one colour each, from the colour the
    // water's texture averages to out to the pale mist of the horizon.
    MHaze,
    HazeRings = 7,
    MaterialCount = MHaze + HazeRings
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
    list[MWaterFar] = textured("water far", 3, SceneTextures::WaterFar);
    list[MReed] = solid("reed", {0.42f, 0.55f, 0.46f});
    list[MReedPale] = solid("pale reed", {0.56f, 0.64f, 0.50f});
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
    list[MPrimaries] = solid("primaries", {0.30f, 0.34f, 0.41f}, true);
    list[MLegs] = solid("legs", {0.33f, 0.30f, 0.27f}, true);
    list[MJewel] = solid("jewel", {0.95f, 0.80f, 0.45f}, false, true);
    const Col haze = waterHaze(), mist = hex(0xE6ECF0);
    for (int k = 0; k < HazeRings; ++k) {
        const Col c = mix(haze, mist, float(k) / (HazeRings - 1));
        list[size_t(MHaze + k)] = solid(("haze " + std::to_string(k + 1)).c_str(), {c.r, c.g, c.b});
    }
    return list;
}

// The camera's shots, cut on the first beat of a bar of the music (the
// intro's bars last two seconds, the credits' three). Each shot is a spline
// through keyed eye positions and points looked at; the heron's chase rides
// along with the bird. Everything here is in the world as it is modelled,
// before the squash to tall pixels (squashed()).
struct Shot {
    const char* name;
    float from, to; // seconds
    std::vector<Key> eye, look; // empty for the chase
};

// The heron's circle round the pavilion, without the heave of its beats.
float birdAngle(float t) { return t * 2 * Pi / 32 + 1.7f; }
V3 birdPath(float t)
{
    const float a = birdAngle(t);
    // After the chase it glides down towards the water, under the credits.
    const float height = 128 - 46 * smoothstep(10, 14, t);
    return {250 * Exact::cos(a), height + 10 * Exact::sin(t * 0.9f), 250 * Exact::sin(a)};
}

const std::vector<Shot>& shots()
{
    static const std::vector<Shot> list = {
        // Low over the water up the channel between the reed beds, towards
        // the pavilion.
        {"reeds",
         0,
         4,
         {{0, {6, 14, 660}}, {2, {-2, 17, 560}}, {4, {3, 21, 450}}},
         {{0, {0, 36, 0}}, {2, {0, 36, 0}}, {4, {0, 36, 0}}}},
        // Through the pavilion between its screens, under the lintels and
        // the chrome ball.
        {"pavilion",
         4,
         6,
         {{4, {-12, 38, 125}}, {5, {0, 40, 10}}, {6, {12, 44, -90}}},
         {{4, {0, 100, 0}}, {5, {25, 70, -240}}, {6, {50, 62, -340}}}},
        // Beside the heron in flight, the pavilion behind it.
        {"chase", 6, 10, {}, {}},
        // Round the pond from above, the pavilion, the tree and the heron
        // below the credits, the water and the mist behind them.
        {"glide",
         10,
         18,
         {{10, {-250, 240, 290}}, {14, {-370, 250, 90}}, {18, {-350, 260, -150}}},
         {{10, {300, 0, -350}}, {14, {420, 0, -100}}, {18, {400, 0, 170}}}},
        // Down over the pavilion, then up and back until the whole pond lies
        // below.
        {"reveal",
         18,
         28,
         {{18, {-170, 200, 90}}, {22, {-400, 300, 230}}, {28, {-650, 420, 380}}},
         {{18, {400, 0, -230}}, {22, {450, 0, -260}}, {28, {500, 0, -290}}}},
    };
    return list;
}

const Shot& shotAt(float t)
{
    for (const Shot& s : shots())
        if (t < s.to)
            return s;
    return shots().back();
}

void chaseView(float t, V3& eye, V3& look)
{
    const float a = birdAngle(t), u = clamp01((t - 6) / 4);
    const V3 bird = birdPath(t), out {Exact::cos(a), 0, Exact::sin(a)}, ahead {-Exact::sin(a), 0, Exact::cos(a)};
    // From outside the circle and a little behind, closing in.
    eye = bird + out * (235 - 50 * u) + ahead * (-60 + 30 * u) + V3 {0, 36 - 10 * u, 0};
    look = bird + ahead * 40 + V3 {0, -2, 0};
}

void cameraView(float t, V3& eye, V3& look)
{
    const Shot& s = shotAt(t);
    if (s.eye.empty()) {
        chaseView(t, eye, look);
        return;
    }
    eye = spline(s.eye, t);
    look = spline(s.look, t);
}

SceneCamera camera()
{
    SceneCamera c;
    c.name = "camera";
    for (int f = 0; f < SceneFrames; ++f) {
        float t = f / float(SceneFrameRate);
        V3 eye, look;
        cameraView(t, eye, look);
        c.positions.push_back(eye);
        c.targets.push_back(look);
        c.fieldOfView.push_back(1.05f);
    }
    return c;
}

// The world squashed to 5/6 of its height: the frame's pixels are shown
// 1.2 times as tall as wide, and the projection takes them as square.
constexpr float Squash = 5.0f / 6.0f;
V3 squashed(V3 p) { return {p.x, p.y * Squash, p.z}; }
void squash(SceneFile& scene)
{
    for (SceneMesh& m : scene.meshes) {
        if (!m.animated) {
            for (V3& v : m.vertices)
                v = squashed(v);
            continue;
        }
        // A pose p -> R p + t becomes p -> S R p + S t: the mesh is squashed
        // where it stands, whichever way it is turned.
        for (Rigid& r : m.frames) {
            for (int k = 3; k < 6; ++k)
                r.r[size_t(k)] *= Squash;
            r.t = squashed(r.t);
        }
    }
    for (SceneCamera& c : scene.cameras) {
        for (V3& p : c.positions)
            p = squashed(p);
        for (V3& p : c.targets)
            p = squashed(p);
    }
}

} // namespace

std::vector<CameraShot> cameraShots()
{
    std::vector<CameraShot> list;
    for (const Shot& s : shots())
        list.push_back({s.name, s.from, s.to});
    return list;
}

Col waterHaze() { return Pictures::waterTexture(256).meanColour(); }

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
        for (int i = 0; i < 9; ++i) {
            float x = rnd.range(-320, 320), z = rnd.range(150, 420), r = rnd.range(20, 30), a = rnd.range(0, 2 * Pi);
            if (i % 2)
                z = -z + 60;
            // Off the camera's way through the pavilion.
            if (std::fabs(x) < 120)
                x = x < 0 ? x - 120 : x + 120;
            V3 c {x, 3, z}, e1 {Exact::cos(a) * r, 0, Exact::sin(a) * r}, e2 {-Exact::sin(a) * r, 0, Exact::cos(a) * r};
            uint32_t v0 = b.vertex(c - e1 - e2), v1 = b.vertex(c + e1 - e2), v2 = b.vertex(c + e1 + e2),
                     v3 = b.vertex(c - e1 + e2);
            uint32_t t0 = b.uv(0, 0), t1 = b.uv(1, 0), t2 = b.uv(1, 1), t3 = b.uv(0, 1);
            // Facing up: counter-clockwise seen from above.
            b.quadUv(v0, v3, v2, v1, t0, t3, t2, t1);
        }
        s.meshes.push_back(b.m);
    }
    // The water: a disc 640 units round the pavilion with one texture
    // repeat per 600 units, then rings of flat colour fading into the mist
    // far past the projection's far plane, so that from any height of the
    // flight the water reaches the horizon and the horizon is soft.
    const int sectors = 48;
    auto onCircle = [&](float radius, int k) {
        const float a = 2 * Pi * float(k % sectors) / sectors;
        return V3 {radius * Exact::cos(a), 0, radius * Exact::sin(a)};
    };
    {
        // Rings of 80 units: the inner four in the water's texture, the
        // four beyond in the same texture with less contrast, as water
        // looks further off.
        const float step = 80;
        auto waterRings = [&](const char* name, int material, int first, int last) {
            Builder b(name, material);
            auto at = [&](int ring, int k) { return uint32_t((ring - first) * sectors + k % sectors); };
            for (int ring = first; ring <= last; ++ring)
                for (int k = 0; k < sectors; ++k) {
                    const V3 p = onCircle(step * ring, k);
                    b.vertex(p);
                    b.uv(p.x / 600, p.z / 600);
                }
            uint32_t centre = 0;
            if (first == 0) {
                // The centre ring collapsed to one point; counter-clockwise
                // from above: out along the radius, then round.
                centre = b.vertex({0, 0, 0});
                b.uv(0, 0);
                for (int k = 0; k < sectors; ++k) {
                    b.triUv(centre, at(1, k + 1), at(1, k), centre, at(1, k + 1), at(1, k));
                    b.m.edges.push_back({1, 1, 1});
                }
            }
            for (int ring = std::max(first, 1); ring < last; ++ring)
                for (int k = 0; k < sectors; ++k)
                    b.quadUv(at(ring, k), at(ring, k + 1), at(ring + 1, k + 1), at(ring + 1, k), at(ring, k),
                             at(ring, k + 1), at(ring + 1, k + 1), at(ring + 1, k));
            s.meshes.push_back(b.m);
        };
        waterRings("water", MWater, 0, 4);
        waterRings("water far", MWaterFar, 4, 8);
    }
    {
        const float edges[HazeRings + 1] = {640, 900, 1300, 1800, 2600, 4000, 8000, 60000};
        for (int r = 0; r < HazeRings; ++r) {
            Builder b("haze " + std::to_string(r + 1), MHaze + r);
            for (int k = 0; k < sectors; ++k) {
                b.vertex(onCircle(edges[r], k));
                b.vertex(onCircle(edges[r + 1], k));
            }
            for (int k = 0; k < sectors; ++k) {
                const uint32_t in = uint32_t(2 * k), out = in + 1, in2 = uint32_t(2 * ((k + 1) % sectors)),
                               out2 = in2 + 1;
                b.quad(in, in2, out2, out);
            }
            s.meshes.push_back(b.m);
        }
    }
    {
        // Two greens, so that the stems of a bed stand apart.
        Builder b("reeds", MReed), pale("pale reeds", MReedPale);
        const V3 clumps[] = {{250, 0, 150}, {340, 0, -180}, {320, 0, -40}, {200, 0, 340}};
        for (const V3& c : clumps)
            for (int i = 0; i < 9; ++i) {
                V3 at = c + V3 {rnd.range(-30, 30), 0, rnd.range(-30, 30)};
                prism(i % 3 ? b : pale, at, 4.5f, 3.4f, rnd.range(60, 120), 3, false, 1, 0);
            }
        // The reed beds on both sides of the channel the camera comes up.
        for (int i = 0; i < 44; ++i) {
            const float side = i % 2 ? 1.0f : -1.0f, z = rnd.range(300, 720);
            const V3 at {side * (28 + 70 * Exact::pow(rnd.uniform(), 1.5f)), 0, z};
            prism(i % 3 ? b : pale, at, 3.5f, 2.6f, rnd.range(30, 70), 3, false, 1, 0);
        }
        s.meshes.push_back(b.m);
        s.meshes.push_back(pale.m);
    }
    {
        // Tufts of grass round the pavilion, clear of the camera's way
        // through it.
        Builder b("grass", MGrass);
        for (int i = 0; i < 4; ++i) {
            const float a = Pi / 5 + Pi / 2 * i;
            const V3 c {130 * Exact::cos(a), 0, 130 * Exact::sin(a)};
            b.panel(c - V3 {25, 0, 0}, {50, 0, 0}, 34);
            b.panel(c - V3 {0, 0, 25}, {0, 0, 50}, 34);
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
        Builder b("lintels", MStone);
        box(b, {-72, 120, -72}, {72, 132, -56}, 4);
        box(b, {-72, 120, 56}, {72, 132, 72}, 4);
        box(b, {-72, 132, -72}, {-56, 144, 72}, 4);
        box(b, {56, 132, -72}, {72, 144, 72}, 4);
        s.meshes.push_back(b.m);
    }
    {
        Builder b("screens", MLattice);
        b.panel({-60, 10, 50}, {0, 0, -100}, 100);
        b.panel({60, 10, -50}, {0, 0, 100}, 100);
        s.meshes.push_back(b.m);
    }
    {
        Builder b("trunk", MBark);
        prism(b, {50, 0, -340}, 9, 6, 115, 7, true, 1, 1 / 60.0f);
        s.meshes.push_back(b.m);
    }
    {
        Builder b("crown", MLeaves);
        for (int i = 0; i < 6; ++i) {
            float a = Pi * i / 6;
            V3 c {50, 84 + 10.0f * (i % 3), -340};
            V3 across {Exact::cos(a) * 90, 0, Exact::sin(a) * 90};
            b.panel(c - across * 0.5f, across, 66);
        }
        s.meshes.push_back(b.m);
    }

    // The chrome ball bobs and turns in the pavilion; a smooth moon circles
    // it and a small wire jewel circles the moon.
    auto ballPose = [](float t) {
        return Rigid::translation({0, 100 + 8 * Exact::sin(t * 1.3f), 0}) * Rigid::rotationY(t * 0.3f) *
            Rigid::rotationX(0.3f);
    };
    auto moonPose = [&](float t) {
        Rigid ball = Rigid::translation(ballPose(t).t);
        return ball * Rigid::rotationY(t * 0.7f) * Rigid::translation({46, 6 * Exact::sin(t * 2), 0}) *
            Rigid::rotationZ(t * 0.7f);
    };
    auto jewelPose = [&](float t) {
        Rigid moon = Rigid::translation(moonPose(t).t);
        return moon * Rigid::rotationX(t * 0.6f) * Rigid::translation({0, 20, 0}) * Rigid::rotationY(t * 0.7f);
    };
    SceneMesh ball = uvSphere("chrome ball", MChromeFlat, 1, 24, 10, 7);
    animate(ball, track(ballPose));
    s.meshes.push_back(ball);
    SceneMesh moon = uvSphere("chrome moon", MChromeSmooth, 2, 11, 16, 10);
    animate(moon, track(moonPose));
    s.meshes.push_back(moon);
    SceneMesh jewel = octahedron("wire jewel", MJewel, 3, 7);
    animate(jewel, track(jewelPose));
    s.meshes.push_back(jewel);

    // The orange wire ball, round on the screen: a sphere of meridians and
    // parallels, turning and bobbing at the mouth of the channel.
    SceneMesh wire = uvSphere("wire ball", MWire, 1, 34, 12, 8);
    animate(wire, track([](float t) {
                return Rigid::translation({-95, 64 + 8 * Exact::sin(t * 0.8f), 250}) * Rigid::rotationY(t * 0.5f) *
                    Rigid::rotationZ(0.25f * Exact::sin(t * 0.3f));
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
        const V3 places[3] = {{-120, 75, 110}, {60, 75, 220}, {-150, 75, -170}};
        V3 at = places[k];
        float speed = 0.25f + 0.1f * k;
        animate(b.m, track([=](float t) {
                    return Rigid::translation(at + V3 {0, 4 * Exact::sin(t + k), 0}) * Rigid::rotationY(t * speed);
                }));
        s.meshes.push_back(b.m);
    }

    // The heron flies a wide circle round the pavilion, as a heron flies:
    // neck drawn back in an S, the long bill forward, legs trailing, broad
    // wings in two parts beating slowly and deeply, the hand behind the arm.
    auto birdPose = [](float t) {
        float a = birdAngle(t);
        V3 p = birdPath(t);
        // Facing along the circle (its bill is -x in its own space), banking
        // in, and rising and sinking a little with each beat.
        float heave = 2.5f * Exact::sin(t * 2 * Pi * 1.2f + 1.2f);
        return Rigid::translation(p + V3 {0, heave, 0}) * Rigid::rotationY(Pi / 2 - a) * Rigid::rotationX(-0.22f);
    };
    // Wing beat: the arm swings from about 35 degrees up to 30 down, the hand
    // follows a little later and further.
    auto armAngle = [](float t) { return 0.08f + 0.42f * Exact::sin(t * 2 * Pi * 1.2f); };
    auto handAngle = [](float t) { return 0.10f + 0.30f * Exact::sin(t * 2 * Pi * 1.2f - 0.9f); };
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
    squash(s);
    return s;
}

} // namespace Demo
