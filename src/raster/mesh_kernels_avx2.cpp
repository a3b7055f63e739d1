// The AVX2 form of the mesh path's facing test: four faces per vector.
#include "raster/mesh_facing.h"
#include "raster/raster_kernels.h"

#include <algorithm>

namespace Heron {
namespace Raster {

#if HERON_X86_AVX2
static_assert(sizeof(Vector3) == 3 * sizeof(float), "normals lie in one run of floats");
static_assert(offsetof(MeshVertex, eye) + 4 * sizeof(float) <= sizeof(MeshVertex),
              "four floats load from a prepared vertex's eye-space point");

// facingFaces with four faces side by side in the lanes of packed doubles
// (the same operations in each lane as in the two-lane loop), for the AVX2
// form; the last faces of the batch go to facingFaces.
HERON_TARGET_AVX2_BEGIN

size_t facingFacesAvx2(const ElementTransform& normals, const Vector3* faceNormals, const MeshFace* faces,
                       const MeshVertex* prepared, uint32_t vertexCount, size_t start, size_t end, bool twoSided,
                       uint16_t* out)
{
    size_t n = 0;
    size_t f = start;
    __m256d m[9];
    for (int k = 0; k < 9; ++k)
        m[k] = _mm256_set1_pd(normals.m[k]);
    for (; f + 4 <= end; f += 4) {
        // The four normals' twelve floats in three loads, sorted into x, y
        // and z by blends and shuffles.
        const float* normal = &faceNormals[f].x;
        const __m128 a = _mm_loadu_ps(normal), b = _mm_loadu_ps(normal + 4), c = _mm_loadu_ps(normal + 8);
        const __m128 xsMixed = _mm_blend_ps(_mm_blend_ps(a, b, 0x4), c, 0x2);
        const __m128 ysMixed = _mm_blend_ps(_mm_blend_ps(a, b, 0x9), c, 0x4);
        const __m128 zsMixed = _mm_blend_ps(_mm_blend_ps(a, b, 0x2), c, 0x9);
        const __m256d x = _mm256_cvtps_pd(_mm_shuffle_ps(xsMixed, xsMixed, _MM_SHUFFLE(1, 2, 3, 0)));
        const __m256d y = _mm256_cvtps_pd(_mm_shuffle_ps(ysMixed, ysMixed, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m256d z = _mm256_cvtps_pd(_mm_shuffle_ps(zsMixed, zsMixed, _MM_SHUFFLE(3, 0, 1, 2)));
        __m256d eyeNormal[3];
        for (int r = 0; r < 3; ++r) {
            const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m[3 * r], x), _mm256_mul_pd(m[3 * r + 1], y)),
                                              _mm256_mul_pd(m[3 * r + 2], z));
            eyeNormal[r] = _mm256_cvtps_pd(_mm256_cvtpd_ps(sum));
        }
        // Each first corner's eye-space point as the first three floats of
        // one load (the fourth, the screen code, is left out), transposed.
        __m128 e[4];
        for (int j = 0; j < 4; ++j)
            e[j] = _mm_loadu_ps(&prepared[std::min(faces[f + size_t(j)].v[0], vertexCount)].eye.x);
        const __m128 e01Low = _mm_unpacklo_ps(e[0], e[1]), e23Low = _mm_unpacklo_ps(e[2], e[3]);
        const __m128 e01High = _mm_unpackhi_ps(e[0], e[1]), e23High = _mm_unpackhi_ps(e[2], e[3]);
        const __m256d px = _mm256_cvtps_pd(_mm_movelh_ps(e01Low, e23Low));
        const __m256d py = _mm256_cvtps_pd(_mm_movehl_ps(e23Low, e01Low));
        const __m256d pz = _mm256_cvtps_pd(_mm_movelh_ps(e01High, e23High));
        const __m256d dot =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(eyeNormal[0], px), _mm256_mul_pd(eyeNormal[1], py)),
                          _mm256_mul_pd(eyeNormal[2], pz));
        // At most f - start entries so far: the four words fit in the batch.
        n = appendLanes(out, n, f - start,
                        uint32_t(_mm256_movemask_pd(_mm256_cmp_pd(dot, _mm256_setzero_pd(), _CMP_LE_OQ))), 4, twoSided);
    }
    return facingFaces(normals, faceNormals, faces, prepared, vertexCount, start, end, twoSided, out, f, n);
}

HERON_TARGET_AVX2_END
#endif

} // namespace Raster
} // namespace Heron
