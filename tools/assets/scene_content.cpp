/*
 * Builds the demo scene in memory: a material list, one camera flight and the meshes, still ones
 * first and animated ones after. demoScene is the entry point; it fills a Builder for most meshes,
 * which keeps faces, edge flags and texture faces in step, and appends the results to the scene.
 * Motion is written as functions from seconds to a Rigid, which track samples once per frame.
 * These poses are in world space, so a child multiplies in its parent's pose itself. Random
 * placement draws from one seeded generator, so adding or reordering draws changes everything
 * placed later.
 */
#include "scene_content.h"

#include "image.h"

#include <cmath>

namespace Demo {

namespace {

constexpr float Pi = 3.14159265f;

// Gathers triangles; quads are given counter-clockwise as seen from the side
// they face.
struct Builder {
    // The scene writer accepts edge flags and texture faces only when each list is empty or has
    // one entry per face, so textured and untextured faces can't be mixed in one mesh.
    SceneMesh m;
    Builder(const std::string& name, int material, int depth = 1) {
        m.name = name;
        m.material = material;
        m.depth = depth;
    }
    uint32_t vertex(V3 p) {
        m.vertices.push_back(p);
        return uint32_t(m.vertices.size() - 1);
    }
    uint32_t uv(float u, float v) {
        m.uv.push_back({u, v});
        return uint32_t(m.uv.size() - 1);
    }
    // Adds no edge flags, and neither does triUv: the caller must push one entry for the face, as
    // quad, flatTri and the cap in prism do.
    void tri(uint32_t a, uint32_t b, uint32_t c) { m.faces.push_back({a, b, c}); }
    void triUv(uint32_t a, uint32_t b, uint32_t c, uint32_t ta, uint32_t tb, uint32_t tc) {
        tri(a, b, c);
        m.uvFaces.push_back({ta, tb, tc});
    }
    // A quad a b c d; in wireframe only its outline shows (the diagonal is
    // hidden).
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        tri(a, b, c);
        tri(a, c, d);
        // Flag k belongs to the edge from corner k to the next one. In a b c the hidden edge is
        // the third, c to a; in a c d it is the first, a to c.
        m.edges.push_back({1, 1, 0});
        m.edges.push_back({0, 1, 1});
    }
    void quadUv(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t ta, uint32_t tb, uint32_t tc, uint32_t td) {
        quad(a, b, c, d);
        // Split along the same diagonal as the faces, so that each corner keeps its own
        // coordinate.
        m.uvFaces.push_back({ta, tb, tc});
        m.uvFaces.push_back({ta, tc, td});
    }
    void flatTri(uint32_t a, uint32_t b, uint32_t c) {
        tri(a, b, c);
        m.edges.push_back({1, 1, 1});
    }
    // A textured upright rectangle from `base` along `across`, `height` up.
    void panel(V3 base, V3 across, float height, float uRepeat = 1, float vRepeat = 1) {
        // The front is the side that across x up points to: along +x it faces +z. The v coordinate
        // is vRepeat at the foot and 0 at the top edge.
        V3 up{0, height, 0};
        uint32_t a = vertex(base), b = vertex(base + across), c = vertex(base + across + up), d = vertex(base + up);
        uint32_t ta = uv(0, vRepeat), tb = uv(uRepeat, vRepeat), tc = uv(uRepeat, 0), td = uv(0, 0);
        quadUv(a, b, c, d, ta, tb, tc, td);
    }
};

void animate(SceneMesh& m, const std::vector<Rigid>& frames) {
    m.animated = true;
    m.firstFrame = 0;
    m.frames = frames;
}

template <class F>
std::vector<Rigid> track(F pose) {
    std::vector<Rigid> frames;
    // All tracks get the same SceneFrames entries and start at frame 0, so equal indices mean the
    // same moment in every animated mesh.
    for (int f = 0; f < SceneFrames; ++f) frames.push_back(pose(f / float(SceneFrameRate)));
    return frames;
}

// Needs at least 3 slices and 2 stacks. The poles are single vertices and the rings between them
// are shared: 14 slices and 9 stacks give 1 + 8 * 14 + 1 = 114 vertices.
SceneMesh uvSphere(const std::string& name, int material, int depth, float radius, int slices, int stacks) {
    Builder b(name, material, depth);
    uint32_t top = b.vertex({0, radius, 0});
    for (int j = 1; j < stacks; ++j) {
        float phi = Pi * j / stacks;
        for (int i = 0; i < slices; ++i) {
            float th = 2 * Pi * i / slices;
            b.vertex({radius * std::sin(phi) * std::cos(th), radius * std::cos(phi), radius * std::sin(phi) * std::sin(th)});
        }
    }
    uint32_t bottom = b.vertex({0, -radius, 0});
    // Ring j counts from 1, after the top pole at index 0. The modulo closes the ring: with 14
    // slices, ring(1, 14) is vertex 1 again and ring(2, 0) is 15.
    auto ring = [&](int j, int i) { return uint32_t(1 + (j - 1) * slices + (i % slices)); };
    // Outward faces: seen from outside the vertices run counter-clockwise.
    for (int i = 0; i < slices; ++i) b.flatTri(top, ring(1, i + 1), ring(1, i));
    for (int j = 1; j < stacks - 1; ++j)
        for (int i = 0; i < slices; ++i) b.quad(ring(j, i), ring(j, i + 1), ring(j + 1, i + 1), ring(j + 1, i));
    for (int i = 0; i < slices; ++i) b.flatTri(bottom, ring(stacks - 1, i), ring(stacks - 1, i + 1));
    return b.m;
}

SceneMesh octahedron(const std::string& name, int material, int depth, float r) {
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

SceneMesh icosahedron(const std::string& name, int material, int depth, float r) {
    Builder b(name, material, depth);
    // Each corner below has the length sqrt(1 + t * t), about 1.902, so k scales it onto radius r.
    // For r = 42, k is about 22.1 and the coordinates are 0, 22.1 and 35.7.
    const float t = (1 + std::sqrt(5.0f)) / 2, k = r / std::sqrt(1 + t * t);
    const float v[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                            {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (auto& p : v) b.vertex({p[0] * k, p[1] * k, p[2] * k});
    const int f[20][3] = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                          {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                          {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    for (auto& x : f) b.flatTri(uint32_t(x[0]), uint32_t(x[1]), uint32_t(x[2]));
    return b.m;
}

// An upright prism (pillar, trunk, reed) of `sides` faces with texture
// coordinates wrapping `uTurns` times round and `vPerUnit` per height unit.
void prism(Builder& b, V3 base, float rBottom, float rTop, float height, int sides, bool textured, float uTurns = 1,
           float vPerUnit = 0.01f, bool cap = true) {
    std::vector<uint32_t> lo, hi, tlo, thi;
    // Runs one step past the last side for the texture alone: the vertices wrap round, but the
    // seam needs its own u. With 8 sides and 2 turns the last face goes from u = 1.75 to 2;
    // reusing column 0 would run it back to 0 and squeeze the picture into one face.
    for (int i = 0; i <= sides; ++i) {
        float a = 2 * Pi * i / sides;
        if (i < sides) {
            lo.push_back(b.vertex(base + V3{rBottom * std::cos(a), 0, rBottom * std::sin(a)}));
            hi.push_back(b.vertex(base + V3{rTop * std::cos(a), height, rTop * std::sin(a)}));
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
    // A prism that ends in a point has nothing to close, as its cap triangles would have no area.
    // The foot is left open in either case.
    if (cap && rTop > 0) {
        uint32_t c = b.vertex(base + V3{0, height, 0});
        // All three corners of a cap triangle share this point, so the cap shows one spot of the
        // picture as a plain colour.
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
void box(Builder& b, V3 lo, V3 hi, float uRepeat) {
    V3 c[8];
    // Bit 0 of the index picks x, bit 1 y and bit 2 z: corner 5 is (hi.x, lo.y, hi.z).
    for (int i = 0; i < 8; ++i) c[i] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
    const int faces[6][4] = {{0, 1, 3, 2}, {5, 4, 6, 7}, {4, 0, 2, 6}, {1, 5, 7, 3}, {2, 3, 7, 6}, {4, 5, 1, 0}};
    // Each listed clockwise from outside (-z, +z, -x, +x, +y, -y), so taken
    // in reverse.
    for (auto& f : faces) {
        uint32_t v[4];
        // Each face gets four vertices of its own, 24 per box. The face {0, 1, 3, 2} is taken as
        // 2, 3, 1, 0, which turns its front to -z.
        for (int k = 0; k < 4; ++k) v[k] = b.vertex(c[f[3 - k]]);
        uint32_t t0 = b.uv(0, 1), t1 = b.uv(uRepeat, 1), t2 = b.uv(uRepeat, 0), t3 = b.uv(0, 0);
        b.quadUv(v[0], v[1], v[2], v[3], t0, t1, t2, t3);
    }
}

// Catmull-Rom through keyed points.
struct Key {
    float time;
    V3 p;
};
// Needs at least two keys with strictly rising times, since the gap between them is a divisor. The
// curve passes through every key: u = 0 gives k1 and u = 1 gives k2. For t = 10 and keys at 9 and
// 13, u is 0.25.
V3 spline(const std::vector<Key>& keys, float t) {
    size_t i = 0;
    while (i + 2 < keys.size() && t > keys[i + 1].time) ++i;
    const Key& k1 = keys[i];
    const Key& k2 = keys[i + 1];
    // The first and last segments lack an outer neighbour, so the end key stands in for it.
    const V3& p0 = i > 0 ? keys[i - 1].p : k1.p;
    const V3& p3 = i + 2 < keys.size() ? keys[i + 2].p : k2.p;
    float u = clamp01((t - k1.time) / (k2.time - k1.time));
    float u2 = u * u, u3 = u2 * u;
    auto f = [&](float a, float b, float c, float d) {
        // The slope at a key comes from its neighbours' positions alone, not from their times, so
        // moving a key in time changes the speed on both sides of it.
        return 0.5f * (2 * b + (-a + c) * u + (2 * a - 5 * b + 4 * c - d) * u2 + (-a + 3 * b - 3 * c + d) * u3);
    };
    return {f(p0.x, k1.p.x, k2.p.x, p3.x), f(p0.y, k1.p.y, k2.p.y, p3.y), f(p0.z, k1.p.z, k2.p.z, p3.z)};
}

// The values index the list made by materials(), and meshes store them as numbers. The order here
// is therefore the order in the scene, and a new entry also needs room in that list.
enum MaterialIndex { MWater, MReed, MStone, MLattice, MLeaves, MChromeFlat, MChromeSmooth, MWire, MRibbon, MLily,
                     MBark, MGrass, MPlumage, MWing, MBeak };

std::vector<SceneMaterial> materials() {
    auto textured = [](const char* name, int slot, const char* picture, bool twoSided = false) {
        SceneMaterial m;
        m.name = name;
        m.twoSided = twoSided;
        // The colour stays at its default white and the map is used at full amount.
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
    std::vector<SceneMaterial> list(15);
    list[MWater] = textured("water", 3, SceneTextures::Water);
    list[MReed] = solid("reed", {0.30f, 0.42f, 0.36f});
    list[MStone] = textured("stone", 3, SceneTextures::Stone);
    list[MLattice] = textured("lattice", 8, SceneTextures::Lattice, true);
    list[MLeaves] = textured("leaves", 8, SceneTextures::Leaves, true);
    list[MChromeFlat] = textured("chrome faceted", 11, SceneTextures::Sky);
    // Flat mapping takes the face normals, which gives the ball its facets; the moon's value 2
    // selects the smooth kind.
    list[MChromeFlat].sphereMapping = 1;
    list[MChromeSmooth] = textured("chrome smooth", 11, SceneTextures::SkyWarm);
    list[MChromeSmooth].sphereMapping = 2;
    list[MWire] = solid("wire", {0.91f, 0.50f, 0.23f}, false, true);
    list[MRibbon] = textured("ribbon", 3, SceneTextures::Ribbon, true);
    list[MLily] = textured("lily", 8, SceneTextures::Lily);
    list[MBark] = textured("bark", 3, SceneTextures::Bark);
    list[MGrass] = textured("grass", 8, SceneTextures::Grass, true);
    list[MPlumage] = solid("plumage", {0.55f, 0.62f, 0.70f});
    list[MWing] = solid("wing", {0.80f, 0.85f, 0.90f}, true);
    list[MBeak] = solid("beak", {0.91f, 0.50f, 0.23f});
    return list;
}

SceneCamera camera() {
    // Times are in seconds and match those of the look-at keys, so each row of one table pairs
    // with the same row of the other. Between 16 and 19 the eye passes through the pavilion,
    // between pillars at x = -60 and 60.
    const std::vector<Key> eye = {
        {0, {0, 300, 760}},     {5, {360, 150, 430}},   {9, {340, 80, 130}},   {13, {190, 90, 280}},
        {16, {0, 42, 120}},     {19, {0, 44, -40}},     {22, {-110, 55, -270}}, {25, {-340, 95, -120}},
        {29, {-430, 170, 220}},
    };
    const std::vector<Key> look = {
        {0, {0, 60, 0}},    {5, {0, 60, 0}},     {9, {220, 90, 40}},   {13, {0, 150, 0}},   {16, {0, 90, 0}},
        {19, {-60, 60, -220}}, {22, {-130, 80, 10}}, {25, {-120, 95, 140}}, {29, {0, 80, 0}},
    };
    SceneCamera c;
    c.name = "camera";
    // Each pass adds one entry to all three tracks, as writeCamera demands equal lengths. The
    // field of view peaks at 1.25 radians at 18 seconds and is down to about 1.12 at 2.5 seconds
    // to either side.
    for (int f = 0; f < SceneFrames; ++f) {
        float t = f / float(SceneFrameRate);
        c.positions.push_back(spline(eye, t));
        c.targets.push_back(spline(look, t));
        // A slightly wider lens while flying through the pavilion.
        c.fieldOfView.push_back(1.05f + 0.2f * std::exp(-std::pow((t - 18) / 2.5f, 2)));
    }
    return c;
}

} // namespace

SceneFile demoScene() {
    SceneFile s;
    s.name = "escenita";
    s.frameRate = SceneFrameRate;
    s.materials = materials();
    s.cameras.push_back(camera());
    // The fixed seed gives the same layout on every run. Lilies, reeds and grass draw from it in
    // that order.
    Random rnd(2026);

    // Water lilies lie just above the water and come before it, so that the
    // water never wins the depth test where the two are as near.
    {
        Builder b("lilies", MLily);
        for (int i = 0; i < 12; ++i) {
            float x = rnd.range(-320, 320), z = rnd.range(150, 420), r = rnd.range(12, 22), a = rnd.range(0, 2 * Pi);
            // Sends every second lily to the far side: z from 150 to 420 becomes -90 to -360,
            // which keeps the middle clear for the pavilion.
            if (i % 2) z = -z + 60;
            // e2 is e1 turned by a quarter, both of length r, so the leaf is a square with sides
            // of 2r, turned by a.
            V3 c{x, 3, z}, e1{std::cos(a) * r, 0, std::sin(a) * r}, e2{-std::sin(a) * r, 0, std::cos(a) * r};
            uint32_t v0 = b.vertex(c - e1 - e2), v1 = b.vertex(c + e1 - e2), v2 = b.vertex(c + e1 + e2), v3 = b.vertex(c - e1 + e2);
            uint32_t t0 = b.uv(0, 0), t1 = b.uv(1, 0), t2 = b.uv(1, 1), t3 = b.uv(0, 1);
            // Facing up: counter-clockwise seen from above.
            b.quadUv(v0, v3, v2, v1, t0, t3, t2, t1);
        }
        s.meshes.push_back(b.m);
    }
    {
        Builder b("water", MWater);
        // Wide enough to reach the horizon from every point of the flight.
        const int n = 32;
        // The step is 100 units, and the grid has 33 x 33 vertices.
        const float half = 1600, step = 2 * half / n;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                b.vertex({-half + i * step, 0, -half + j * step});
                b.uv(i * 0.75f, j * 0.75f);
            }
        // Vertex and texture coordinate are pushed together, so one index serves for both; at(0,
        // 1) is 33.
        auto at = [&](int i, int j) { return uint32_t(j * (n + 1) + i); };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                b.quadUv(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
        s.meshes.push_back(b.m);
    }
    {
        Builder b("reeds", MReed);
        const V3 clumps[] = {{-260, 0, 170}, {230, 0, -240}, {320, 0, 230}, {-230, 0, -300}, {120, 0, 330}, {-70, 0, -340}};
        for (const V3& c : clumps)
            for (int i = 0; i < 9; ++i) {
                // The braces matter: they fix the order of the two draws from left to right, which
                // arguments in a plain call would not.
                V3 at = c + V3{rnd.range(-30, 30), 0, rnd.range(-30, 30)};
                // A top radius of 0 makes each reed a three-sided spike, with no cap.
                prism(b, at, 2.2f, 0.0f, rnd.range(60, 120), 3, false, 1, 0, false);
            }
        s.meshes.push_back(b.m);
    }
    {
        Builder b("grass", MGrass);
        for (int i = 0; i < 14; ++i) {
            float a = 2 * Pi * i / 14, r = rnd.range(150, 190);
            V3 c{r * std::cos(a), 0, r * std::sin(a)};
            // Two upright panels crossing at right angles, each centred on c, so that a tuft has
            // width from any side.
            b.panel(c - V3{14, 0, 0}, {28, 0, 0}, 24);
            b.panel(c - V3{0, 0, 14}, {0, 0, 28}, 24);
        }
        s.meshes.push_back(b.m);
    }
    {
        Builder b("pillars", MStone);
        // The two low bits of i pick the corner. With v at 1 / 40 per unit, the height of 120
        // repeats the picture 3 times.
        for (int i = 0; i < 4; ++i) prism(b, {i & 1 ? 60.f : -60.f, 0, i & 2 ? 60.f : -60.f}, 10, 9, 120, 8, true, 2, 1 / 40.0f);
        s.meshes.push_back(b.m);
    }
    {
        Builder b("lintels", MBark);
        // The first pair lies on the pillar tops at 120; the second runs across it and starts at
        // 132, where the first ends.
        box(b, {-72, 120, -72}, {72, 132, -56}, 4);
        box(b, {-72, 120, 56}, {72, 132, 72}, 4);
        box(b, {-72, 132, -72}, {-56, 144, 72}, 4);
        box(b, {56, 132, -72}, {72, 144, 72}, 4);
        s.meshes.push_back(b.m);
    }
    {
        Builder b("screens", MLattice);
        // The opposite directions of the two panels turn both fronts towards the middle of the
        // pavilion.
        b.panel({-60, 10, 50}, {0, 0, -100}, 100, 2, 2);
        b.panel({60, 10, -50}, {0, 0, 100}, 100, 2, 2);
        s.meshes.push_back(b.m);
    }
    {
        Builder b("trunk", MBark);
        prism(b, {-180, 0, -60}, 9, 6, 150, 7, true, 1, 1 / 60.0f);
        s.meshes.push_back(b.m);
    }
    {
        Builder b("crown", MLeaves);
        for (int i = 0; i < 6; ++i) {
            // Half a turn is enough, since each panel reaches out to both sides of the trunk.
            float a = Pi * i / 6;
            // The feet lie at 110, 124 and 138, below the trunk's top at 150, so the trunk ends
            // inside the leaves.
            V3 c{-180, 110 + 14.0f * (i % 3), -60};
            V3 across{std::cos(a) * 90, 0, std::sin(a) * 90};
            b.panel(c - across * 0.5f, across, 80);
        }
        s.meshes.push_back(b.m);
    }

    // The chrome ball bobs and turns in the pavilion; a smooth moon circles
    // it and a small wire jewel circles the moon.
    auto ballPose = [](float t) {
        // Read from right to left: the ball is tilted, then spun about the upright axis, then
        // moved into place.
        return Rigid::translation({0, 100 + 8 * std::sin(t * 1.3f), 0}) * Rigid::rotationY(t * 0.6f) * Rigid::rotationX(0.3f);
    };
    auto moonPose = [&](float t) {
        // Takes over the ball's place but not its turning, so the moon's orbit keeps its own
        // speed.
        Rigid ball = Rigid::translation(ballPose(t).t);
        // The shift stands right of the turn about y, which makes it an orbit of radius 46. That
        // is more than the ball's 24 plus the moon's 11, so the two don't touch.
        return ball * Rigid::rotationY(t * 1.1f) * Rigid::translation({46, 6 * std::sin(t * 2), 0}) * Rigid::rotationZ(t * 0.7f);
    };
    auto jewelPose = [&](float t) {
        // Again the position alone. The jewel's centre stays 20 from the moon's; with radii of 7
        // and 11, a gap of 2 is left.
        Rigid moon = Rigid::translation(moonPose(t).t);
        return moon * Rigid::rotationX(t * 2.3f) * Rigid::translation({0, 20, 0}) * Rigid::rotationY(t * 3);
    };
    // Ball, moon and jewel have depths 1, 2 and 3 and must be appended in this order, or
    // writeScene refuses the nesting.
    SceneMesh ball = uvSphere("chrome ball", MChromeFlat, 1, 24, 14, 9);
    animate(ball, track(ballPose));
    s.meshes.push_back(ball);
    SceneMesh moon = uvSphere("chrome moon", MChromeSmooth, 2, 11, 16, 10);
    animate(moon, track(moonPose));
    s.meshes.push_back(moon);
    SceneMesh jewel = octahedron("wire jewel", MWire, 3, 7);
    animate(jewel, track(jewelPose));
    s.meshes.push_back(jewel);

    // Its centre lies around (220, 95, 40), close to where the camera looks at 9 seconds.
    SceneMesh wire = icosahedron("wire globe", MWire, 1, 42);
    animate(wire, track([](float t) {
        return Rigid::translation({220, 95 + 10 * std::sin(t * 0.8f), 40}) * Rigid::rotationY(t * 0.5f) * Rigid::rotationZ(t * 0.3f);
    }));
    s.meshes.push_back(wire);

    // Ribbons: twisted strips that turn slowly and show both their sides.
    for (int k = 0; k < 3; ++k) {
        Builder b("ribbon " + std::to_string(k + 1), MRibbon);
        const int segments = 10;
        for (int i = 0; i <= segments; ++i) {
            // The strip is centred on its own origin, from y = -50 to 50, so it turns about its
            // middle. The twist adds up to 3.5 radians, a little over half a turn.
            float y = 100.0f * i / segments - 50, twist = 0.35f * i;
            V3 d{std::cos(twist) * 7, 0, std::sin(twist) * 7};
            b.vertex(V3{0, y, 0} - d);
            b.vertex(V3{0, y, 0} + d);
            b.uv(0, 1 - float(i) / segments);
            b.uv(1, 1 - float(i) / segments);
        }
        for (int i = 0; i < segments; ++i) {
            // Row i holds vertices 2i and 2i + 1, and the texture coordinates follow the same
            // numbering.
            uint32_t a = 2 * i, c = 2 * i + 2;
            b.quadUv(a, a + 1, c + 1, c, a, a + 1, c + 1, c);
        }
        const V3 places[3] = {{-120, 75, 110}, {120, 75, 80}, {30, 75, -200}};
        V3 at = places[k];
        float speed = 0.5f + 0.2f * k;
        // k shifts the phase and sets the speed, 0.5, 0.7 or 0.9 radians a second, so the ribbons
        // don't move in step.
        animate(b.m, track([=](float t) { return Rigid::translation(at + V3{0, 4 * std::sin(t + k), 0}) * Rigid::rotationY(t * speed); }));
        s.meshes.push_back(b.m);
    }

    // The heron flies a wide circle; wings and beak move with it.
    auto birdPose = [](float t) {
        // One round takes 16 seconds and starts at 1 radian. At a = 0 the bird is at x = 230 and
        // the turn by Pi / 2 takes its nose from -x to +z, the direction of flight. The roll
        // stands rightmost so that it acts about the body's own axis and lifts the outer wing.
        float a = t * 2 * Pi / 16 + 1.0f;
        V3 p{230 * std::cos(a), 165 + 12 * std::sin(t * 0.9f), 230 * std::sin(a)};
        // Facing along the circle (its nose is -x in its own space), banking in.
        return Rigid::translation(p) * Rigid::rotationY(Pi / 2 - a) * Rigid::rotationX(-0.25f);
    };
    {
        Builder b("heron", MPlumage);
        // A long diamond body, nose along -x, with a neck and head.
        uint32_t nose = b.vertex({-34, 4, 0}), tail = b.vertex({26, 0, 0}), top = b.vertex({-2, 8, 0}),
                 bottom = b.vertex({-2, -6, 0}), left = b.vertex({-2, 0, -7}), right = b.vertex({-2, 0, 7});
        // Eight triangles join nose and tail to the four middle points; nose, top, left faces up
        // and towards -z, away from the body.
        b.flatTri(nose, top, left);
        b.flatTri(nose, right, top);
        b.flatTri(nose, bottom, right);
        b.flatTri(nose, left, bottom);
        b.flatTri(tail, left, top);
        b.flatTri(tail, top, right);
        b.flatTri(tail, right, bottom);
        b.flatTri(tail, bottom, left);
        animate(b.m, track(birdPose));
        s.meshes.push_back(b.m);
    }
    for (int side = -1; side <= 1; side += 2) {
        Builder b(side < 0 ? "left wing" : "right wing", MWing, 2);
        // `side` mirrors the wing in z. Mirroring reverses the winding, so the corners are listed
        // the other way round for the left wing, and both fronts face down.
        uint32_t r0 = b.vertex({-10, 0, 0}), r1 = b.vertex({10, 0, 0}), tip = b.vertex({8, 0, 60.0f * side}),
                 mid = b.vertex({-8, 0, 34.0f * side});
        if (side > 0)
            b.quad(r0, r1, tip, mid);
        else
            b.quad(r0, mid, tip, r1);
        auto pose = [=](float t) {
            // 0.9 beats a second, up to 0.55 radians either way.
            float flap = 0.55f * std::sin(t * 2 * Pi * 0.9f);
            // The wing first turns about its root, then moves to the body's side, then flies with
            // the bird. Multiplying the angle by `side` makes both tips rise and fall together.
            return birdPose(t) * Rigid::translation({0, 3, 5.0f * side}) * Rigid::rotationX(flap * side);
        };
        animate(b.m, track(pose));
        s.meshes.push_back(b.m);
    }
    {
        Builder b("beak", MBeak, 2);
        uint32_t tip = b.vertex({-22, 0, 0}), u = b.vertex({0, 2, 0}), l = b.vertex({0, -1.5f, -1.8f}), r = b.vertex({0, -1.5f, 1.8f});
        b.flatTri(tip, u, l);
        b.flatTri(tip, r, u);
        b.flatTri(tip, l, r);
        b.flatTri(u, r, l);
        // The shift is the body's nose vertex, so the beak's base sits there and its tip reaches
        // 22 further.
        animate(b.m, track([&](float t) { return birdPose(t) * Rigid::translation({-34, 4, 0}); }));
        s.meshes.push_back(b.m);
    }
    return s;
}

} // namespace Demo
