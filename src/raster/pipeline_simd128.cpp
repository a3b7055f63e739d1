// The WebAssembly SIMD128 form of the mesh path's vertex transforms: two
// rows of each product per vector of two doubles.
#include "raster/pipeline.h"
#include "raster/raster_kernels.h"

#include <cmath>

#if HERON_WASM_SIMD128

namespace Heron {
namespace Raster {

namespace {

// The eye-space point and the clip position with two rows side by side in
// the lanes (rows 0 and 1, rows 2 and 3; the eye-space point's row 2 alone):
// each lane runs the scalar sums of ElementTransform::point,
// transformToClipFast and MatrixElements::transform, the same operations in
// the same order, each lane rounded as the scalar one.
struct PairedVertexTransforms {
    v128_t eye[4]; // columns 0..2 and the translation of rows 0 and 1
    double eyeZ[4]; // row 2
    v128_t clip01[4], clip23[4]; // columns 0..3 of rows 0 and 1, of rows 2 and 3
    // The sphere-mapped path's two steps to clip space, as clip01 and clip23.
    v128_t view01[4], view23[4], projection01[4], projection23[4];

    PairedVertexTransforms(const ElementTransform& mv, const double (&clip)[4][4], const MatrixElements& view,
                           const MatrixElements& projection)
    {
        for (int k = 0; k < 3; ++k) {
            eye[k] = wasm_f64x2_make(mv.m[k], mv.m[3 + k]);
            eyeZ[k] = mv.m[6 + k];
        }
        eye[3] = wasm_f64x2_make(mv.t[0], mv.t[1]);
        eyeZ[3] = mv.t[2];
        for (int k = 0; k < 4; ++k) {
            clip01[k] = wasm_f64x2_make(clip[0][k], clip[1][k]);
            clip23[k] = wasm_f64x2_make(clip[2][k], clip[3][k]);
            view01[k] = wasm_f64x2_make(view.e[0][k], view.e[1][k]);
            view23[k] = wasm_f64x2_make(view.e[2][k], view.e[3][k]);
            projection01[k] = wasm_f64x2_make(projection.e[0][k], projection.e[1][k]);
            projection23[k] = wasm_f64x2_make(projection.e[2][k], projection.e[3][k]);
        }
    }

    // Two rows of a 4x4 product: sum = 0, then each column's product added
    // in turn.
    static v128_t rows(const v128_t* c, v128_t x, v128_t y, v128_t z, v128_t w)
    {
        v128_t sum = wasm_f64x2_add(wasm_f64x2_splat(0.0), wasm_f64x2_mul(c[0], x));
        sum = wasm_f64x2_add(sum, wasm_f64x2_mul(c[1], y));
        sum = wasm_f64x2_add(sum, wasm_f64x2_mul(c[2], z));
        return wasm_f64x2_add(sum, wasm_f64x2_mul(c[3], w));
    }

    // The four rows rounded to float: x, y, z, w in one vector.
    static v128_t position(v128_t rows01, v128_t rows23)
    {
        return wasm_i32x4_shuffle(opaqueVector(wasm_f32x4_demote_f64x2_zero(rows01)),
                                  opaqueVector(wasm_f32x4_demote_f64x2_zero(rows23)), 0, 1, 4, 5);
    }

    template <bool Environment>
    void apply(const Vector3& p, MeshVertex& out) const
    {
        const double x = p.x, y = p.y, z = p.z;
        const v128_t X = wasm_f64x2_splat(x), Y = wasm_f64x2_splat(y), Z = wasm_f64x2_splat(z);
        const v128_t One = wasm_f64x2_splat(1.0);
        const v128_t e =
            wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(eye[0], X), wasm_f64x2_mul(eye[1], Y)),
                                          wasm_f64x2_mul(eye[2], Z)),
                           eye[3]);
        wasm_v128_store64_lane(&out.eye.x, opaqueVector(wasm_f32x4_demote_f64x2_zero(e)), 0);
        out.eye.z = float(eyeZ[0] * x + eyeZ[1] * y + eyeZ[2] * z + eyeZ[3]);
        if (!Environment) {
            wasm_v128_store(&out.x, position(rows(clip01, X, Y, Z, One), rows(clip23, X, Y, Z, One)));
            return;
        }
        // As sphereMap: eye space (w = 1), then clip space by the projection.
        const v128_t v = position(rows(view01, X, Y, Z, One), rows(view23, X, Y, Z, One));
        const float vx = wasm_f32x4_extract_lane(v, 0), vy = wasm_f32x4_extract_lane(v, 1);
        const float vz = wasm_f32x4_extract_lane(v, 2), vw = wasm_f32x4_extract_lane(v, 3);
        // environmentCoordinates' direction to the vertex, which every
        // corner at the vertex shares.
        const double length = std::sqrt(double(vx) * vx + double(vy) * vy + double(vz) * vz);
        out.viewX = float(vx / length);
        out.viewY = float(vy / length);
        out.viewZ = float(vz / length);
        const v128_t VX = wasm_f64x2_splat(double(vx)), VY = wasm_f64x2_splat(double(vy));
        const v128_t VZ = wasm_f64x2_splat(double(vz)), VW = wasm_f64x2_splat(double(vw));
        wasm_v128_store(&out.x, position(rows(projection01, VX, VY, VZ, VW), rows(projection23, VX, VY, VZ, VW)));
    }
};

static_assert(offsetof(MeshVertex, y) == offsetof(MeshVertex, x) + 4 &&
                  offsetof(MeshVertex, w) == offsetof(MeshVertex, x) + 12,
              "the clip position is one run of four floats");
static_assert(offsetof(Vector3, y) == 4, "an eye-space point's x and y lie side by side");

} // namespace

void transformMeshVerticesSimd128(RenderState& s, const Vector3* positions, size_t count, MeshFill fill,
                                  MeshVertex* out)
{
    const ElementTransform modelView(s.modelView());
    const MatrixElements modelViewElements(s.modelView()), projectionElements(s.projection());
    const PairedVertexTransforms t(modelView, clipMatrixRows(), modelViewElements, projectionElements);
    if (fill == MeshFill::EnvCoords)
        for (size_t i = 0; i <= count; ++i)
            t.apply<true>(i < count ? positions[i] : Vector3(), out[i]); // the last one: a missing vertex
    else
        for (size_t i = 0; i <= count; ++i)
            t.apply<false>(i < count ? positions[i] : Vector3(), out[i]);
}

} // namespace Raster
} // namespace Heron

#endif
