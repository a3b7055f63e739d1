/*
 * Builds scene files in memory, runs them through TSC::load and checks the nodes, materials or
 * exception text that result. A test describes mesh, camera and material records, a SceneFile
 * turns them into chunks, and load() hands the bytes to the reader as a stream. The stream's name
 * points into a temporary folder, because the reader looks for texture pictures beside that name
 * and quotes it in its errors. The fixture's Scene keeps what was loaded into it, so tests that
 * load several valid files use a fresh Scene each time. Malformed input must end in an exception
 * or a repaired mesh.
 */
#include "scene/readers.h"
#include "scene/scene.h"

#include "assets/file_manager.h"
#include "assets/memory_stream.h"
#include "foundation/exception.h"
#include "scene_file_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#if defined(_WIN32)
#include <process.h>
#endif

using namespace Heron;
using namespace SceneFiles;

namespace {

// A folder of its own per test, removed afterwards; the scene "file" lives
// in it so that its texture pictures are looked up there.
class SceneReader : public ::testing::Test {
protected:
    void SetUp() override
    {
#if defined(_WIN32)
        static int serial = 0;
        // create_directory returns false when the folder already exists, so a name left over from
        // an earlier process with the same id is passed over and the next serial is tried.
        do
            folder = (std::filesystem::temp_directory_path() /
                      ("heron-scene-test-" + std::to_string(_getpid()) + "-" + std::to_string(serial++)))
                         .string();
        while (!std::filesystem::create_directory(folder));
#else
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/heron-scene-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
#endif
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // A 2 x 2 true-colour TGA picture named `base`.tga in the folder.
    void writePicture(const std::string& base)
    {
        // The TGA header is 18 bytes: no id, no colour map, type 2 for uncompressed true colour,
        // five unused colour map bytes, origin, size, 24 bits per pixel, and 0x20 for rows stored
        // from the top. The pixels follow as blue, green, red, with a different blue in each.
        Bytes tga;
        tga.u8(0);
        tga.u8(0);
        tga.u8(2);
        tga.zeros(5);
        tga.u16(0);
        tga.u16(0);
        tga.u16(2);
        tga.u16(2);
        tga.u8(24);
        tga.u8(0x20);
        for (int i = 0; i < 4; ++i) {
            tga.u8(uint8_t(10 * i));
            tga.u8(20);
            tga.u8(30);
        }
        // The stream does not create folders, so a base such as "sub/inner" needs its folder to be
        // made first.
        std::ofstream out(folder + "/" + base + ".tga", std::ios::binary);
        out.write(reinterpret_cast<const char*>(tga.data.data()), std::streamsize(tga.data.size()));
    }

    // Loads `file` as "<folder>/scene.tsc"; returns the exception text, ""
    // on success.
    std::string load(const SceneFile& file) { return loadBytes(file.bytes.data); }
    std::string loadBytes(const std::vector<uint8_t>& data)
    {
        MemoryStream stream(data.data(), data.size());
        // The name has to be set before loading: it decides where pictures are looked up and which
        // path the error texts contain.
        std::snprintf(stream.name, Stream::NameSize, "%s/scene.tsc", folder.c_str());
        try {
            TSC::load(stream, scene, files);
        } catch (const Exception& e) {
            return e.text();
        }
        return "";
    }
    std::string badFormat() const { return "TSC: Bad file data format: " + folder + "/scene.tsc"; }

    std::string folder;
    FileManager files;
    Scene scene;
};

// Takes the first child, not the parent, and follows only the next links, so it lists a single
// level. A null pointer gives an empty list.
std::vector<std::string> childNames(SceneNode* first)
{
    std::vector<std::string> names;
    for (SceneNode* n = first; n; n = n->next)
        names.push_back(n->name);
    return names;
}

} // namespace

TEST_F(SceneReader, HeaderAloneGivesAnEmptyScene)
{
    SceneFile file(25, "my scene");
    ASSERT_EQ(load(file), "");
    EXPECT_STREQ(scene.name, "my scene");
    EXPECT_EQ(scene.frameRate, 25);
    EXPECT_EQ(scene.firstChild, nullptr);
    EXPECT_EQ(scene.materialCount, 0);
    // No node has contributed any bounds, so the Scene's own must stay marked as not valid.
    EXPECT_FALSE(scene.boundsValid);
    EXPECT_EQ(scene.kind, SceneNode::KindScene);
}

TEST_F(SceneReader, RejectsBadHeadersAndChunks)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    SceneFile badChunk;
    badChunk.chunk(5, Bytes());
    // A chunk header at the very end of the file is ignored, as UnreadBodyBytesAreSkipped shows.
    // These four bytes after it make the reader look at the type, which is what must be refused.
    badChunk.bytes.zeros(4);
    SceneFile zeroChunk;
    zeroChunk.chunk(0, Bytes());
    zeroChunk.bytes.zeros(4);
    // The signature must match exactly, in version and in letter case. Files too short for a
    // header give the same bad format error, not one from the stream.
    const Case cases[] = {
        {"signature", SceneFile(30, "x", "HERON Scene v1.01").bytes.data},
        {"lower-case signature", SceneFile(30, "x", "heron Scene v1.00").bytes.data},
        {"frame rate 0", SceneFile(0).bytes.data},
        {"chunk type 5", badChunk.bytes.data},
        {"chunk type 0", zeroChunk.bytes.data},
        {"short file", std::vector<uint8_t> {'H', 'E', 'R'}},
        {"empty file", std::vector<uint8_t> {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadBytes(c.bytes), badFormat()) << c.what;
}

TEST_F(SceneReader, MeshArraysAndKindsAreRead)
{
    SceneFile file;
    MeshRecord m = triangle("tri", 1);
    // Any non-zero edge value counts as visible and is stored as 1, so 1, 0, 5 is read as 1, 0, 1.
    m.edges = {1, 0, 5};
    m.materialIndex = 4;
    m.texVertices = {{0, 0}, {1, 0}, {0.5f, 1}};
    m.texFaces = {{2, 1, 0}};
    m.colorVertexCount = 2;
    file.mesh(m);
    MeshRecord a = triangle("animated", 1);
    a.animated = true;
    // lastFrame is exclusive: 5 to 7 means the two frames 5 and 6, stored at indices 0 and 1.
    a.firstFrame = 5;
    a.lastFrame = 7;
    a.frames = {moved(1, 2, 3), moved(4, 5, 6)};
    file.mesh(a);
    ASSERT_EQ(load(file), "");

    ASSERT_NE(scene.firstChild, nullptr);
    auto& mesh = static_cast<Mesh&>(*scene.firstChild);
    EXPECT_EQ(mesh.kind, SceneNode::KindMesh);
    EXPECT_STREQ(mesh.name, "tri");
    EXPECT_EQ(mesh.vertexCount, 3u);
    EXPECT_EQ(mesh.faceCount, 1u);
    EXPECT_EQ(mesh.vertices[1].x, 1.0f);
    EXPECT_EQ(mesh.edgeVisible, (std::vector<uint8_t> {1, 0, 1}));
    EXPECT_EQ(mesh.materialIndex, 4);
    ASSERT_EQ(mesh.texVertexCount, 3u);
    EXPECT_EQ(mesh.texVertices[2].u, 0.5f);
    EXPECT_EQ(mesh.texFaces[0].v[0], 2u);
    EXPECT_FLOAT_EQ(mesh.faceNormals[0].z, 1.0f);
    for (float x : mesh.transform.m)
        EXPECT_TRUE(x == 0 || x == 1);

    ASSERT_NE(mesh.next, nullptr);
    // static_cast checks nothing at run time, so the kind compared on the next line is what
    // confirms the node type.
    auto& animated = static_cast<AnimatedMesh&>(*mesh.next);
    EXPECT_EQ(animated.kind, SceneNode::KindAnimatedMesh);
    EXPECT_EQ(animated.firstFrame, 5);
    EXPECT_EQ(animated.lastFrame, 7);
    ASSERT_EQ(animated.frames.size(), 2u);
    EXPECT_EQ(animated.frames[1].t.x, 4.0f);
    EXPECT_EQ(animated.frames[1].t.z, 6.0f);
}

TEST_F(SceneReader, FrameMatricesAreConvertedFromFileOrder)
{
    SceneFile file;
    MeshRecord a = triangle("a", 1);
    a.animated = true;
    a.lastFrame = 1;
    // Each group of four holds three orientation values and then one component of the position, so
    // 10, 20 and 30 are the position.
    a.frames = {{1, 2, 3, 10, 4, 5, 6, 20, 7, 8, 9, 30}};
    file.mesh(a);
    CameraRecord c;
    // Orientation: 90 degrees about z (columns (0,1,0), (-1,0,0), (0,0,1)),
    // position (5, 0, 0).
    c.frames = {{0, 1, 0, 5, -1, 0, 0, 0, 0, 0, 1, 0}};
    c.lens = {{0, 0, 0.5f}};
    file.camera(c);
    ASSERT_EQ(load(file), "");

    const Matrix34& frame = static_cast<AnimatedMesh&>(*scene.firstChild).frames[0];
    // fromFileOrder gives rows (1 4 7), (2 5 8), (3 6 9); swapRowsYZ gives
    // (1 4 7), (3 6 9), (-2 -5 -8); transpose gives the columns of that.
    const float expected[9] = {1, 3, -2, 4, 6, -5, 7, 9, -8};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(frame.m[i], expected[i]) << i;
    // Unlike the orientation, the position is taken as it stands in the file, with no exchange of
    // y and z and no change of sign.
    EXPECT_EQ(frame.t.x, 10.0f);
    EXPECT_EQ(frame.t.y, 20.0f);
    EXPECT_EQ(frame.t.z, 30.0f);

    auto& camera = static_cast<Camera&>(*scene.firstChild->next);
    EXPECT_EQ(camera.kind, SceneNode::KindCamera);
    ASSERT_EQ(camera.frames.size(), 1u);
    EXPECT_EQ(camera.lens[0].z, 0.5f);
    // The view takes the camera position to the origin and keeps A.
    Vector3 eye(5, 0, 0);
    camera.frames[0].transformPoint(eye);
    EXPECT_NEAR(eye.length(), 0, 1e-6f);
    // Less the camera position this is (0, 1, 0), which the orientation maps to its second column,
    // (-1, 0, 0). Using the transposed orientation instead would give x = +1, so the sign tells
    // the two apart.
    Vector3 p(5, 1, 0); // one unit along world y from the camera
    camera.frames[0].transformPoint(p);
    EXPECT_NEAR(p.x, -1, 1e-6f);
    EXPECT_NEAR(p.y, 0, 1e-6f);
}

TEST_F(SceneReader, BadFaceIndicesAreRepairedAndReported)
{
    SceneFile file;
    MeshRecord m;
    m.name = "broken one";
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // With four vertices the indices 4 and 7 are out of range. Each is replaced by the number of
    // its corner in the face: 4 stands at corner 2 and becomes 2, 7 stands at corner 0 and becomes
    // 0.
    m.faces = {{0, 1, 4}, {7, 3, 1}};
    m.texVertices = {{0, 0}, {1, 1}};
    m.texFaces = {{0, 1, 1}, {1, 9, 2}}; // 9 -> 1; 2 -> corner 2 out of range -> 0
    file.mesh(m);
    testing::internal::CaptureStdout();
    const std::string result = load(file);
    // The capture ends before the first assertion, because a failing ASSERT leaves the test at
    // once and would keep standard output redirected.
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, "");
    auto& mesh = static_cast<Mesh&>(*scene.firstChild);
    EXPECT_EQ(mesh.faces[0].v[2], 2u);
    EXPECT_EQ(mesh.faces[1].v[0], 0u);
    EXPECT_EQ(mesh.faces[1].v[1], 3u);
    EXPECT_EQ(mesh.texFaces[1].v[1], 1u);
    EXPECT_EQ(mesh.texFaces[1].v[2], 0u);
    const std::string line = "Having trouble with object: broken one\n";
    // One line is printed per repaired index, not per mesh: two among the faces and two among the
    // texture faces.
    EXPECT_EQ(console, line + line + line + line);
}

TEST_F(SceneReader, FacesWithoutVerticesAreDropped)
{
    SceneFile file;
    MeshRecord m;
    m.name = "empty";
    // With no vertices there is no index a repair could put in, not even 0, so the whole face has
    // to go.
    m.faces = {{0, 1, 2}};
    file.mesh(m);
    testing::internal::CaptureStdout();
    ASSERT_EQ(load(file), "");
    testing::internal::GetCapturedStdout();
    auto& mesh = static_cast<Mesh&>(*scene.firstChild);
    EXPECT_EQ(mesh.vertexCount, 0u);
    EXPECT_EQ(mesh.faceCount, 0u);
    EXPECT_TRUE(mesh.faces.empty());
    // An empty mesh still gets defined bounds, a sphere of radius 0, and the Scene's bounds count
    // as valid.
    EXPECT_EQ(mesh.localBounds.sphere.radius, 0.0f);
    EXPECT_TRUE(scene.boundsValid);
}

TEST_F(SceneReader, DepthsBuildTheHierarchy)
{
    SceneFile file;
    // Depth 1 is the top level. B and C at depth 2 go under A, the last node at depth 1. E asks
    // for depth 3 while only D is open above it, so it becomes a child of D.
    for (auto [name, depth] :
         std::vector<std::pair<const char*, int>> {{"A", 1}, {"B", 2}, {"C", 2}, {"D", 1}, {"E", 3}})
        file.mesh(triangle(name, depth));
    ASSERT_EQ(load(file), "");
    EXPECT_EQ(childNames(scene.firstChild), (std::vector<std::string> {"A", "D"}));
    SceneNode* a = scene.firstChild;
    SceneNode* d = a->next;
    EXPECT_EQ(childNames(a->firstChild), (std::vector<std::string> {"B", "C"}));
    EXPECT_EQ(childNames(d->firstChild), (std::vector<std::string> {"E"}));
    EXPECT_EQ(a->firstChild->parent, a);
    EXPECT_EQ(d->firstChild->parent, d);
    EXPECT_EQ(d->parent, &scene);
    EXPECT_EQ(d->firstChild->root(), &scene);
}

TEST_F(SceneReader, DepthsBelowTheTopLevelStayInTheScene)
{
    SceneFile file;
    // A depth can go at most one level below the previous node and never above the top level: 9
    // after A becomes 2, -5 becomes 1. The extremes of int check that the limiting itself does not
    // overflow; the smallest is written as a subtraction because 2147483648 does not fit an int.
    for (auto [name, depth] : std::vector<std::pair<const char*, int>> {
             {"A", 1}, {"B", 9}, {"C", -5}, {"D", 2147483647}, {"E", -2147483647 - 1}})
        file.mesh(triangle(name, depth));
    ASSERT_EQ(load(file), "");
    EXPECT_EQ(childNames(scene.firstChild), (std::vector<std::string> {"A", "C", "E"}));
    EXPECT_EQ(childNames(scene.firstChild->firstChild), (std::vector<std::string> {"B"}));
    EXPECT_EQ(childNames(scene.firstChild->next->firstChild), (std::vector<std::string> {"D"}));
    // A depth of zero or less must not hang a node beside the Scene itself, where the traversal
    // from firstChild would miss it.
    EXPECT_EQ(scene.next, nullptr);
}

TEST_F(SceneReader, CamerasTakeTheDepthOfTheLastMesh)
{
    SceneFile file;
    CameraRecord first;
    first.name = "first camera";
    first.frames = {moved(0, 0, 0)};
    first.lens = {{0, 0, 1}};
    // With no mesh read yet, this camera goes to the top level. The second one follows B at depth
    // 2 and so becomes B's sibling under A.
    file.camera(first);
    file.mesh(triangle("A", 1));
    file.mesh(triangle("B", 2));
    CameraRecord second = first;
    second.name = "second camera";
    file.camera(second);
    ASSERT_EQ(load(file), "");
    EXPECT_EQ(childNames(scene.firstChild), (std::vector<std::string> {"first camera", "A"}));
    EXPECT_EQ(childNames(scene.firstChild->next->firstChild), (std::vector<std::string> {"B", "second camera"}));
}

TEST_F(SceneReader, UnreadBodyBytesAreSkipped)
{
    SceneFile file;
    MeshRecord padded = triangle("padded", 1);
    // After a mesh the reader must continue at the end given by the chunk size, not where its own
    // reading stopped, or these 37 bytes would be taken for the next chunk header.
    padded.extraBodyBytes = 37;
    file.mesh(padded);
    CameraRecord camera;
    camera.frames = {moved(0, 0, 0), moved(1, 0, 0)};
    camera.lastFrame = 2;
    camera.lens = {{0, 0, 1}, {0, 0, 2}};
    file.camera(camera);
    file.mesh(triangle("after", 1));
    // A chunk header with nothing after it is not processed.
    file.bytes.u32(99);
    // Type 99 would be refused if the chunk were processed, so a successful load shows that it was
    // ignored.
    file.bytes.u32(0);
    ASSERT_EQ(load(file), "");
    EXPECT_EQ(childNames(scene.firstChild), (std::vector<std::string> {"padded", "camera", "after"}));
}

TEST_F(SceneReader, MaterialsAndTheirPicturesAreLoaded)
{
    writePicture("wood");
    writePicture("Env");
    SceneFile file;
    MaterialRecord plain;
    plain.twoSided = true;
    plain.sphereMapping = 1;
    MaterialRecord mapped;
    mapped.wireframe = true;
    // Each entry is amount, slot and picture name. "env" finds Env.tga and "WOOD.tga" finds
    // wood.tga, so the lookup ignores letter case and accepts a name that already has its
    // extension.
    mapped.maps = {{0.5f, 3, "wood"}, {1, 12, "env"}, {0, 8, "WOOD.tga"}, {2, 3, "env"}};
    file.materials({plain, mapped});
    ASSERT_EQ(load(file), "");

    ASSERT_EQ(scene.materialCount, 2);
    const Material& a = scene.materials[0];
    EXPECT_EQ(a.color.r, 1.0f);
    EXPECT_EQ(a.color.g, 0.5f);
    EXPECT_EQ(a.color.b, 0.25f);
    EXPECT_TRUE(a.twoSided);
    EXPECT_FALSE(a.wireframe);
    EXPECT_EQ(a.sphereMapping, 1);
    for (const TextureMap& map : a.maps)
        EXPECT_FALSE(map.used());

    const Material& b = scene.materials[1];
    EXPECT_TRUE(b.wireframe);
    // The later record for slot 3 replaced the earlier one.
    EXPECT_EQ(b.maps[3].amount, 2.0f);
    EXPECT_EQ(b.maps[12].amount, 1.0f);
    EXPECT_EQ(b.maps[8].amount, 0.0f);
    // Slot 8 has amount 0 and its picture is loaded all the same. No texture has a driver handle
    // yet, because reading a scene does not register its textures.
    for (int slot : {3, 8, 12}) {
        EXPECT_EQ(b.maps[slot].texture.width, 2u) << slot;
        EXPECT_NE(b.maps[slot].texture.pixels, nullptr) << slot;
        EXPECT_EQ(b.maps[slot].texture.handle, Texture::NoHandle);
    }
    EXPECT_EQ(b.maps[0].texture.pixels, nullptr);
}

TEST_F(SceneReader, MaterialsChunkSizeIsNotUsedAndALaterChunkReplacesTheList)
{
    // The next chunk starts where the material records end, whatever size
    // the materials chunk claims.
    for (int64_t claimed : {int64_t(0), int64_t(7), int64_t(0x7FFFFFFF)}) {
        Scene fresh;
        SceneFile file;
        MaterialRecord red;
        red.color[0] = 0.75f;
        Bytes body;
        {
            SceneFile one;
            one.materials({red, red, red});
            // Takes only the records out of a complete file, by dropping its 286-byte header and
            // the 8 bytes of chunk type and size. The chunk can then be written again with a false
            // size.
            body.data.assign(one.bytes.data.begin() + 286 + 8, one.bytes.data.end());
        }
        file.chunk(1, body, claimed);
        file.mesh(triangle("after", 1));
        MaterialRecord blue;
        blue.color[2] = 0.125f;
        file.materials({blue});
        MemoryStream stream(file.bytes.data.data(), file.bytes.data.size());
        std::snprintf(stream.name, Stream::NameSize, "%s/scene.tsc", folder.c_str());
        ASSERT_NO_THROW(TSC::load(stream, fresh, files)) << claimed;
        ASSERT_NE(fresh.firstChild, nullptr) << claimed;
        EXPECT_STREQ(fresh.firstChild->name, "after");
        // The second materials chunk holds one record, so the three from the first are gone and
        // not added to.
        ASSERT_EQ(fresh.materialCount, 1) << claimed;
        EXPECT_EQ(fresh.materials[0].color.b, 0.125f);
    }
}

TEST_F(SceneReader, MapSlotsEndAtTwelve)
{
    writePicture("wood");
    SceneFile file;
    MaterialRecord m;
    // Slot 12 is the last valid one, so 13 is the smallest slot that must be refused.
    m.maps = {{1, 13, "wood"}};
    file.materials({m});
    EXPECT_EQ(load(file), badFormat());
    // The material list is sized before its records are read, and it keeps that size when a record
    // fails.
    EXPECT_EQ(scene.materialCount, 1);
}

TEST_F(SceneReader, TexturesCountAgainstThePictureBudget)
{
    writePicture("wood");
    writePicture("leaves");
    SceneFile file;
    MaterialRecord m;
    m.maps = {{1, 3, "wood"}, {1, 8, "leaves"}};
    file.materials({m});
    // The first picture fits, 2 x 2 x 4 = 16 bytes. The second would bring the total to 32, over
    // the budget of 20, so the error names leaves.tga.
    files.pictureBudget = 20; // one 2 x 2 picture: 16 bytes
    EXPECT_EQ(load(file), "FileManager: " + folder + "/leaves.tga (decoded pictures over 20 bytes) -> Too big");
}

TEST_F(SceneReader, AFileDescribingMoreThanFiveHundredMebibytesIsRefusedBeforeReading)
{
    // One vertex and 9 million faces, all (0, 0, 0): 153 MB of file (sparse
    // here) that would take 567 MB once read.
    const std::string path = folder + "/huge.tsc";
    // The limit is 512 x 1048576 = 536,870,912 bytes, which the 567 million needed in memory
    // exceed while the size of the file does not. A check on file size alone would let it through.
    writeSparseMesh(path, 9000000);
    std::string message;
    try {
        files.loadScene((folder + "/huge").c_str(), scene);
    } catch (const Exception& e) {
        message = e.text();
    }
    EXPECT_EQ(message, "TSC: " + path + " (scene data over 512 MiB) -> Too big");
    EXPECT_EQ(scene.firstChild, nullptr);

    // Many meshes count together: 100 materials and meshes well within the
    // limit load.
    Scene many;
    SceneFile small;
    small.materials(std::vector<MaterialRecord>(100));
    for (int i = 0; i < 100; ++i)
        small.mesh(triangle("t" + std::to_string(i), 1));
    MemoryStream stream(small.bytes.data.data(), small.bytes.data.size());
    std::strcpy(stream.name, "many.tsc");
    TSC::load(stream, many, files);
    EXPECT_EQ(childNames(many.firstChild).size(), 100u);
}

TEST_F(SceneReader, MissingPicturesFailThroughTheLookup)
{
    SceneFile file;
    MaterialRecord m;
    m.maps = {{1, 3, "nothere"}};
    file.materials({m});
    // The lookup error arrives as FileManager wrote it, without being turned into a bad format
    // error of the scene reader.
    EXPECT_EQ(load(file), "FileManager: File: " + folder + "/nothere.* not found");
}

TEST_F(SceneReader, TextureNamesMayOnlyNamePicturesBesideTheScene)
{
    // Pictures that exist, but outside the scene's folder, or reached
    // through other folders.
    std::filesystem::create_directories(folder + "/sub");
    writePicture("wood");
    // This picture and the absolute path to wood name real files, so their refusal must come from
    // the check on the name and not from a failed lookup.
    writePicture("sub/inner");
    const std::string outside = std::filesystem::path(folder).parent_path().string();
    // Covers both kinds of slash, a drive prefix, the two dot names, an empty name and wildcards.
    // Since pictures are searched by pattern, "wo*" could otherwise match wood.tga.
    for (const std::string& name :
         {std::string("../wood"), std::string("sub/inner"), std::string("sub\\inner"), folder + "/wood",
          std::string("/etc/passwd"), std::string("C:wood"), std::string(".."), std::string("."), std::string(""),
          std::string("wo*"), std::string("w?od"), outside}) {
        Scene fresh;
        SceneFile file;
        MaterialRecord m;
        m.maps = {{1, 3, name}};
        file.materials({m});
        MemoryStream stream(file.bytes.data.data(), file.bytes.data.size());
        std::snprintf(stream.name, Stream::NameSize, "%s/scene.tsc", folder.c_str());
        try {
            TSC::load(stream, fresh, files);
            ADD_FAILURE() << "accepted " << name;
        } catch (const Exception& e) {
            // A name that reached the lookup would fail with the FileManager category, so this
            // shows that the reader refuses it beforehand.
            EXPECT_EQ(e.category, int32_t(Exception::Category::TSC)) << name;
            EXPECT_NE(e.text().find("is not a picture beside the scene"), std::string::npos) << e.text();
        }
        EXPECT_EQ(fresh.materials[0].maps[3].texture.pixels, nullptr) << name;
    }
}

TEST_F(SceneReader, CountsBeyondTheChunkOrFileAreRejected)
{
    struct Case {
        const char* what;
        int64_t vertices;
        int64_t faces;
        int64_t chunkSize; // -1: the real size
    };
    // The face count 0x40000000 times any multiple of 4 bytes is 0 in 32 bits, so a size check has
    // to multiply in a wider type. The last two cases keep the true counts and understate the
    // chunk size instead.
    const Case cases[] = {
        {"vertex count beyond everything", 0xFFFFFFFF, -1, -1},
        {"face count beyond everything", -1, 0x40000000, -1},
        {"arrays beyond the chunk", -1, -1, 1100},
        {"record beyond the chunk", -1, -1, 100},
    };
    for (const Case& c : cases) {
        Scene fresh;
        SceneFile file;
        MeshRecord m = triangle("m", 1);
        m.vertexCountOverride = c.vertices;
        m.faceCountOverride = c.faces;
        Bytes body;
        // The probe file serves only to produce the mesh body, which is then wrapped in a chunk
        // with the size chosen by the case.
        SceneFile probe;
        probe.mesh(m);
        body.data.assign(probe.bytes.data.begin() + 286 + 8, probe.bytes.data.end());
        file.chunk(2, body, c.chunkSize);
        MemoryStream stream(file.bytes.data.data(), file.bytes.data.size());
        std::strcpy(stream.name, "counts.tsc");
        try {
            TSC::load(stream, fresh, files);
            ADD_FAILURE() << c.what;
        } catch (const Exception& e) {
            EXPECT_EQ(e.code, int32_t(Exception::Code::BadFileFormat)) << c.what;
            EXPECT_EQ(e.category, int32_t(Exception::Category::TSC)) << c.what;
        }
    }

    SceneFile many;
    Bytes body;
    body.u32(0x7FFFFFFF);
    many.chunk(1, body);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(loadBytes(many.bytes.data).rfind("TSC: Bad file data format: ", 0), 0u);

    SceneFile frames;
    MeshRecord a = triangle("a", 1);
    a.animated = true;
    // The track would have 4294967295 frames. Subtracting in 32 bits would give -1, which looks
    // like an empty track, and those are accepted, so the count needs a wider type.
    a.firstFrame = -2147483647 - 1;
    a.lastFrame = 2147483647;
    frames.mesh(a);
    EXPECT_EQ(loadBytes(frames.bytes.data).rfind("TSC: Bad file data format: ", 0), 0u);
}

TEST_F(SceneReader, TracksWithoutFramesAreKeptEmpty)
{
    SceneFile file;
    MeshRecord a = triangle("a", 1);
    a.animated = true;
    a.firstFrame = 10;
    // 4 - 10 is negative and is treated as no frames, not as an error. The camera below covers the
    // case of exactly zero, 3 - 3.
    a.lastFrame = 4;
    file.mesh(a);
    CameraRecord c;
    c.firstFrame = 3;
    c.lastFrame = 3;
    file.camera(c);
    ASSERT_EQ(load(file), "");
    auto& animated = static_cast<AnimatedMesh&>(*scene.firstChild);
    EXPECT_TRUE(animated.frames.empty());
    EXPECT_TRUE(animated.boundsValid);
    // Without frames to place it, the mesh still gets bounds from its vertices, which reach x = 1.
    EXPECT_FLOAT_EQ(animated.bounds.box.max.x, 1);
    auto& camera = static_cast<Camera&>(*animated.next);
    EXPECT_TRUE(camera.frames.empty());
    EXPECT_TRUE(camera.lens.empty());
}

TEST_F(SceneReader, EveryTruncationEndsCleanly)
{
    writePicture("wood");
    SceneFile file;
    MaterialRecord m;
    m.maps = {{1, 3, "wood"}};
    file.materials({m});
    MeshRecord mesh = triangle("m", 1);
    mesh.texVertices = {{0, 0}, {1, 0}, {0, 1}};
    mesh.texFaces = {{0, 1, 2}};
    file.mesh(mesh);
    MeshRecord a = triangle("a", 2);
    a.animated = true;
    a.lastFrame = 2;
    a.frames = {moved(0, 0, 0), moved(1, 1, 1)};
    file.mesh(a);
    CameraRecord c;
    c.frames = {moved(0, 0, 5)};
    c.lens = {{0, 0, 1}};
    file.camera(c);
    // The complete file must load first. Otherwise a flaw in the test data could end each shorter
    // load early, and the later records would not be reached.
    ASSERT_EQ(load(file), "");

    const std::vector<uint8_t>& all = file.bytes.data;
    for (size_t length = 0; length < all.size(); ++length) {
        Scene fresh;
        MemoryStream stream(all.data(), length);
        std::snprintf(stream.name, Stream::NameSize, "%s/scene.tsc", folder.c_str());
        try {
            // No exception is required here, because a cut right after the header or between two
            // chunks leaves a valid shorter file. When one is thrown, it must carry the reader's
            // own category, even if the data ran out in the middle of a read.
            TSC::load(stream, fresh, files);
        } catch (const Exception& e) {
            EXPECT_EQ(e.category, int32_t(Exception::Category::TSC)) << length << ": " << e.text();
        }
    }
}
