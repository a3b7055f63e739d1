// The mesh kernels of the faster forms: a mesh's faces, over its plain
// arrays, tested for facing in batches (two or four faces per vector) and
// handed straight to the installed clip chain with their records built from
// the vertices prepared once per mesh.
#include "raster/mesh_kernels.h"

#include "foundation/simd.h"
#include "raster/clip.h"
#include "raster/mesh_facing.h"
#include "raster/pipeline.h"
#include "raster/raster_form.h"
#include "raster/raster_kernels.h"
#include "raster/render_state.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace Heron {
namespace Raster {

// The faces of [start, end) (at most FaceBatch) that a material draws,
// into `out`; their count. A face is turned away unless facesEye holds for
// its normal under `normals` (ElementTransform::direction) at its first
// corner; those are left out unless `twoSided`.
// `f` is where it starts: the faces before it are in `out` already, `n` of
// them (facingFacesAvx2 hands the last faces of a batch on).
size_t facingFaces(const ElementTransform& normals, const Vector3* faceNormals, const MeshFace* faces,
                   const MeshVertex* prepared, uint32_t vertexCount, size_t start, size_t end, bool twoSided,
                   uint16_t* out, size_t f, size_t n)
{
    const size_t keepTurned = twoSided ? 1 : 0;
#if HERON_X86_SSE2
    // Two faces side by side in the lanes: each lane runs the sums of
    // direction and facesEye in their order, the normal rounded to float
    // between them. -sum >= 0 is sum <= 0 (either zero passes, a NaN fails).
    __m128d m[9];
    for (int k = 0; k < 9; ++k)
        m[k] = _mm_set1_pd(normals.m[k]);
    for (; f + 2 <= end; f += 2) {
        const Vector3& a = faceNormals[f];
        const Vector3& b = faceNormals[f + 1];
        const __m128d x = _mm_set_pd(b.x, a.x), y = _mm_set_pd(b.y, a.y), z = _mm_set_pd(b.z, a.z);
        auto row = [&](int r) {
            const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(m[3 * r], x), _mm_mul_pd(m[3 * r + 1], y)),
                                           _mm_mul_pd(m[3 * r + 2], z));
            return _mm_cvtps_pd(_mm_cvtpd_ps(sum));
        };
        const __m128d nx = row(0), ny = row(1), nz = row(2);
        const Vector3& p = prepared[std::min(faces[f].v[0], vertexCount)].eye;
        const Vector3& q = prepared[std::min(faces[f + 1].v[0], vertexCount)].eye;
        const __m128d dot =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, _mm_set_pd(q.x, p.x)), _mm_mul_pd(ny, _mm_set_pd(q.y, p.y))),
                       _mm_mul_pd(nz, _mm_set_pd(q.z, p.z)));
        // At most f - start entries so far: the two words fit in the batch.
        n = appendLanes(out, n, f - start, uint32_t(_mm_movemask_pd(_mm_cmple_pd(dot, _mm_setzero_pd()))), 2, twoSided);
    }
#endif
    for (; f < end; ++f) {
        Vector3 normal = faceNormals[f];
        normals.direction(normal);
        const size_t front = facesEye(normal, prepared[std::min(faces[f].v[0], vertexCount)].eye) ? 1 : 0;
        out[n] = uint16_t(uint16_t(f - start) | (front != 0 ? 0 : FaceTurned));
        n += front | keepTurned;
    }
    return n;
}

size_t facingFacesBaseline(const ElementTransform& normals, const Vector3* faceNormals, const MeshFace* faces,
                           const MeshVertex* prepared, uint32_t vertexCount, size_t start, size_t end, bool twoSided,
                           uint16_t* out)
{
    return facingFaces(normals, faceNormals, faces, prepared, vertexCount, start, end, twoSided, out, start, 0);
}

