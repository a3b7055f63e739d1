// Writes small ".TSC" scene files in memory for the scene tests: the header,
// materials with texture maps, static and animated meshes, cameras, and raw
// chunks, with the packed little-endian layout of the reader.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace SceneFiles {

class Bytes {
public:
    void u8(uint8_t v) { data.push_back(v); }
    void u16(uint16_t v)
    {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    // `text` in a field of `size` bytes, zero-padded (not terminated when it
    // fills the field).
    void text(const std::string& s, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            u8(i < s.size() ? uint8_t(s[i]) : 0);
    }
    void zeros(size_t n) { data.insert(data.end(), n, 0); }
    void append(const std::vector<uint8_t>& more) { data.insert(data.end(), more.begin(), more.end()); }

    std::vector<uint8_t> data;
};

using Transform = std::array<float, 12>; // file order: column, then its translation
using Triple = std::array<uint32_t, 3>;

// The identity in file order with translation (x, y, z).
inline Transform moved(float x, float y, float z) { return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z}; }

struct MapRecord {
    float amount = 1;
    uint32_t slot = 3;
    std::string picture;
};

struct MaterialRecord {
    float color[3] = {1, 0.5f, 0.25f};
    int32_t sphereMapping = 0;
    bool twoSided = false;
    bool wireframe = false;
    std::vector<MapRecord> maps;
};

struct MeshRecord {
    std::string name = "mesh";
    int32_t depth = 1;
    int32_t materialIndex = 0;
    bool animated = false;
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    std::vector<Transform> frames; // animated: one per frame; static: the ignored one
    std::vector<std::array<float, 3>> vertices;
    std::vector<Triple> faces;
    std::vector<uint8_t> edges; // 3 per face; empty means all 1
    std::vector<std::array<float, 2>> texVertices;
    std::vector<Triple> texFaces;
    uint32_t colorVertexCount = 0;
    uint32_t extraBodyBytes = 0; // unread bytes at the end of the body
    // Counts written instead of the real ones, when set.
    int64_t vertexCountOverride = -1;
    int64_t faceCountOverride = -1;
};

struct CameraRecord {
    std::string name = "camera";
    int32_t firstFrame = 0;
    int32_t lastFrame = 1;
    std::vector<Transform> frames;
    std::vector<std::array<float, 3>> lens;
};

class SceneFile {
public:
    explicit SceneFile(int32_t frameRate = 30, const std::string& name = "test scene",
                       const std::string& signature = "HERON Scene v1.00")
    {
        bytes.text(signature, 17);
        bytes.u8(0x1A);
        bytes.text(name, 256);
        bytes.i32(0);
        bytes.i32(0);
        bytes.i32(frameRate);
    }

    void chunk(uint32_t type, const Bytes& body, int64_t sizeOverride = -1)
    {
        bytes.u32(type);
        bytes.u32(uint32_t(sizeOverride >= 0 ? sizeOverride : int64_t(body.data.size())));
        bytes.append(body.data);
    }

    void materials(const std::vector<MaterialRecord>& list)
    {
        Bytes body;
        body.u32(uint32_t(list.size()));
        for (const MaterialRecord& m : list) {
            body.text("material", 64);
            body.text("second name", 80);
            body.i32(int32_t(m.maps.size()));
            body.zeros(12);
            for (float c : m.color)
                body.f32(c);
            body.zeros(12 + 16);
            body.i32(m.sphereMapping);
            body.zeros(8);
            body.u8(m.twoSided ? 7 : 0);
            body.u8(m.wireframe ? 1 : 0);
            body.zeros(3 + 4);
            for (const MapRecord& map : m.maps) {
                body.f32(map.amount);
                body.u32(map.slot);
                body.zeros(133);
                body.text(map.picture, 255);
                body.zeros(8);
            }
        }
        chunk(1, body);
    }

    void mesh(const MeshRecord& m)
    {
        Bytes body;
        body.text(m.name, 1024);
        body.u32(uint32_t(m.vertexCountOverride >= 0 ? m.vertexCountOverride : int64_t(m.vertices.size())));
        body.u32(uint32_t(m.texVertices.size()));
        body.u32(m.colorVertexCount);
        body.u32(uint32_t(m.faceCountOverride >= 0 ? m.faceCountOverride : int64_t(m.faces.size())));
        body.i32(m.firstFrame);
        body.i32(m.lastFrame);
        body.i32(m.materialIndex);
        body.i32(m.depth);
        if (m.animated) {
            for (const Transform& t : m.frames)
                for (float f : t)
                    body.f32(f);
        } else {
            const Transform t = m.frames.empty() ? moved(0, 0, 0) : m.frames[0];
            for (float f : t)
                body.f32(f);
        }
        for (const auto& v : m.vertices)
            for (float f : v)
                body.f32(f);
        for (const Triple& f : m.faces)
            for (uint32_t i : f)
                body.u32(i);
        for (size_t i = 0; i < m.faces.size() * 3; ++i)
            body.u8(m.edges.empty() ? 1 : m.edges[i]);
        for (size_t i = 0; i < m.faces.size(); ++i)
            body.u16(uint16_t(i));
        if (!m.texVertices.empty()) {
            for (const auto& uv : m.texVertices)
                for (float f : uv)
                    body.f32(f);
            for (const Triple& f : m.texFaces)
                for (uint32_t i : f)
                    body.u32(i);
        }
        if (m.colorVertexCount > 0)
            body.zeros(size_t(m.colorVertexCount) * 12 + m.faces.size() * 12);
        body.zeros(m.extraBodyBytes);
        chunk(m.animated ? 3 : 2, body);
    }

    void camera(const CameraRecord& c)
    {
        Bytes body;
        body.text(c.name, 1024);
        body.i32(c.firstFrame);
        body.i32(c.lastFrame);
        body.zeros(4);
        for (const Transform& t : c.frames)
            for (float f : t)
                body.f32(f);
        for (const auto& l : c.lens)
            for (float f : l)
                body.f32(f);
        chunk(4, body);
    }

    Bytes bytes;
};

// One triangle mesh at depth `depth`.
inline MeshRecord triangle(const std::string& name, int32_t depth, float offset = 0)
{
    MeshRecord m;
    m.name = name;
    m.depth = depth;
    m.vertices = {{offset, 0, 0}, {offset + 1, 0, 0}, {offset, 1, 0}};
    m.faces = {{0, 1, 2}};
    return m;
}

// Writes to `path` a scene of one mesh with one vertex and `faces` faces:
// the size its chunks give is consistent, and the faces are a hole at the
// end of the file that reads as zeros (all (0, 0, 0)), so a large count
// costs no disk space.
inline void writeSparseMesh(const std::string& path, uint32_t faces)
{
    SceneFile file;
    MeshRecord mesh;
    mesh.vertices = {{0, 0, 0}};
    mesh.faceCountOverride = faces;
    file.mesh(mesh);
    std::vector<uint8_t>& bytes = file.bytes.data;
    const uint64_t body = 1056 + 48 + 12 + uint64_t(faces) * (12 + 3 + 2);
    for (int i = 0; i < 4; ++i)
        bytes[286 + 4 + i] = uint8_t(body >> (8 * i));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::filesystem::resize_file(path, 286 + 8 + body);
}

} // namespace SceneFiles
