// Writers of the engine's two animation files: the ".TSC" scene (header,
// materials, meshes, animated meshes, cameras) and the ".TCV" curve text.
#pragma once

#include "kit/byte_buffer.h"

#include <array>
#include <string>
#include <vector>

namespace Demo {

struct V3 {
    float x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 normalize(V3 a);

// A rigid transform p' = R p + t with R row major (R[3 * row + column]).
struct Rigid {
    std::array<float, 9> r {1, 0, 0, 0, 1, 0, 0, 0, 1};
    V3 t;
    V3 apply(V3 p) const
    {
        return {r[0] * p.x + r[1] * p.y + r[2] * p.z + t.x, r[3] * p.x + r[4] * p.y + r[5] * p.z + t.y,
                r[6] * p.x + r[7] * p.y + r[8] * p.z + t.z};
    }
    static Rigid rotationX(float a);
    static Rigid rotationY(float a);
    static Rigid rotationZ(float a);
    static Rigid translation(V3 t);
};
// a after b: (a * b)(p) = a(b(p)).
Rigid operator*(const Rigid& a, const Rigid& b);

struct SceneMap {
    int slot = 3; // 3 texture, 8 colour-keyed texture, 11 sphere map
    float amount = 1;
    std::string picture; // base name of the texture picture
};

struct SceneMaterial {
    std::string name;
    V3 color {1, 1, 1}; // r, g, b in 0..1
    int sphereMapping = 0; // 1 flat (face normals), else smooth
    bool twoSided = false, wireframe = false;
    std::vector<SceneMap> maps;
};

struct SceneMesh {
    std::string name;
    int depth = 1; // level in the hierarchy, 1 at the top
    int material = 0;
    // Object space; for a static mesh this is world space.
    std::vector<V3> vertices;
    std::vector<std::array<uint32_t, 3>> faces; // counter-clockwise seen from the front
    std::vector<std::array<uint8_t, 3>> edges; // visible edges per face; all when empty
    std::vector<std::array<float, 2>> uv;
    std::vector<std::array<uint32_t, 3>> uvFaces;
    // Animated meshes: one world transform per frame from firstFrame on.
    bool animated = false;
    int firstFrame = 0;
    std::vector<Rigid> frames;
};

struct SceneCamera {
    std::string name;
    int firstFrame = 0;
    std::vector<V3> positions, targets; // one per frame
    std::vector<float> fieldOfView; // radians, one per frame
    V3 up {0, 1, 0};
};

struct SceneFile {
    std::string name;
    int frameRate = 30;
    std::vector<SceneMaterial> materials;
    std::vector<SceneCamera> cameras; // written first, at the top level
    std::vector<SceneMesh> meshes; // depth-first order
};

// The ".TSC" bytes. Throws std::invalid_argument for indices out of range,
// a depth sequence that does not nest, or empty tracks.
Bytes writeScene(const SceneFile& scene);

// The view matrix rows (right, up, back) of a camera at `eye` looking at
// `target`; exposed for the tests.
std::array<float, 9> lookAtRows(V3 eye, V3 target, V3 up);

struct CurveKey {
    int time;
    int value;
};
// A one-channel step curve with clamped ends as ".TCV" text.
std::string writeStepCurve(const std::string& description, const std::vector<CurveKey>& keys);

} // namespace Demo
