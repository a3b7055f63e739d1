// Every form's entry points into the rasterizer's kernels, for the table
// raster_form.cpp fills (used inside the raster folder only). The plain
// ones are the reference; the Sse2 ones take the exact short cuts; the
// Avx2 ones exist in x86 builds (HERON_X86_AVX2) and run only where the
// processor has AVX2.
#pragma once

#include "foundation/simd.h"
#include "raster/raster_form.h"

namespace Heron {
namespace Raster {

// --- The solid walkers: polygon_walk.cpp (plain, one span call a row) and
// solid_walk.h (the edges walked a segment at a time, the short
// depth-tested runs of 32-bit frames drawn in the walker: solid_walk.cpp,
// solid_walk_avx2.cpp).
FillFunction plainSolidWalker(bool depth, bool frame16);
FillFunction sse2SolidWalker(bool depth, bool frame16);

// --- The textured walkers: polygon_walk.cpp (plain), the batched walker
// (polygon_walk_batched.cpp: rows set up in batches, two per vector; the
// direct ones draw the short runs on 32-bit frames themselves).
FillFunction plainTexturedWalker(TexturedWalker walker);
FillFunction noDirectTexturedWalker(bool indexed, bool size256, bool colorKey, bool depth);
FillFunction noDirectSphereMapWalker(bool indexed);
// Puts the SSE2 form's three textured walkers into a table.
void putSse2TexturedWalkers(RasterKernels& kernels);

// --- The spans the walkers call for long runs (span_fill.cpp).
SpanSlot plainWideSpan(const FillSpan& member);

// --- Vertices (pipeline.cpp, clip.cpp, mesh_kernels.cpp).
void transformMeshVerticesBaseline(RenderState& s, const Vector3* positions, size_t count, MeshFill fill,
                                   MeshVertex* out);
// The clip matrix's elements as `begin` took them (row, column), which the
// mesh path's transforms multiply by.
const double (&clipMatrixRows())[4][4];
size_t projectNoVertexGroups(const RenderState& s, MeshVertex* vertices, size_t count);
size_t facingFacesBaseline(const ElementTransform& normals, const Vector3* faceNormals, const MeshFace* faces,
                           const MeshVertex* prepared, uint32_t vertexCount, size_t start, size_t end, bool twoSided,
                           uint16_t* out);

#if HERON_X86_AVX2
// --- AVX2: four rows per vector in the batched set-up, the direct texels
// eight pixels a step, the solid depth runs eight a step, two vertices
// projected and four faces tested per vector.
FillFunction avx2SolidWalker(bool depth, bool frame16);
void putAvx2TexturedWalkers(RasterKernels& kernels);
SpanSlot avx2WideSpan(const FillSpan& member);
void transformMeshVerticesAvx2(RenderState& s, const Vector3* positions, size_t count, MeshFill fill, MeshVertex* out);
size_t projectVertexPairsAvx2(const RenderState& s, MeshVertex* vertices, size_t count);
size_t facingFacesAvx2(const ElementTransform& normals, const Vector3* faceNormals, const MeshFace* faces,
                       const MeshVertex* prepared, uint32_t vertexCount, size_t start, size_t end, bool twoSided,
                       uint16_t* out);
#endif

#if HERON_WASM_SIMD128
// --- WebAssembly SIMD128: two rows per vector of doubles in the batched
// set-up, the textured runs and the depth-tested solid runs on 32-bit
// frames four pixels per step (in the walkers and the wide spans), two rows
// per vector in the mesh vertex transforms, x and y of a vertex in one vector
// in its projection, and two faces per vector in the facing test; the table
// starts from the Sse2 form's short cuts.
void putSimd128TexturedWalkers(RasterKernels& kernels);
SpanSlot simd128WideSpan(const FillSpan& member);
FillFunction simd128SolidWalker(bool depth, bool frame16);
void transformMeshVerticesSimd128(RenderState& s, const Vector3* positions, size_t count, MeshFill fill,
                                  MeshVertex* out);
size_t projectVerticesSimd128(const RenderState& s, MeshVertex* vertices, size_t count);
size_t facingFacesSimd128(const ElementTransform& normals, const Vector3* faceNormals, const MeshFace* faces,
                          const MeshVertex* prepared, uint32_t vertexCount, size_t start, size_t end, bool twoSided,
                          uint16_t* out);
#endif

} // namespace Raster
} // namespace Heron
