// The rasterizer's processor forms and the one table of its kernels. Plain
// is the reference (the straightforward stage chain, set-up and per-pixel
// span loops); Sse2, the x86 baseline, adds the exact short cuts (polygons
// wholly inside the viewport skip the edge stages, the projection and the
// clip matrix taken once, textured rows set up in batches two per vector,
// the solid walker drawing short runs itself, the mesh arrays and line
// tables made ahead); Avx2 adds the vector spans, four rows per vector in
// the set-up and the wide vertex and facing kernels, chosen only when the
// processor reports AVX2. The WebAssembly form, Simd128, takes the Sse2
// short cuts in their portable code and adds its own kernels: two rows per
// vector of doubles in the textured set-up, and the textured and the
// depth-tested solid runs of 32-bit frames four pixels per step. Builds for
// other processors have the plain form only.
//
// Every form draws the same pixels and depth values. The table is filled at
// the first use: the plain form when HERON_PLAIN_RASTER=1 is in the
// environment, else the form HERON_RASTER_FORM names (plain, sse2, avx2,
// simd128), else the widest the build and the processor have; a request for
// a form either lacks falls back to the widest one below it. A change takes effect
// at the next `begin` (or installFillPath).
#pragma once

#include "foundation/cpu_features.h"
#include "math/math3d.h"
#include "raster/raster_setup.h"

#include <cstddef>
#include <cstdint>

namespace Heron {

struct RenderState;

namespace Raster {

struct ElementTransform;
struct MeshFace;
struct MeshVertex;
struct RunMember;
struct FillSpan;
enum class MeshFill : int;

// The edge walkers of the textured paths.
enum TexturedWalker : int { TexturedNoDepth = 0, TexturedWithDepth = 1, SphereMapWithDepth = 2 };

struct RasterKernels {
    CpuForm form;
    // The exact short cuts above (all but the plain form take them).
    bool shortCuts;

    // The triangleFill of the solid paths.
    FillFunction (*solidWalker)(bool depth, bool frame16);
    // The triangleFill of the textured paths.
    FillFunction (*texturedWalker)(TexturedWalker walker);
    // The textured walkers that draw the short runs on a 32-bit frame
    // themselves (direct 32-bit texels or indices into a 32-bit palette);
    // null where the form has none.
    FillFunction (*directTexturedWalker)(bool indexed, bool size256, bool colorKey, bool depth);
    FillFunction (*directSphereMapWalker)(bool indexed);
    // The span function the walkers call for long runs.
    SpanSlot (*wideSpan)(const FillSpan& member);
    // The antialiased runs of the lines.
    RunFunction (*lineRun)(const RunMember& member);

    // Mesh vertices: object space to eye and clip space (with the view
    // direction for environment coordinates), count + 1 of them (the last
    // one a missing vertex at the origin) into `out`.
    void (*transformMeshVertices)(RenderState& s, const Vector3* positions, size_t count, MeshFill fill,
                                  MeshVertex* out);
    // Projects the first vertices (a whole number of the form's groups) and
    // returns how many it did; the caller projects the rest.
    size_t (*projectVertexGroups)(const RenderState& s, MeshVertex* vertices, size_t count);
    // The faces start .. end - 1 that face the eye (or all, reversed where
    // turned away, when twoSided), into out; returns how many.
    size_t (*facingFaces)(const ElementTransform& normals, const Vector3* faceNormals, const MeshFace* faces,
                          const MeshVertex* prepared, uint32_t vertexCount, size_t start, size_t end, bool twoSided,
                          uint16_t* out);
};

// The running form's table.
const RasterKernels& rasterKernels();
// The table of a form (fitted as above), for the tests' comparisons.
const RasterKernels& rasterKernelsOf(CpuForm form);

// The forms this build has kernels for (Plain, Sse2 and Avx2 on x86, Plain
// and Simd128 on WebAssembly with SIMD128).
CpuForms builtRasterForms();
CpuForm widestRasterForm();
// Refills the running table for `form`, fitted as above.
void setRasterForm(CpuForm form);
CpuForm rasterForm();

} // namespace Raster
} // namespace Heron
