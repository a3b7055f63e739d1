// The WebAssembly SIMD128 form of the mesh path's facing test: two faces per
// vector of doubles.
#include "raster/mesh_facing.h"
#include "raster/raster_kernels.h"

#include <algorithm>

namespace Heron {
namespace Raster {

#if HERON_WASM_SIMD128

// facingFaces with two faces side by side in the lanes: each lane runs the
// sums of ElementTransform::direction and facesEye in their order, the
// normal rounded to float between them. -sum >= 0 is sum <= 0 (either zero
// passes, a NaN fails). The last face of an odd batch goes to facingFaces.
size_t facingFacesSimd128(const ElementTransform& normals, const Vector3* faceNormals, const MeshFace* faces,
                          const MeshVertex* prepared, uint32_t vertexCount, size_t start, size_t end, bool twoSided,
                          uint16_t* out)
{
    size_t n = 0;
    size_t f = start;
    v128_t m[9];
    for (int k = 0; k < 9; ++k)
        m[k] = wasm_f64x2_splat(normals.m[k]);
    const v128_t zero = wasm_f64x2_splat(0.0);
    for (; f + 2 <= end; f += 2) {
        const Vector3& a = faceNormals[f];
        const Vector3& b = faceNormals[f + 1];
        const v128_t x = wasm_f64x2_make(a.x, b.x), y = wasm_f64x2_make(a.y, b.y), z = wasm_f64x2_make(a.z, b.z);
        auto row = [&](int r) {
            const v128_t sum =
                wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(m[3 * r], x), wasm_f64x2_mul(m[3 * r + 1], y)),
                               wasm_f64x2_mul(m[3 * r + 2], z));
            return wasm_f64x2_promote_low_f32x4(opaqueVector(wasm_f32x4_demote_f64x2_zero(sum)));
        };
        const v128_t nx = row(0), ny = row(1), nz = row(2);
        const Vector3& p = prepared[std::min(faces[f].v[0], vertexCount)].eye;
        const Vector3& q = prepared[std::min(faces[f + 1].v[0], vertexCount)].eye;
        const v128_t dot = wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(nx, wasm_f64x2_make(p.x, q.x)),
                                                         wasm_f64x2_mul(ny, wasm_f64x2_make(p.y, q.y))),
                                          wasm_f64x2_mul(nz, wasm_f64x2_make(p.z, q.z)));
        // At most f - start entries so far: the two words fit in the batch.
        n = appendLanes(out, n, f - start, wasm_i64x2_bitmask(wasm_f64x2_le(dot, zero)), 2, twoSided);
    }
    return facingFaces(normals, faceNormals, faces, prepared, vertexCount, start, end, twoSided, out, f, n);
}

#endif

} // namespace Raster
} // namespace Heron
