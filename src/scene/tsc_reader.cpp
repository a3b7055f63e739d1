// The ".TSC" scene reader. All numbers little-endian, records packed.
//
// Header (286 bytes): "HERON Scene v1.00", 0x1A, the scene name (256),
// two unused int32, the frame rate (int32, not 0). Then chunks, each a type
// and a body size (uint32 each) and the body:
//   1 materials      count, then per material a 221-byte record and its
//                    404-byte map records (the chunk size is not used)
//   2 mesh           a 1056-byte record, one ignored transform, the arrays
//   3 animated mesh  the same with one transform per frame
//   4 camera         a 1036-byte record, a view transform and a lens vector
//                    per frame
// Transforms are twelve floats, column by column (see fromFileOrder).
#include "scene/readers.h"

#include "assets/file_manager.h"
#include "assets/stream.h"
#include "foundation/exception.h"
#include "foundation/memory_guard.h"
#include "scene/scene.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Heron {

namespace {

constexpr char Signature[] = "HERON Scene v1.00";
constexpr uint32_t SignatureLength = 17;
constexpr uint32_t HeaderSize = 286;
constexpr uint32_t ChunkHeaderSize = 8;
constexpr uint32_t MaterialRecordSize = 221;
constexpr uint32_t MapRecordSize = 404;
constexpr uint32_t MeshRecordSize = 1056;
constexpr uint32_t CameraRecordSize = 1036;
constexpr uint32_t TransformSize = 48;
constexpr uint32_t MaxSlot = 12;
// What one scene may take in memory, its nodes and arrays together: far
// beyond anything the rasterizer could draw in a frame's time, and small
// enough that a file describing more is refused at once instead of being
// read for many seconds into gigabytes.
constexpr uint64_t MaxSceneBytes = uint64_t(512) << 20;

enum ChunkType : uint32_t { ChunkMaterials = 1, ChunkMesh = 2, ChunkAnimatedMesh = 3, ChunkCamera = 4 };

uint32_t u32At(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t i32At(const uint8_t* p) { return int32_t(u32At(p)); }
float f32At(const uint8_t* p)
{
    const uint32_t bits = u32At(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A zero-terminated text field of `size` bytes, terminated at its end when
// the file left it open.
std::string textAt(const uint8_t* p, size_t size)
{
    size_t length = 0;
    while (length < size && p[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(p), length);
}

class Reader {
public:
    Reader(Stream& s, Scene& target, FileManager& files)
        : stream(s), scene(target), assets(files), folder(sceneFolder(s.name))
    { }

    void run();

private:
    [[noreturn]] void badFormat(const char* why = nullptr) const
    {
        if (!why)
            throw Exception(Exception::Category::TSC, Exception::Code::BadFileFormat, stream.name);
        const std::string detail = std::string(stream.name) + " (" + why + ")";
        throw Exception(Exception::Category::TSC, Exception::Code::BadFileFormat, detail.c_str());
    }
    [[noreturn]] void readError() const
    {
        throw Exception(Exception::Category::TSC, Exception::Code::ReadError, stream.name);
    }

    void bytes(void* buffer, uint64_t count)
    {
        if (count > UINT32_MAX || stream.read(buffer, uint32_t(count)) != count)
            readError();
    }
    std::vector<uint8_t> block(uint64_t count)
    {
        std::vector<uint8_t> data(static_cast<size_t>(count));
        if (count > 0)
            bytes(data.data(), count);
        return data;
    }
    void skip(uint64_t count)
    {
        uint8_t scratch[4096];
        while (count > 0) {
            const uint64_t part = count < sizeof scratch ? count : sizeof scratch;
            bytes(scratch, part);
            count -= part;
        }
    }

    static std::string sceneFolder(const char* path);
    void checkTextureName(const std::string& picture) const;

    void readHeader();
    void readMaterials();
    void readMapRecord(Material& material);
    void readMesh(uint32_t type, uint32_t bodySize);
    void readCamera(uint32_t bodySize);
    // Twelve floats of the file's column order into `matrix`.
    void readTransform(Matrix34& matrix);
    void readFaces(Mesh& mesh, std::vector<Mesh::Face>& faces, uint32_t limit);
    void attach(SceneNode* node, int32_t depth);
    void reportBadIndex(const Mesh& mesh) const;
    // The body can hold `needed` bytes, and so can the rest of the file.
    void requireRoom(uint64_t needed, uint64_t bodySize, uint64_t alreadyRead);
    // Counts `bytes` of memory against the scene's limit, before they are
    // allocated.
    void charge(uint64_t bytes);

    Stream& stream;
    Scene& scene;
    FileManager& assets;
    const std::string folder;

    SceneNode* lastNode = nullptr;
    int64_t lastDepth = 1;
    // A camera record has no depth: it takes that of the last mesh record.
    int32_t recordDepth = 1;
    uint64_t sceneBytes = 0;
};

std::string Reader::sceneFolder(const char* path)
{
    const char* end = nullptr;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            end = p + 1;
    return end ? std::string(path, size_t(end - path)) : std::string();
}

// Texture names come from the file: they may name a picture beside the
// scene and nothing else (no folders, no drive, no parent, no wildcards
// that would widen the search).
void Reader::checkTextureName(const std::string& picture) const
{
    bool safe = !picture.empty() && picture != "." && picture != "..";
    for (char c : picture)
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?')
            safe = false;
    if (!safe) {
        const std::string why = "texture \"" + picture + "\" is not a picture beside the scene";
        badFormat(why.c_str());
    }
}

void Reader::requireRoom(uint64_t needed, uint64_t bodySize, uint64_t alreadyRead)
{
    if (needed > bodySize)
        badFormat("records larger than their chunk");
    if (needed - alreadyRead > bytesLeft(stream))
        badFormat("records larger than the file");
}

void Reader::charge(uint64_t bytes)
{
    if (bytes > MaxSceneBytes || sceneBytes > MaxSceneBytes - bytes) {
        const std::string detail = std::string(stream.name) + " (scene data over 512 MiB)";
        throw Exception(Exception::Category::TSC, Exception::Code::TooBig, detail.c_str());
    }
    sceneBytes += bytes;
}

void Reader::readHeader()
{
    uint8_t header[HeaderSize];
    const uint32_t got = stream.read(header, HeaderSize);
    if (got < SignatureLength || std::memcmp(header, Signature, SignatureLength) != 0)
        badFormat();
    if (got < HeaderSize)
        readError();
    scene.setName(textAt(header + 18, 256).c_str());
    scene.frameRate = i32At(header + 282);
    if (scene.frameRate == 0)
        badFormat();
}

void Reader::run()
{
    readHeader();
    lastNode = &scene;
    lastDepth = 1;

    for (;;) {
        uint8_t chunk[ChunkHeaderSize];
        const uint32_t got = stream.read(chunk, ChunkHeaderSize);
        if (stream.eof())
            break;
        if (got != ChunkHeaderSize)
            readError();
        const uint32_t type = u32At(chunk);
        const uint32_t size = u32At(chunk + 4);
        const int64_t bodyStart = stream.tell();
        if (bodyStart < 0)
            readError();

        switch (type) {
        case ChunkMaterials:
            // Goes on where the records end; the chunk size is not used.
            readMaterials();
            continue;
        case ChunkMesh:
        case ChunkAnimatedMesh: readMesh(type, size); break;
        case ChunkCamera: readCamera(size); break;
        default: badFormat();
        }

        // Whatever the body holds beyond its records is skipped. A body
        // that claims to run past the end of the file ends the scan.
        const int64_t bodyEnd = bodyStart + int64_t(size);
        const int64_t fileEnd = stream.tell() + int64_t(bytesLeft(stream));
        if (bodyEnd >= fileEnd)
            break;
        if (stream.seek(int32_t(bodyEnd), 0) != 0)
            readError();
    }

    scene.boundsValid = false;
    if (scene.firstChild)
        scene.firstChild->updateBounds(scene, 0);
}

void Reader::readMaterials()
{
    uint8_t countBytes[4];
    bytes(countBytes, 4);
    const uint32_t count = u32At(countBytes);
    if (uint64_t(count) * MaterialRecordSize > bytesLeft(stream))
        badFormat("more materials than the file holds");
    charge(uint64_t(count) * sizeof(Material));
    scene.setMaterialCount(count);

    for (uint32_t i = 0; i < count; ++i) {
        Material& material = scene.materials[i];
        uint8_t record[MaterialRecordSize];
        bytes(record, MaterialRecordSize);
        const int32_t mapCount = i32At(record + 144);
        material.color = Color(f32At(record + 160), f32At(record + 164), f32At(record + 168));
        material.sphereMapping = i32At(record + 200);
        material.twoSided = record[212] != 0;
        material.wireframe = record[213] != 0;
        if (mapCount <= 0)
            continue;
        if (uint64_t(mapCount) * MapRecordSize > bytesLeft(stream))
            badFormat("more texture maps than the file holds");
        for (int32_t m = 0; m < mapCount; ++m)
            readMapRecord(material);
    }
}

void Reader::readMapRecord(Material& material)
{
    uint8_t record[MapRecordSize];
    bytes(record, MapRecordSize);
    const float amount = f32At(record);
    const uint32_t slot = u32At(record + 4);
    if (slot > MaxSlot)
        badFormat();
    const std::string picture = textAt(record + 141, 255);
    checkTextureName(picture);

    TextureMap& map = material.maps[slot];
    map.amount = amount;
    map.texture.setName(picture.c_str());
    // Pictures are looked up beside the scene file.
    assets.loadPicture((folder + picture).c_str(), map.texture);
}

void Reader::readTransform(Matrix34& matrix)
{
    uint8_t data[TransformSize];
    bytes(data, TransformSize);
    float f[12];
    for (int i = 0; i < 12; ++i)
        f[i] = f32At(data + 4 * i);
    matrix.fromFileOrder(f);
}

void Reader::reportBadIndex(const Mesh& mesh) const
{
    DebugConsole console;
    printTo(console, "%s", "Having trouble with object: ");
    printTo(console, "%s", mesh.name);
    printTo(console, "%s", "\n");
}

// Reads the index triples into `faces`; an index at or past `limit` at
// corner k is reported and replaced by k (by 0 where k itself is out of
// range, a mesh of fewer than three vertices).
void Reader::readFaces(Mesh& mesh, std::vector<Mesh::Face>& faces, uint32_t limit)
{
    const std::vector<uint8_t> data = block(uint64_t(faces.size()) * 12);
    for (size_t f = 0; f < faces.size(); ++f)
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t index = u32At(&data[f * 12 + k * 4]);
            if (index >= limit) {
                reportBadIndex(mesh);
                index = k < limit ? k : 0;
            }
            faces[f].v[k] = index;
        }
}

void Reader::readMesh(uint32_t type, uint32_t bodySize)
{
    uint8_t record[MeshRecordSize];
    requireRoom(MeshRecordSize, bodySize, 0);
    bytes(record, MeshRecordSize);
    const uint32_t vertexCount = u32At(record + 1024);
    const uint32_t texVertexCount = u32At(record + 1028);
    const uint32_t colorVertexCount = u32At(record + 1032);
    const uint32_t faceCount = u32At(record + 1036);
    const int32_t firstFrame = i32At(record + 1040);
    const int32_t lastFrame = i32At(record + 1044);
    const int32_t materialIndex = i32At(record + 1048);
    const int32_t depth = i32At(record + 1052);
    recordDepth = depth;

    const bool animated = type == ChunkAnimatedMesh;
    const int64_t span = int64_t(lastFrame) - firstFrame;
    const uint64_t frameCount = animated ? (span > 0 ? uint64_t(span) : 0) : 1;

    // Every array must fit the chunk and the file before any is allocated.
    uint64_t needed =
        MeshRecordSize + frameCount * TransformSize + uint64_t(vertexCount) * 12 + uint64_t(faceCount) * (12 + 3 + 2);
    if (texVertexCount > 0)
        needed += uint64_t(texVertexCount) * 8 + uint64_t(faceCount) * 12;
    if (colorVertexCount > 0)
        needed += uint64_t(colorVertexCount) * 12 + uint64_t(faceCount) * 12;
    requireRoom(needed, bodySize, MeshRecordSize);
    // The mesh as it will be held: its arrays (the normals computed from
    // the file's faces included) and its frames.
    uint64_t memory = sizeof(AnimatedMesh) + frameCount * sizeof(Matrix34) +
        uint64_t(vertexCount) * (sizeof(Vector3) * 2 + sizeof(uint32_t)) +
        uint64_t(faceCount) * (sizeof(Mesh::Face) + 3 + sizeof(Vector3) + sizeof(Mesh::CornerNormals));
    if (texVertexCount > 0)
        memory += uint64_t(texVertexCount) * sizeof(Mesh::TexVertex) + uint64_t(faceCount) * sizeof(Mesh::Face);
    charge(memory);

    std::unique_ptr<Mesh> mesh;
    AnimatedMesh* animatedMesh = nullptr;
    if (animated) {
        animatedMesh = new AnimatedMesh;
        mesh.reset(animatedMesh);
    } else {
        mesh.reset(new Mesh);
    }
    mesh->setName(textAt(record, 1024).c_str());
    mesh->materialIndex = materialIndex;

    if (animated) {
        animatedMesh->firstFrame = firstFrame;
        animatedMesh->lastFrame = lastFrame;
        animatedMesh->frames.resize(size_t(frameCount));
        for (Matrix34& frame : animatedMesh->frames) {
            readTransform(frame);
            frame.swapRowsYZ();
            frame.transpose();
        }
    } else {
        skip(TransformSize);
    }

    mesh->setVertexCount(vertexCount);
    {
        const std::vector<uint8_t> data = block(uint64_t(vertexCount) * 12);
        for (uint32_t v = 0; v < vertexCount; ++v) {
            const uint8_t* p = &data[size_t(v) * 12];
            mesh->vertices[v].set(f32At(p), f32At(p + 4), f32At(p + 8));
        }
    }

    mesh->setFaceCount(faceCount);
    readFaces(*mesh, mesh->faces, vertexCount);
    {
        const std::vector<uint8_t> data = block(uint64_t(faceCount) * 3);
        for (size_t i = 0; i < data.size(); ++i)
            mesh->edgeVisible[i] = data[i] != 0 ? 1 : 0;
    }
    skip(uint64_t(faceCount) * 2); // a material number per face, not used

    if (texVertexCount > 0) {
        mesh->setTexVertexCount(texVertexCount);
        const std::vector<uint8_t> data = block(uint64_t(texVertexCount) * 8);
        for (uint32_t v = 0; v < texVertexCount; ++v)
            mesh->texVertices[v] = {f32At(&data[size_t(v) * 8]), f32At(&data[size_t(v) * 8 + 4])};
        readFaces(*mesh, mesh->texFaces, texVertexCount);
    }
    if (colorVertexCount > 0)
        skip(uint64_t(colorVertexCount) * 12 + uint64_t(faceCount) * 12);

    // Faces of a mesh without vertices can name nothing: they are dropped
    // (after their bad indices have been reported).
    if (vertexCount == 0 && faceCount > 0) {
        mesh->setFaceCount(0);
        mesh->texFaces.clear();
    }

    mesh->computeLocalBounds();
    mesh->computeFaceNormals();
    mesh->computeCornerNormals();
    attach(mesh.release(), depth);
}

void Reader::readCamera(uint32_t bodySize)
{
    uint8_t record[CameraRecordSize];
    requireRoom(CameraRecordSize, bodySize, 0);
    bytes(record, CameraRecordSize);
    const int32_t firstFrame = i32At(record + 1024);
    const int32_t lastFrame = i32At(record + 1028);
    const int64_t span = int64_t(lastFrame) - firstFrame;
    const uint64_t frameCount = span > 0 ? uint64_t(span) : 0;
    requireRoom(CameraRecordSize + frameCount * (TransformSize + 12), bodySize, CameraRecordSize);
    charge(sizeof(Camera) + frameCount * (sizeof(Matrix34) + sizeof(Vector3)));

    std::unique_ptr<Camera> camera(new Camera);
    camera->setName(textAt(record, 1024).c_str());
    camera->firstFrame = firstFrame;
    camera->lastFrame = lastFrame;
    camera->frames.resize(size_t(frameCount));
    camera->lens.resize(size_t(frameCount));

    for (Matrix34& view : camera->frames) {
        // The file holds the camera's orientation A and position T; the view
        // takes a world point p to A.(p - T).
        readTransform(view);
        Vector3 moved = view.t;
        view.transformDirection(moved);
        view.t.set(-moved.x, -moved.y, -moved.z);
    }
    const std::vector<uint8_t> data = block(frameCount * 12);
    for (size_t i = 0; i < camera->lens.size(); ++i) {
        const uint8_t* p = &data[i * 12];
        camera->lens[i].set(f32At(p), f32At(p + 4), f32At(p + 8));
    }
    attach(camera.release(), recordDepth);
}

// Nodes come in depth-first order, each with its depth (1 at the top).
void Reader::attach(SceneNode* node, int32_t depth)
{
    if (lastNode == &scene) {
        scene.addChild(node);
    } else if (depth > lastDepth) {
        // A jump of more than one level still makes a child, not a
        // grandchild.
        lastNode->addChild(node);
        lastDepth = depth;
    } else if (depth == lastDepth) {
        lastNode->addSibling(node);
    } else {
        // Up the tree, but never above the top level: a depth smaller than
        // the hierarchy allows makes a top-level node.
        SceneNode* ancestor = lastNode;
        for (int64_t up = lastDepth - depth; up > 0 && ancestor->parent != &scene; --up)
            ancestor = ancestor->parent;
        lastDepth = depth;
        ancestor->addSibling(node);
    }
    lastNode = node;
}

} // namespace

void TSC::load(Stream& stream, Scene& scene, FileManager& assets)
{
    // Every count in the file has been checked against the file's size, but
    // a large file can still describe more than the heap will give.
    failingAsNotEnoughMemory(Exception::Category::TSC, [&] {
        Reader reader(stream, scene, assets);
        reader.run();
    });
}

} // namespace Heron
