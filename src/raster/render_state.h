// The one process-wide render state that every render-driver operation acts
// on: the bound frame and its depth buffer, registered textures, the three
// matrices and their cached products, the viewport and frustum planes, the
// flat colours, the cap bits, the vertices of the open primitive and the
// raster path that `begin` installed.
#pragma once

#include "math/math3d.h"
#include "pixels/color_format.h"
#include "raster/grow_array.h"
#include "raster/render_driver.h"

#include <cstdint>
#include <memory>

namespace Heron {

class Bitmap;
class Screen;

// The bits that enable/disable set in `caps`, one per cap code.
enum CapBit : uint32_t {
    CapBitWireframe = 0x01,
    CapBitSolid = 0x02,
    CapBitTexture = 0x08,
    CapBitSphereMap = 0x10,
    CapBitDepth = 0x20,
    CapBitDepthPair = 0x40,
    CapBitColorKey = 0x80,
};

// Frustum planes in eye space, in the order the outcode bits use.
enum PlaneIndex : int { PlaneNear, PlaneFar, PlaneTop, PlaneBottom, PlaneLeft, PlaneRight, PlaneCount };

// The raster paths that `begin` can choose for a cap state.
enum class RasterPath : int {
    None, // nothing installed yet
    Wireframe,
    Solid,
    SolidDepth,
    Textured,
    TexturedDepth,
    SphereMapDepth,
};

// First stage of the polygon pipeline, and the 3D line of PrimLines.
using PolygonFunction = void (*)(int count, RasterVertex** vertices);
using LineFunction = void (*)(float x0, float y0, float z0, float x1, float y1, float z1);
// Builds in `out` the vertex where the edge from `outside` to `inside` meets
// z = c (clip space), y = c or x = c (screen space).
using IntersectFunction = void (*)(RasterVertex* out, RasterVertex* outside, RasterVertex* inside, float c);

struct RenderState {
    static constexpr uint32_t TextureCapacity = 1000;
    static constexpr int MatrixCount = 36; // stacks of 32, 2 and 2 entries
    static constexpr int PendingCapacity = 128;
    // Depth values are depthBase | (upper 16 bits of the fragment depth).
    // Lowering the base by one step makes every stored value larger than any
    // value written afterwards, which clears the buffer without touching it.
    static constexpr uint32_t DepthBaseStart = 0x7FFF0000;
    static constexpr uint32_t DepthStep = 0x10000;
    static constexpr uint32_t DepthFar = 0x7FFFFFFF;

    // Frame binding.
    Screen* screen = nullptr;
    Bitmap* frame = nullptr; // the Screen's back buffer
    uint8_t* framePixels = nullptr;
    uint32_t framePitch = 0;
    uint32_t frameBytesPerPixel = 0;

    // Depth buffer: one value per frame pixel, rows of frame width x 4 bytes.
    std::unique_ptr<uint32_t[]> depthBuffer;
    uint32_t depthWidth = 0, depthHeight = 0;
    uint32_t depthBase = DepthBaseStart;
    uint32_t clipMask = 0xFFFF; // low 8 bits: which clip stages run

    // Textures by id; kept, not owned.
    Bitmap* textures[TextureCapacity] = {};
    uint32_t lastTextureId = 0xFFFFFFFF; // the first id handed out is 0
    Bitmap* texture = nullptr;
    Bitmap* envTexture = nullptr;

    // Matrices. Nothing pushes or pops, so only the three tops are used.
    Matrix4 matrices[MatrixCount];
    int modelViewTop = 0;
    int projectionTop = 32;
    int spareTop = 34;
    int currentMode = 0;
    int currentMatrix = 0; // the entry that matrix operations act on

    // Derived values, refreshed lazily behind their flags.
    Matrix4 combined; // projection x model-view
    Matrix4 normalMatrix; // model-view with unit-length upper-left columns
    float sphereScale = 0;
    bool combinedValid = false;
    bool normalMatrixValid = false;
    bool sphereScaleValid = false;

