// The WebAssembly SIMD128 form of the mesh path's facing test: two faces per
// vector of doubles.
#include "raster/mesh_facing.h"
#include "raster/raster_kernels.h"

#include <algorithm>

namespace Heron {
namespace Raster {

#if HERON_WASM_SIMD128
static_assert(sizeof(Vector3) == 3 * sizeof(float), "normals lie in one run of floats");
static_assert(offsetof(MeshVertex, eye) + 4 * sizeof(float) <= sizeof(MeshVertex),
              "four floats load from a prepared vertex's eye-space point");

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
    // Two floats of a vector, as doubles.
    auto widen = [](v128_t pair) { return wasm_f64x2_promote_low_f32x4(opaqueVector(pair)); };
    for (; f + 2 <= end; f += 2) {
        // The two normals' six floats in two loads, sorted into x, y and z.
        const float* normal = &faceNormals[f].x;
        const v128_t first = wasm_v128_load(normal), last = wasm_v128_load64_zero(normal + 4);
        const v128_t x = widen(wasm_i32x4_shuffle(first, first, 0, 3, 0, 3));
        const v128_t y = widen(wasm_i32x4_shuffle(first, last, 1, 4, 1, 4));
        const v128_t z = widen(wasm_i32x4_shuffle(first, last, 2, 5, 2, 5));
        auto row = [&](int r) {
            const v128_t sum =
                wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(m[3 * r], x), wasm_f64x2_mul(m[3 * r + 1], y)),
                               wasm_f64x2_mul(m[3 * r + 2], z));
            return wasm_f64x2_promote_low_f32x4(opaqueVector(wasm_f32x4_demote_f64x2_zero(sum)));
        };
        const v128_t nx = row(0), ny = row(1), nz = row(2);
        // Each first corner's eye-space point as the first three floats of
        // one load (the fourth, the screen code, is left out).
        const v128_t p = wasm_v128_load(&prepared[std::min(faces[f].v[0], vertexCount)].eye.x);
        const v128_t q = wasm_v128_load(&prepared[std::min(faces[f + 1].v[0], vertexCount)].eye.x);
        const v128_t px = widen(wasm_i32x4_shuffle(p, q, 0, 4, 0, 4));
        const v128_t py = widen(wasm_i32x4_shuffle(p, q, 1, 5, 1, 5));
        const v128_t pz = widen(wasm_i32x4_shuffle(p, q, 2, 6, 2, 6));
        const v128_t dot =
            wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(nx, px), wasm_f64x2_mul(ny, py)), wasm_f64x2_mul(nz, pz));
        // At most f - start entries so far: the two words fit in the batch.
        n = appendLanes(out, n, f - start, wasm_i64x2_bitmask(wasm_f64x2_le(dot, zero)), 2, twoSided);
    }
    return facingFaces(normals, faceNormals, faces, prepared, vertexCount, start, end, twoSided, out, f, n);
}

#endif

} // namespace Raster
} // namespace Heron
