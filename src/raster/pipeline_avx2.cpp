// The AVX2 form of the mesh path's vertex transforms: a whole row of each
// product per lane of four packed doubles.
#include "raster/pipeline.h"
#include "raster/raster_kernels.h"

#include <cmath>

#if HERON_X86_AVX2

namespace Heron {
namespace Raster {

namespace {

// The eye-space point and the clip position of the baseline's
// PackedVertexTransforms (pipeline.cpp) with a whole row per lane of four
// packed doubles: lane r of the eye-space point is row r of ElementTransform::point
// (lane 3 unused), lane r of a 4x4 product row r of transformToClipFast or
// MatrixElements::transform, each with its operations in the scalar order.
struct WideVertexTransforms {
    // By column: columns 0..2 of the point transform, then its translation,
    // and the four columns of each 4x4 product; lane r is row r.
    double eye[4][4], clip[4][4], view[4][4], projection[4][4];

    WideVertexTransforms(const ElementTransform& mv, const double (&clipRows)[4][4], const MatrixElements& viewElements,
                         const MatrixElements& projectionElements)
    {
        for (int k = 0; k < 4; ++k) {
            for (int r = 0; r < 3; ++r)
                eye[k][r] = k < 3 ? mv.m[3 * r + k] : mv.t[r];
            eye[k][3] = 0.0;
            for (int r = 0; r < 4; ++r) {
                clip[k][r] = clipRows[r][k];
                view[k][r] = viewElements.e[r][k];
                projection[k][r] = projectionElements.e[r][k];
            }
        }
    }
};

// A 4x4 product, rounded to float: sum = 0, then each column's product
// added in turn.
HERON_TARGET_AVX2_BEGIN

inline __m128 wideProduct(const __m256d* c, __m256d x, __m256d y, __m256d z, __m256d w)
{
    __m256d sum = _mm256_add_pd(_mm256_setzero_pd(), _mm256_mul_pd(c[0], x));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(c[1], y));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(c[2], z));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(c[3], w));
    return _mm256_cvtpd_ps(sum);
}

void prepareWide(const WideVertexTransforms& t, const Vector3* positions, size_t count, bool environment,
                 MeshVertex* vertices)
{
    __m256d eye[4], clip[4], view[4], projection[4];
    for (int k = 0; k < 4; ++k) {
        eye[k] = _mm256_loadu_pd(t.eye[k]);
        clip[k] = _mm256_loadu_pd(t.clip[k]);
        view[k] = _mm256_loadu_pd(t.view[k]);
        projection[k] = _mm256_loadu_pd(t.projection[k]);
    }
    const __m256d one = _mm256_set1_pd(1.0);
    for (size_t i = 0; i <= count; ++i) {
        const Vector3 p = i < count ? positions[i] : Vector3(); // the last one: a missing vertex
        MeshVertex& out = vertices[i];
        const __m256d x = _mm256_set1_pd(double(p.x)), y = _mm256_set1_pd(double(p.y)), z = _mm256_set1_pd(double(p.z));
        const __m128 e = _mm256_cvtpd_ps(_mm256_add_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(eye[0], x), _mm256_mul_pd(eye[1], y)), _mm256_mul_pd(eye[2], z)),
            eye[3]));
        out.eye.x = _mm_cvtss_f32(e);
        out.eye.y = _mm_cvtss_f32(_mm_shuffle_ps(e, e, 1));
        out.eye.z = _mm_cvtss_f32(_mm_shuffle_ps(e, e, 2));
        __m128 position;
        if (environment) {
            // As sphereMap: eye space (w = 1), then clip space by the projection.
            const __m128 v = wideProduct(view, x, y, z, one);
            const float vx = _mm_cvtss_f32(v), vy = _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1)),
                        vz = _mm_cvtss_f32(_mm_shuffle_ps(v, v, 2));
            // environmentCoordinates' direction to the vertex, which every
            // corner at the vertex shares.
            const double length = std::sqrt(double(vx) * vx + double(vy) * vy + double(vz) * vz);
            out.viewX = float(vx / length);
            out.viewY = float(vy / length);
            out.viewZ = float(vz / length);
            const __m256d wide = _mm256_cvtps_pd(v);
            position = wideProduct(projection, _mm256_permute4x64_pd(wide, 0x00), _mm256_permute4x64_pd(wide, 0x55),
                                   _mm256_permute4x64_pd(wide, 0xAA), _mm256_permute4x64_pd(wide, 0xFF));
        } else {
            position = wideProduct(clip, x, y, z, one);
        }
        out.x = _mm_cvtss_f32(position);
        out.y = _mm_cvtss_f32(_mm_shuffle_ps(position, position, 1));
        out.z = _mm_cvtss_f32(_mm_shuffle_ps(position, position, 2));
        out.w = _mm_cvtss_f32(_mm_shuffle_ps(position, position, 3));
    }
}

HERON_TARGET_AVX2_END

} // namespace

void transformMeshVerticesAvx2(RenderState& s, const Vector3* positions, size_t count, MeshFill fill, MeshVertex* out)
{
    const ElementTransform modelView(s.modelView());
    const MatrixElements modelViewElements(s.modelView()), projectionElements(s.projection());
    prepareWide(WideVertexTransforms(modelView, clipMatrixRows(), modelViewElements, projectionElements), positions,
                count, fill == MeshFill::EnvCoords, out);
}

} // namespace Raster
} // namespace Heron

#endif
