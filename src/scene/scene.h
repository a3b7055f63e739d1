// The scene graph: a tree of nodes (the Scene at its root, static and
// animated meshes, cameras) with their transforms and bounding volumes, and
// the materials with their texture maps. Read from ".TSC" files by TSC::load;
// bounds and normals are derived while reading, textures registered with the
// render driver by Scene::prepare.
#pragma once

#include "math/math3d.h"
#include "pixels/bitmap.h"
#include "pixels/color_format.h"
#include "raster/grow_array.h"
#include "raster/mesh_kernels.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Heron {

class Scene;
class Screen;
struct RenderDriver;

// The drawing-mode word of Material::bind: exactly one mode in the low 16
// bits, flags above.
enum DrawMode : uint32_t {
    ModeWireframe = 1, // face edges in the material colour
    ModeSolid = 2, // faces filled with the material colour
    ModeTexture = 16, // faces filled from the bound texture
    ModeSphereFlat = 32, // sphere-mapped, face normals
    ModeSphereSmooth = 64, // sphere-mapped, corner normals
    ModeTwoSided = 0x10000, // faces turned away are drawn too
    ModeColorKey = 0x20000, // the texture is drawn colour-keyed
};

class SceneNode {
public:
    enum Kind : int32_t { KindScene = 1, KindMesh = 10, KindAnimatedMesh = 11, KindCamera = 13 };
    static constexpr int NameSize = 1024;

    explicit SceneNode(int32_t kind_) : kind(kind_) { }
    // Children are owned by the tree's root (the Scene deletes them all).
    virtual ~SceneNode() = default;
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    // n becomes the last of this node's children.
    void addChild(SceneNode* n);
    // n becomes the last node of the sibling list this node is in.
    void addSibling(SceneNode* n);
    // The topmost node, found by following `parent`: one step per level, so
    // callers that visit many nodes of one tree look it up once.
    SceneNode* root();
    // Parent links root() has followed since the program started (for tests
    // and profiling: a frame's traversal must not grow it with depth).
    static uint64_t rootSteps;

    // Builds the world-space bounds of this node, its descendants and its
    // following siblings for `frame`, merging each into `parent`: children
    // merge before their parent does, siblings in reverse list order.
    void updateBounds(SceneNode& parent, int frame);

    // Copies `text` (cut to NameSize - 1 characters).
    void setName(const char* text);

    SceneNode* parent = nullptr;
    SceneNode* next = nullptr;
    SceneNode* firstChild = nullptr;
    Matrix4 transform;
    Matrix4 placement;
    bool boundsValid = false;
    BoundingVolume bounds;
    char name[NameSize] = {};
    int32_t kind;
};

// Brings `frame` into a track of frames firstFrame <= f < lastFrame: earlier
// frames hold the first, later ones loop. Returns the element index, or -1
// for a track without frames (lastFrame <= firstFrame).
int32_t trackIndex(int32_t frame, int32_t firstFrame, int32_t lastFrame);

class Mesh : public SceneNode {
public:
    // The raster's mesh kernels read these arrays as they are.
    using Face = Raster::MeshFace;
    using TexVertex = Raster::MeshTexVertex;
    using CornerNormals = Raster::MeshCornerNormals;

    Mesh() : SceneNode(KindMesh) { }

    // Each count allocates its arrays (zeroed): vertices; faces, edge flags,
    // face and corner normals; texture vertices and texture faces.
    void setVertexCount(uint32_t count);
    void setFaceCount(uint32_t count);
    void setTexVertexCount(uint32_t count);

    // Object-space box and sphere, and the shape hint (1 when the box is
    // nearly a cube).
    void computeLocalBounds();
    // Unit normal of each face, (1, 0, 0) where a face has no area.
    void computeFaceNormals();
    // Per face corner, the average of the normals of every face that uses
    // the corner's vertex (not renormalised).
    void computeCornerNormals();

