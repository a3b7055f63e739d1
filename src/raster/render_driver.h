// The render driver: a table of 30 plain function pointers through which the
// scene, the mesh drawing and the intro reach the software rasterizer. Every
// operation acts on the one process-wide render state, which the Screen binds
// to its back buffer (initRenderState, display/screen.h).
#pragma once

#include <cstdint>

namespace Heron {

class Bitmap;
class Color;
class Vector3;
class Matrix4;

enum MatrixMode : int { MatrixModelView = 0, MatrixProjection = 1, MatrixSpare = 2 };
enum Primitive : int { PrimLines = 4, PrimTriangles = 7, PrimQuads = 10 };
enum Cap : int {
    CapWireframe = 13,
    CapSolid = 14,
    CapTexture = 17,
    CapSphereMap = 18,
    CapDepth = 19,
    CapDepthPair = 20,
    CapColorKey = 21,
};
enum ClearFlag : uint32_t { ClearColorBuffer = 0x10000, ClearDepthBuffer = 0x20000 };
enum ClipMaskBit : uint32_t {
    ClipNear = 0x01, // 0x02 clips at the near plane as well
    ClipTop = 0x04,
    ClipBottom = 0x08,
    ClipLeft = 0x10,
    ClipRight = 0x20,
};

// The record streamed through `vertex`, rewritten in place by the driver
// (positions become clip then screen coordinates, u/v are scaled to texels,
// s/t written), so a record is rebuilt before it is submitted again. A new
// record draws all its edges; its other fields start undefined.
struct RasterVertex {
    float x, y; // object space on entry, then clip and screen space
    float nx, ny; // vertex normal, used by sphere mapping
    float u, v; // texture coordinates 0..1 on entry, texels after `vertex`
    float s, t; // environment-map coordinates in texels
    uint8_t edgeVisible = 1; // the edge to the next vertex is drawn in wireframe
    float z;
    float w;
    float nz;
};

// Slot order is fixed: 0 genTexture ... 29 disable.
struct RenderDriver {
    void (*genTexture)(uint32_t* id);
    void (*texImage)(uint32_t id, Bitmap* image);
    void (*bindTexture)(uint32_t id);
    void (*bindEnvTexture)(uint32_t id);
    void (*matrixMode)(int mode);
    void (*loadIdentity)();
    void (*loadMatrix)(const Matrix4* m);
    void (*multMatrix)(const Matrix4* m);
    void (*translate)(float x, float y, float z);
    void (*begin)(int primitive);
    void (*perspective)(float fovDegrees, float zNear, float zFar);
    void (*end)();
    void (*viewport)(float x, float y, float w, float h);
    void (*clear)(uint32_t flags);
    void (*setClearColor)(const Color* rgb);
    void (*setAuxValue)(int32_t value);
    void (*loadVertexArray)(int count, const float* xyz);
    void (*loadNormalArray)(int count, const float* xyz);
    bool (*facesViewer)(Vector3* normal, Vector3* point);
    void (*vertex)(RasterVertex* v);
    void (*arrayVertex)(RasterVertex* v, int index);
    void (*arrayVertexNormal)(RasterVertex* v, int index, int normalIndex);
    uint32_t (*pointOutcode)(Vector3* p);
    int32_t (*sphereOutcode)(float* sphere);
    void (*setClipMask)(uint32_t mask);
    void (*color)(const Color* rgb);
    void (*secondaryColor)(const Color* rgb);
    void (*resetVertices)();
    void (*enable)(int cap);
    void (*disable)(int cap);
};
static_assert(sizeof(RenderDriver) == 30 * sizeof(void (*)()), "30 slots, no padding");

// Fills every slot with the rasterizer's operations, in slot order. The
// operations act on the one process-wide render state, whichever table they
// are called through.
void fillRenderDriver(RenderDriver& driver);

} // namespace Heron
