/*
 * Turns an in-memory scene into the bytes of the binary scene file, and curve keys into curve
 * text. writeScene puts down a fixed header, then one block for the materials, one per camera and
 * one per mesh, all appended to a single ByteWriter. Each block starts with a type number and a
 * length that is written as 0 and patched once the payload is complete. Rotations are row major in
 * memory and are rearranged just before writing. Input is checked on the way, and a failed check
 * throws, so the caller gets no partial result.
 */
#include "kit/scene_writer.h"

#include "kit/exact_math.h"

#include <cmath>
#include <stdexcept>

namespace Demo {

// A zero vector comes back unchanged instead of being divided by 0.
V3 normalize(V3 a)
{
    float l = std::sqrt(dot(a, a));
    return l > 0 ? a * (1 / l) : a;
}

Rigid Rigid::rotationX(float a)
{
    Rigid m;
    float c = Exact::cos(a), s = Exact::sin(a);
    m.r = {1, 0, 0, 0, c, -s, 0, s, c};
    return m;
}
// Turns z towards x: a quarter turn takes (0, 0, 1) to (1, 0, 0) and (1, 0, 0) to (0, 0, -1).
Rigid Rigid::rotationY(float a)
{
    Rigid m;
    float c = Exact::cos(a), s = Exact::sin(a);
    m.r = {c, 0, s, 0, 1, 0, -s, 0, c};
    return m;
}
Rigid Rigid::rotationZ(float a)
{
    Rigid m;
    float c = Exact::cos(a), s = Exact::sin(a);
    m.r = {c, -s, 0, s, c, 0, 0, 0, 1};
    return m;
}
Rigid Rigid::translation(V3 t)
{
    Rigid m;
    m.t = t;
    return m;
}

Rigid operator*(const Rigid& a, const Rigid& b)
{
    Rigid m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.r[3 * i + j] = a.r[3 * i] * b.r[j] + a.r[3 * i + 1] * b.r[3 + j] + a.r[3 * i + 2] * b.r[6 + j];
    // The offset of b goes through the rotation of a as well: with a quarter turn about z in a and
    // b.t = (1, 0, 0), the result is a.t + (0, 1, 0).
    m.t = a.apply(b.t);
    return m;
}

// Needs `up` not parallel to the line of sight, or right and trueUp collapse to zero rows. From
// (0, 0, 5) to the origin with up (0, 1, 0), forward is (0, 0, -1), right is (1, 0, 0) and the
// result is the identity.
std::array<float, 9> lookAtRows(V3 eye, V3 target, V3 up)
{
    V3 forward = normalize(target - eye);
    V3 right = normalize(cross(forward, up));
    V3 trueUp = cross(right, forward);
    return {right.x, right.y, right.z, trueUp.x, trueUp.y, trueUp.z, -forward.x, -forward.y, -forward.z};
}

namespace {

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::invalid_argument(what);
}

// The file keeps a 3 x 4 transform column by column, each column of the 3 x 3
// block followed by one component of the translation: f[4k + i] = a[3i + k].
void writeFileOrder(ByteWriter& out, const std::array<float, 9>& a, V3 t)
{
    const float tv[3] = {t.x, t.y, t.z};
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i)
            out.f32(a[3 * i + k]);
        out.f32(tv[k]);
    }
}

// The reader turns a mesh frame's block into the rotation by exchanging
// rows 1 and 2 (negating the new row 2) and transposing; this is the block
// that gives back `r` through those steps.
std::array<float, 9> meshBlock(const std::array<float, 9>& r)
{
    // b = transpose(r); block rows: b0, -b2, b1.
    std::array<float, 9> b {r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]};
    // The identity becomes the rows (1, 0, 0), (0, 0, -1), (0, 1, 0); exchanging the last two and
    // negating the new last one gives the identity back.
    return {b[0], b[1], b[2], -b[6], -b[7], -b[8], b[3], b[4], b[5]};
}

void writeMaterials(ByteWriter& out, const std::vector<SceneMaterial>& materials)
{
    out.u32(1);
    size_t sizeAt = out.size();
    out.u32(0);
    // The length counts from here, so it covers neither the type number nor itself.
    size_t start = out.size();
    out.u32(uint32_t(materials.size()));
    for (const SceneMaterial& m : materials) {
        size_t at = out.size();
        out.text(m.name, 64);
        out.text(m.name, 80);
        // The map count sits inside the fixed part of the record; the maps follow right after it,
        // before the next material.
        out.i32(int32_t(m.maps.size()));
        for (int i = 0; i < 3; ++i)
            out.f32(0.1f); // ambient, not read
        out.f32(m.color.x);
        out.f32(m.color.y);
        out.f32(m.color.z);
        for (int i = 0; i < 3; ++i)
            out.f32(0.9f); // specular, not read
        for (int i = 0; i < 4; ++i)
            out.f32(0.0f);
        out.i32(m.sphereMapping);
        out.f32(0);
        out.f32(0);
        out.u8(m.twoSided ? 1 : 0);
        out.u8(m.wireframe ? 1 : 0);
        out.zeros(3);
        out.i32(0);
        // 64 + 80 + 4 + 36 + 16 + 12 + 2 + 3 + 4 = 221. A field added or resized above stops here
        // instead of shifting everything behind it.
        check(out.size() - at == 221, "material record size");
        for (const SceneMap& map : m.maps) {
            check(map.slot >= 0 && map.slot <= 12, "material map slot");
            size_t mapAt = out.size();
            out.f32(map.amount);
            out.u32(map.slot);
            out.zeros(133);
            out.text(map.picture, 255);
            out.u32(0);
            out.zeros(4);
            check(out.size() - mapAt == 404, "map record size");
        }
    }
    out.patchU32(sizeAt, uint32_t(out.size() - start));
}

