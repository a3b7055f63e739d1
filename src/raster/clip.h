// The polygon pipeline between `vertex` and a path's polygon filler: the
// near-plane clip in clip space, the projection to the screen, and the clips
// against the four viewport edges, each stage calling the next one through
// the render state's slots. Clipping works on a fixed pool of vertex records
// and two fixed pointer lists, so it never allocates.
#pragma once

#include "raster/render_driver.h"
#include "raster/render_state.h"

namespace Heron {
namespace Raster {

// Vertices created by clipping one polygon, and the longest vertex list a
// stage may pass on.
constexpr int ClipPoolSize = 50;
constexpr int ClipListSize = 50;

// What the intersections carry besides the position, and what the
// projection checks before a polygon goes on.
enum class ClipAttributes : int {
    Position, // solid and wireframe paths
    TexCoords, // u, v
    EnvCoords, // s, t
};

// Stages. Each takes the polygon's vertex list and calls the next stage (or
// the filler) with its output, unless the output is empty.
void nearStage(int count, RasterVertex** v); // clip at clip-space z = 1, then project
void projectStage(int count, RasterVertex** v); // project only
void topStage(int count, RasterVertex** v); // keep y >= clipTop
void bottomStage(int count, RasterVertex** v); // keep y <= clipBottom
void leftStage(int count, RasterVertex** v); // keep x >= clipLeft
void rightStage(int count, RasterVertex** v); // keep x <= clipRight, then polygonFill

// Intersections: `out` becomes the point where the edge from `outside` to
// `inside` meets z = c (linear in clip space) or y = c, x = c (screen space,
// depth and attributes interpolated perspective-correctly).
void intersectPositionAtZ(RasterVertex* out, RasterVertex* outside, RasterVertex* inside, float c);
void intersectPositionAtY(RasterVertex* out, RasterVertex* outside, RasterVertex* inside, float c);
void intersectPositionAtX(RasterVertex* out, RasterVertex* outside, RasterVertex* inside, float c);
void intersectTexturedAtZ(RasterVertex* out, RasterVertex* outside, RasterVertex* inside, float c);
void intersectTexturedAtY(RasterVertex* out, RasterVertex* outside, RasterVertex* inside, float c);
void intersectTexturedAtX(RasterVertex* out, RasterVertex* outside, RasterVertex* inside, float c);
void intersectEnvAtZ(RasterVertex* out, RasterVertex* outside, RasterVertex* inside, float c);
void intersectEnvAtY(RasterVertex* out, RasterVertex* outside, RasterVertex* inside, float c);
void intersectEnvAtX(RasterVertex* out, RasterVertex* outside, RasterVertex* inside, float c);

// Clip space to the screen: x/z and y/z scaled by half the projection
// window and moved to its centre (y downwards). z keeps its clip value.
// Polygon vertices and line ends are projected alike.
void projectPoint(const RenderState& s, float& x, float& y, float z);
inline void projectVertex(const RenderState& s, RasterVertex& v) { projectPoint(s, v.x, v.y, v.z); }

// The faster forms' projection: the same values as projectPoint, the two
// quotients from one packed divide.
void projectPointFast(const RenderState& s, float& x, float& y, float z);

// For callers that project shared vertices once (the mesh path of the
// faster forms). projectedEntryReady: the installed polygonEntry is the
// near stage or the projection stage of a chain built in a faster form.
// projectedStage then takes a list whose vertices were projected by
// projectPointFast from their clip positions, none of them in front of the
// near plane when the chain has the near stage, and does with it what
// polygonEntry does with the clip-space list: the same checks, the same
// short cut and the same next stage.
// A vertex shared by several polygons (of a mesh), transformed to clip
// space once and then projected once by projectMeshVertices.
struct MeshVertex {
    float x, y, z, w; // clip space
    float screenX, screenY; // x and y projected (projectPointFast)
    float viewX, viewY, viewZ; // eye-space position over its length, for environment coordinates
    Vector3 eye; // eye space by the model-view's point transform, for the facing test
    uint32_t screenCode; // see below
    bool beforeNear; // z < 1: in front of the near plane
};

// Sets screenX, screenY, screenCode and beforeNear from the clip position.
// The screen code is PositionRefused when the projected position may not go
// on, and the edge bits (ClipTop, ClipBottom, ClipLeft, ClipRight) of the
// frame edges it lies outside of. projectedStage's `codes` is the bitwise or
// of the list's codes, `common` their bitwise and.
constexpr uint32_t PositionRefused = 0x100;
void projectMeshVertices(const RenderState& s, MeshVertex* v, size_t count);
bool projectedEntryReady(const RenderState& s);
// What projectedStage needs of the installed chain, taken once while the
// chain stays installed: the stage after the projection (null: nothing goes
// on), the filler for lists inside every edge and the frame edges whose
// stages the chain has and projectedStage may go past (none: every list goes
// to `next`), and the attributes the projection checks.
struct ProjectedRoute {
    PolygonFunction next = nullptr;
    PolygonFunction inside = nullptr;
    uint32_t edges = 0;
    ClipAttributes attributes = ClipAttributes::Position;
};
ProjectedRoute projectedRoute(const RenderState& s);
// Whether projectedStage draws nothing of a list with these codes, known
// before the list is built: a refused position, or every vertex outside the
// edge of the first stage that has a vertex outside (the stages before it
// hand the list on uncut, and that one keeps nothing).
inline bool projectedDrawsNothing(uint32_t edges, uint32_t codes, uint32_t common)
{
    const uint32_t outside = codes & edges;
    return (codes & PositionRefused) != 0 || (common & outside & (0u - outside)) != 0;
}
void projectedStage(const ProjectedRoute& route, int count, RasterVertex** v, uint32_t codes, uint32_t common);

// Installs the intersections for `attributes` and builds the stage chain
// that ends in `fill`, with the screen-edge stages that the low bits of
// `clipMask` enable, in the order near (or projection only), top, bottom,
// left, right. Where an edge stage is left out, a projected polygon that
// reaches past that edge of the frame is filled only inside the frame.
void buildPolygonChain(RenderState& s, PolygonFunction fill, ClipAttributes attributes);

// The wireframe chain: near clip and projection, then `outline`, which clips
// each edge itself; clipMask is not consulted.
void buildOutlineChain(RenderState& s, PolygonFunction outline);

} // namespace Raster
} // namespace Heron