    // Viewport: clip rectangle and 4:3 projection window, in pixels.
    float clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
    int projWidth = 0, projHeight = 0;
    int centerX = 0, centerY = 0;

    Plane planes[PlaneCount];

    // Colours, converted to packed pixels once when set.
    int flatR = 0, flatG = 0, flatB = 0;
    uint32_t flat32 = 0; // r<<16 | g<<8 | b
    uint32_t flat16 = 0; // RGB 5-6-5
    int secondaryR = 0, secondaryG = 0, secondaryB = 0;
    uint32_t secondary32 = 0;
    uint32_t secondary16 = 0;
    Color clearColorValue;

    uint32_t caps = 0;

    // Primitive assembly.
    int primitive = 0;
    RasterVertex* pending[PendingCapacity] = {};
    int pendingCount = 0;

    // Vertex arrays, transformed when loaded.
    GrowArray<float> positionCache {10, 10.0f};
    GrowArray<float> normalCache {10, 10.0f};
    int positionCount = 0;
    int normalCount = 0;

    int32_t auxValue = 0;

    // The raster path installed by the last `begin` whose caps matched one.
    RasterPath path = RasterPath::None;
    PolygonFunction polygonEntry = nullptr;
    LineFunction lineEntry = nullptr;
    // The polygon pipeline: each clip stage calls the next one through these;
    // the right-edge stage always calls polygonFill.
    PolygonFunction afterNear = nullptr;
    PolygonFunction afterProject = nullptr;
    PolygonFunction afterTop = nullptr;
    PolygonFunction afterBottom = nullptr;
    PolygonFunction afterLeft = nullptr;
    IntersectFunction intersectAtZ = nullptr;
    IntersectFunction intersectAtY = nullptr;
    IntersectFunction intersectAtX = nullptr;
    PolygonFunction polygonFill = nullptr;
    float texScaleU = 0, texScaleV = 0; // bound texture width - 1, height - 1
    float envScaleS = 0, envScaleT = 0; // environment texture width - 1, height - 1
    const uint8_t* texPixels = nullptr;
    const uint8_t* texPalette = nullptr;
    const uint8_t* envPixels = nullptr;
    const uint8_t* envPalette = nullptr;
    uint32_t uMask = 0, vMask = 0, vShift = 0; // power-of-two textures

    Matrix4& modelView() { return matrices[modelViewTop]; }
    Matrix4& projection() { return matrices[projectionTop]; }
    Matrix4& spare() { return matrices[spareTop]; }
    Matrix4& current() { return matrices[currentMatrix]; }
    void invalidateDerived() { combinedValid = normalMatrixValid = sphereScaleValid = false; }
};

extern RenderState renderState;

// Binds the state to a frame bitmap (the Screen's back buffer): allocates
// the depth buffer for its size, takes its pixel pointer, pitch and pixel
// size, resets the matrices and sets the full viewport. initRenderState is
// this with the Screen's back buffer; `screen` may be null for a bare bitmap.
void bindRenderTarget(Bitmap& frame, Screen* screen);

// Returns the state to its values at program start (no frame bound, no
// texture registered, nothing installed).
void resetRenderState();

// Recomputes `combined` and `normalMatrix` when their flags are clear.
void refreshDerivedMatrices();

// The facing test on eye-space values: the face with eye-space normal
// `normal` through eye-space point `point` is seen from the eye (the origin)
// or lies edge-on to it.
inline bool facesEye(const Vector3& normal, const Vector3& point)
{
    // The eye sits at the origin of eye space; a NaN product compares false.
    const double facing = -(double(normal.x) * point.x + double(normal.y) * point.y + double(normal.z) * point.z);
    return facing >= 0.0;
}

// Whether every slot of `driver` holds the rasterizer's own operation (as
// fillRenderDriver sets them): only then may a caller go past the table to
// the render state.
bool isStandardDriver(const RenderDriver& driver);

// The raster path for an exact cap state, RasterPath::None when no path
// draws that state.
RasterPath selectRasterPath(uint32_t caps);

} // namespace Heron