namespace {

// What the record pass of drawPrepared reads, taken once per mesh.
struct PreparedFaces {
    const MeshFace* faces;
    const Vector3* faceNormals;
    const MeshFace* texFaces;
    const MeshTexVertex* texVertices;
    const MeshCornerNormals* cornerNormals;
    const MeshVertex* prepared;
    const ElementTransform* normals;
    const ProjectedRoute* route;
    size_t texVertexCount;
    uint32_t vertexCount;
    uint32_t edges;
    float scaleU, scaleV;
    bool haveTexFaces;
    bool nearCut;
};

// The faces of a batch that facingFaces kept (`count` entries of `drawn`,
// for the batch from face `start`), each handed to the installed chain as
// `vertex` would hand it, in order, with the records of the material kind
// `kind`.
template <MeshRecords kind>
void drawPreparedFaces(const PreparedFaces& p, size_t start, const uint16_t* drawn, size_t count)
{
    RenderState& s = renderState;
    const MeshVertex* const prepared = p.prepared;
    const uint32_t vertexCount = p.vertexCount;
    const bool nearCut = p.nearCut;
    const uint32_t edges = p.edges;
    for (size_t i = 0; i < count; ++i) {
        const size_t f = start + (drawn[i] & ~FaceTurned);
        const bool front = (drawn[i] & FaceTurned) == 0;
        const MeshFace& face = p.faces[f];
        // A face turned away from a two-sided material is reversed.
        const int corner[3] = {0, front ? 1 : 2, front ? 2 : 1};
        const MeshVertex* m[3];
        for (int k = 0; k < 3; ++k)
            m[k] = &prepared[std::min(face.v[corner[k]], vertexCount)];
        const int before = int(m[0]->beforeNear) + int(m[1]->beforeNear) + int(m[2]->beforeNear);
        if (nearCut && before == 3)
            continue;
        const bool projected = !nearCut || before == 0;
        const uint32_t codes = m[0]->screenCode | m[1]->screenCode | m[2]->screenCode;
        const uint32_t common = m[0]->screenCode & m[1]->screenCode & m[2]->screenCode;
        if (projected && projectedDrawsNothing(edges, codes, common))
            continue;
        RasterVertex r[3];
        for (int k = 0; k < 3; ++k) {
            r[k].x = projected ? m[k]->screenX : m[k]->x;
            r[k].y = projected ? m[k]->screenY : m[k]->y;
            r[k].z = m[k]->z;
            r[k].w = m[k]->w;
        }
        if constexpr (kind == MeshRecords::Texture) {
            for (int k = 0; k < 3; ++k) {
                const uint32_t t = p.haveTexFaces ? p.texFaces[f].v[corner[k]] : 0xFFFFFFFFu;
                const bool known = t < p.texVertexCount;
                r[k].u = (known ? p.texVertices[t].u : 0.0f) * p.scaleU;
                r[k].v = (known ? p.texVertices[t].v : 0.0f) * p.scaleV;
            }
        } else if constexpr (kind == MeshRecords::SphereFlat) {
            Vector3 normal = p.faceNormals[f];
            p.normals->direction(normal);
            environmentCoordinatesAt(*m[0], *m[1], normal, r[0], r[1]);
            environmentCoordinatesAt(*m[2], normal, r[2]);
        } else if constexpr (kind == MeshRecords::SphereSmooth) {
            for (int k = 0; k < 3; ++k)
                environmentCoordinatesOf(prepared, *m[k], p.cornerNormals[f].n[corner[k]], *p.normals, r[k]);
        }
        RasterVertex* list[3] = {&r[0], &r[1], &r[2]};
        if (projected)
            projectedStage(*p.route, 3, list, codes, common);
        else if (s.polygonEntry != nullptr)
            s.polygonEntry(3, list);
    }
}

} // namespace

// The faster forms: every vertex transformed and projected once
// (prepareMeshVertices), the facing test on the prepared eye-space point,
// and each face handed to the installed chain as `vertex` would hand it:
// projected already when no corner is in front of the near plane (or the
// chain has no near stage), in clip space for the near stage to cut
// otherwise, and left out when every corner is in front of it (the near
// stage keeps nothing of such a face).
bool drawPreparedMesh(const RenderDriver& d, const MeshArrays& mesh, MeshRecords kind, bool twoSided)
{
    const MeshFill fill = meshFillReady(d);
    const MeshFill wanted = kind == MeshRecords::Solid ? MeshFill::Position
        : kind == MeshRecords::Texture                 ? MeshFill::TexCoords
                                                       : MeshFill::EnvCoords;
    const size_t faceCount = mesh.faceCount;
    // Every vertex index must name its own prepared entry, and one more
    // entry stands for the missing ones.
    const bool tablesFit = mesh.faceTableSize >= faceCount && mesh.faceNormalCount >= faceCount &&
        (kind != MeshRecords::SphereSmooth || mesh.cornerNormalCount >= faceCount) && mesh.vertexCount < 0xFFFFFFFFu;
    if (fill == MeshFill::None || fill != wanted || !tablesFit)
        return false;

    RenderState& s = renderState;
    const bool haveTexFaces = mesh.texFaceCount >= faceCount;
    const bool nearCut = s.polygonEntry == nearStage;
    const uint32_t vertexCount = uint32_t(mesh.vertexCount);
    const MeshVertex* prepared = prepareMeshVertices(mesh.vertices, vertexCount, fill);
    if (prepared == nullptr || (kind == MeshRecords::SphereSmooth && !forgetEnvironmentCoordinates(vertexCount)))
        return false;
    const ElementTransform normals(s.normalMatrix);
    const ProjectedRoute route = projectedRoute(s);
    // Taken once: the records' stores could otherwise alias them.
    PreparedFaces p;
    p.faces = mesh.faces;
    p.faceNormals = mesh.faceNormals;
    p.texFaces = mesh.texFaces;
    p.texVertices = mesh.texVertices;
    p.cornerNormals = mesh.cornerNormals;
    p.prepared = prepared;
    p.normals = &normals;
    p.route = &route;
    p.texVertexCount = mesh.texVertexCount;
    p.vertexCount = vertexCount;
    p.edges = route.edges;
    p.scaleU = s.texScaleU;
    p.scaleV = s.texScaleV;
    p.haveTexFaces = haveTexFaces;
    p.nearCut = nearCut;
    void (*const drawFaces)(const PreparedFaces&, size_t, const uint16_t*, size_t) = kind == MeshRecords::Texture
        ? drawPreparedFaces<MeshRecords::Texture>
        : kind == MeshRecords::SphereFlat   ? drawPreparedFaces<MeshRecords::SphereFlat>
        : kind == MeshRecords::SphereSmooth ? drawPreparedFaces<MeshRecords::SphereSmooth>
                                            : drawPreparedFaces<MeshRecords::Solid>;
    uint16_t drawn[FaceBatch];
    const auto facing = rasterKernels().facingFaces;
    for (size_t start = 0; start < faceCount; start += FaceBatch) {
        const size_t end = std::min(start + FaceBatch, faceCount);
        const size_t count =
            facing(normals, p.faceNormals, p.faces, prepared, vertexCount, start, end, twoSided, drawn);
        drawFaces(p, start, drawn, count);
    }
    s.pendingCount = 0;
    return true;
}

} // namespace Raster
} // namespace Heron