    // Draws the mesh with its root Scene's material through the Screen's
    // render driver, then the enabled debug overlays.
    void draw(Screen& screen);
    // The same with the mesh's root already found (the frame traversal
    // looks it up once for all of its meshes).
    void draw(Screen& screen, SceneNode& root);

    uint32_t vertexCount = 0;
    uint32_t texVertexCount = 0;
    uint32_t faceCount = 0;
    std::vector<Vector3> vertices;
    std::vector<Face> faces;
    std::vector<uint8_t> edgeVisible; // 3 per face, 0 or 1
    std::vector<TexVertex> texVertices;
    std::vector<Face> texFaces;
    std::vector<Vector3> faceNormals;
    std::vector<CornerNormals> cornerNormals;
    int32_t materialIndex = 0;
    BoundingVolume localBounds;

    // Drawing settings; the file sets none of them.
    bool visible = true;
    int32_t depthFlags = 3;
    bool showFaceNormals = false;
    bool showCornerNormals = false;
    bool showBounds = false;
    float faceNormalLength = 10.0f;
    float cornerNormalLength = 10.0f;
    uint32_t edgeCount = 0;
    GrowArray<uint32_t> edges {10, 10.0f};

protected:
    explicit Mesh(int32_t kind_) : SceneNode(kind_) { }
};

class AnimatedMesh : public Mesh {
public:
    AnimatedMesh() : Mesh(KindAnimatedMesh) { }

    // Sets `transform` to take the vertices, stored posed at the first
    // frame, to their pose at `frame`. A track without frames leaves the
    // identity.
    void update(int frame);

    std::vector<Matrix34> frames; // frame f is frames[f - firstFrame]
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
};

class Camera : public SceneNode {
public:
    Camera() : SceneNode(KindCamera) { }

    // Loads the projection for `frame` through the Screen's render driver
    // and makes the frame's transform the Scene's view transform.
    void apply(Scene& scene, Screen& screen, int frame);

    std::vector<Matrix34> frames; // world to camera, one per frame
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    std::vector<Vector3> lens; // z: the field of view in radians
};

// A Bitmap the render driver knows by `handle` once the scene is prepared.
class Texture : public Bitmap {
public:
    static constexpr uint32_t NoHandle = 0xFFFFFFFFu;
    uint32_t handle = NoHandle;
};

class TextureMap {
public:
    bool used() const { return amount > 0; } // false for NaN as well

    float amount = 0;
    Texture texture;
};

class Material {
public:
    static constexpr int MapCount = 13;
    // The slots that drawing reads.
    enum Slot : int { SlotTexture = 3, SlotColorKeyed = 8, SlotSphereMap = 11 };

    Color color;
    int32_t sphereMapping = 0;
    bool twoSided = false;
    bool wireframe = false;
    TextureMap maps[MapCount];

    // Binds what the material draws with (flat colour, texture or
    // environment texture) through the Screen's render driver and returns
    // the DrawMode word.
    uint32_t bind(Screen& screen);
};

class Scene : public SceneNode {
public:
    Scene() : SceneNode(KindScene) { }
    // Deletes every node attached below the Scene.
    ~Scene() override;

    // Registers every used texture map with the Screen's render driver and
    // keeps the Screen for drawing.
    void prepare(Screen& target);
    // The registration part of prepare, on any driver table.
    void registerTextures(RenderDriver& driver);

    // Draws the scene at `time` milliseconds: camera, then every mesh depth
    // first. Needs a prepared Scene (it draws through the prepared Screen).
    void draw(int time);
    // Makes the camera of the sibling list from `first` (searched depth
    // first, the last one found winning) the Scene's camera.
    void findCamera(SceneNode* first);
    // Draws the meshes of the sibling list from `first` and their children.
    void drawNodes(SceneNode* first, int time);

    // Replaces the materials with `count` new ones (no maps used).
    void setMaterialCount(uint32_t count);

    SceneNode* camera = nullptr;
    int32_t frameRate = 0;
    std::unique_ptr<Material[]> materials;
    int32_t materialCount = 0;
    Screen* screen = nullptr;
};

} // namespace Heron