void writeCamera(ByteWriter& out, const SceneCamera& c)
{
    size_t frames = c.positions.size();
    check(frames > 0 && c.targets.size() == frames && c.fieldOfView.size() == frames, "camera track");
    out.u32(4);
    size_t sizeAt = out.size();
    out.u32(0);
    size_t start = out.size();
    out.text(c.name, 1024);
    out.i32(c.firstFrame);
    // The end is one past the last frame: first frame 10 with 5 frames gives 15.
    out.i32(c.firstFrame + int32_t(frames));
    out.u32(0);
    // All matrices come first, then all per-frame triples. Beside the view rows stands the eye in
    // world space, not the translation a full view matrix would hold.
    for (size_t f = 0; f < frames; ++f)
        writeFileOrder(out, lookAtRows(c.positions[f], c.targets[f], c.up), c.positions[f]);
    for (size_t f = 0; f < frames; ++f) {
        out.f32(0);
        out.f32(0);
        out.f32(c.fieldOfView[f]);
    }
    out.patchU32(sizeAt, uint32_t(out.size() - start));
}

void writeMesh(ByteWriter& out, const SceneMesh& m, size_t materialCount)
{
    check(!m.vertices.empty() && !m.faces.empty(), "mesh without geometry");
    check(m.material >= 0 && size_t(m.material) < materialCount, "mesh material");
    // Either there are neither coordinates nor texture faces, or there is exactly one texture face
    // for each face.
    check(m.uv.empty() == m.uvFaces.empty() && (m.uvFaces.empty() || m.uvFaces.size() == m.faces.size()),
          "mesh texture faces");
    check(m.edges.empty() || m.edges.size() == m.faces.size(), "mesh edge flags");
    check(!m.animated || !m.frames.empty(), "animated mesh without frames");
    for (const auto& f : m.faces)
        for (uint32_t i : f)
            check(i < m.vertices.size(), "face index");
    for (const auto& f : m.uvFaces)
        for (uint32_t i : f)
            check(i < m.uv.size(), "texture face index");

    out.u32(m.animated ? 3 : 2);
    size_t sizeAt = out.size();
    out.u32(0);
    size_t start = out.size();
    out.text(m.name, 1024);
    // These counts are the only lengths given for the arrays below, so the arrays must keep their
    // order and match the counts.
    out.u32(uint32_t(m.vertices.size()));
    out.u32(uint32_t(m.uv.size()));
    out.u32(0); // no colour vertices
    out.u32(uint32_t(m.faces.size()));
    out.i32(m.animated ? m.firstFrame : 0);
    out.i32(m.animated ? m.firstFrame + int32_t(m.frames.size()) : 0);
    out.i32(m.material);
    out.i32(m.depth);
    if (m.animated) {
        for (const Rigid& f : m.frames)
            writeFileOrder(out, meshBlock(f.r), f.t);
    } else {
        writeFileOrder(out, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {});
    }
    // Animated meshes are stored posed at their first frame.
    for (const V3& v : m.vertices) {
        // With a first frame that only moves by (0, 100, 0), the vertex (0, 24, 0) is stored as
        // (0, 124, 0).
        V3 p = m.animated ? m.frames.front().apply(v) : v;
        out.f32(p.x);
        out.f32(p.y);
        out.f32(p.z);
    }
    for (const auto& f : m.faces)
        for (uint32_t i : f)
            out.u32(i);
    for (size_t i = 0; i < m.faces.size(); ++i)
        for (int k = 0; k < 3; ++k)
            out.u8(m.edges.empty() ? 1 : (m.edges[i][k] ? 1 : 0));
    for (size_t i = 0; i < m.faces.size(); ++i)
        out.u16(uint32_t(m.material));
    for (const auto& t : m.uv) {
        out.f32(t[0]);
        out.f32(t[1]);
    }
    for (const auto& f : m.uvFaces)
        for (uint32_t i : f)
            out.u32(i);
    out.patchU32(sizeAt, uint32_t(out.size() - start));
}

} // namespace

Bytes writeScene(const SceneFile& s)
{
    check(s.frameRate > 0, "scene frame rate");
    ByteWriter out;
    out.raw("HERON Scene v1.00", 17);
    out.u8(0x1A);
    out.text(s.name, 256);
    out.i32(0);
    out.i32(0);
    out.i32(s.frameRate);
    if (!s.materials.empty())
        writeMaterials(out, s.materials);
    for (const SceneCamera& c : s.cameras)
        writeCamera(out, c);
    // Starts at the level of the cameras. Depths 1, 2, 3, 1 pass, since going up may skip levels;
    // 1, 3 throws because 3 is more than 1 + 1.
    int previousDepth = 1;
    for (const SceneMesh& m : s.meshes) {
        // A node is at most one level below the one before it.
        check(m.depth >= 1 && m.depth <= previousDepth + 1, "mesh depth does not nest");
        previousDepth = m.depth;
        writeMesh(out, m, s.materials.size());
    }
    return out.bytes;
}

std::string writeStepCurve(const std::string& description, const std::vector<CurveKey>& keys)
{
    std::string text = description + "\r\ndim 1\r\nbps 1000\r\ninterp step\r\nwrapping clamp\r\n\r\n";
    for (const CurveKey& k : keys) {
        // Keys go out in the order given, without sorting; {250, 1} becomes the line "250 1". With
        // no keys the text is just the heading.
        check(k.time >= 0 && k.value >= 0, "curve keys are whole numbers from 0 on");
        text += std::to_string(k.time) + " " + std::to_string(k.value) + "\r\n";
    }
    return text;
}

} // namespace Demo
