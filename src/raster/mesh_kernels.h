// The mesh kernels: one mesh's faces drawn from its plain arrays through the
// clip chain `begin` installed, by the faster forms (the vertices transformed
// and projected once for all faces, the facing test in batches). The scene
// decides what to draw; this draws it.
#pragma once

#include "math/math3d.h"

#include <cstddef>
#include <cstdint>

namespace Heron {

struct RenderDriver;

namespace Raster {

// Three vertex indices (into the positions or the texture vertices).
struct MeshFace {
    uint32_t v[3];
};
struct MeshTexVertex {
    float u, v;
};
// One normal per corner of a face.
struct MeshCornerNormals {
    Vector3 n[3];
};

// The records a filled face needs besides its position.
enum class MeshRecords : int { Solid, Texture, SphereFlat, SphereSmooth };

// A mesh as plain arrays: `faceCount` faces are drawn; every other count is
// the length of its array, which may be shorter (a malformed mesh) and is
// then checked rather than read past.
struct MeshArrays {
    const Vector3* vertices = nullptr;
    size_t vertexCount = 0;
    const MeshFace* faces = nullptr;
    size_t faceTableSize = 0;
    size_t faceCount = 0;
    const Vector3* faceNormals = nullptr;
    size_t faceNormalCount = 0;
    const MeshFace* texFaces = nullptr;
    size_t texFaceCount = 0;
    const MeshTexVertex* texVertices = nullptr;
    size_t texVertexCount = 0;
    const MeshCornerNormals* cornerNormals = nullptr;
    size_t cornerNormalCount = 0;
};

// Draws the mesh's faces (turned-away ones reversed when `twoSided`, left
// out otherwise) with the model-view matrix, caps and material the driver
// holds, after `begin(PrimTriangles)`. False, with nothing drawn, when the
// installed path does not take prepared faces, the arrays do not fit, or
// the prepared vertices cannot grow: the caller then streams the faces
// through the driver's `vertex` slot.
bool drawPreparedMesh(const RenderDriver& driver, const MeshArrays& mesh, MeshRecords records, bool twoSided);

} // namespace Raster
} // namespace Heron
