// Primitive assembly: raster-path choice in `begin`, per-vertex transform in
// `vertex`, and the array forms that take positions transformed in advance.
#include "raster/pipeline.h"

#include "raster/clip.h"
#include "raster/lines.h"
#include "raster/polygon_fill.h"

#include "foundation/exception.h"
#include "foundation/simd.h"
#include "pixels/bitmap.h"
#include "raster/grow_array.h"
#include "raster/raster_form.h"
#include "raster/raster_kernels.h"

#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace Heron {
namespace Raster {

namespace {

// The polygon filler of a filled path with its span function for the bound
// texture and the frame; one that draws nothing when the texture cannot be
// read safely.
PolygonFunction fillerOf(RasterPath path)
{
    const FillFunction fill = installFillPath(path);
    return fill != nullptr ? fill : skipPolygon;
}

// A path that reads a texture needs its pixels and, for indexed formats (and
// Grey8, which reads through a palette as well), its palette.
void requireTexels(const Bitmap& texture)
{
    const bool missing =
        texture.pixels == nullptr || (isIndexedFormat(texture.format.code) && texture.palette == nullptr);
    if (missing)
        throw Exception(Exception::Category::None, Exception::Code::None, texture.name);
}

const Bitmap& boundTexture(const Bitmap* texture)
{
    // Binding an id before any texture was registered binds an empty entry.
    if (texture == nullptr)
        throw Exception(Exception::Category::None, Exception::Code::None, "RenderDriver::begin(): no texture bound");
    return *texture;
}

void takeTextureParameters(RenderState& s)
{
    const Bitmap& texture = boundTexture(s.texture);
    s.texScaleU = float(texture.width) - 1.0f;
    s.texScaleV = float(texture.height) - 1.0f;
    if (texture.width != 256 || texture.height != 256) {
        const TexelMasks masks = texelMasks(texture.log2Width, texture.log2Height);
        s.uMask = masks.uMask;
        s.vMask = masks.vMask;
        s.vShift = masks.vShift;
    }
    requireTexels(texture);
    s.texPixels = texture.pixels;
    s.texPalette = isIndexedFormat(texture.format.code) ? texture.palette : nullptr;
}

void takeEnvironmentParameters(RenderState& s)
{
    const Bitmap& texture = boundTexture(s.envTexture);
    s.envScaleS = float(texture.width) - 1.0f;
    s.envScaleT = float(texture.height) - 1.0f;
    requireTexels(texture);
    s.envPixels = texture.pixels;
    s.envPalette = isIndexedFormat(texture.format.code) ? texture.palette : nullptr;
}

// Object space to clip space by the combined matrix, w = 1 on entry.
void transformToClip(const RenderState& s, RasterVertex& v)
{
    v.w = 1.0f;
    s.combined.transformHomogeneous(v.x, v.y, v.z, v.w);
}

// The faster forms take the combined matrix's elements once per `begin`
// (the only place that refreshes it) and transform with the same sums in
// the same order as Matrix4::transformHomogeneous: s = 0, then s += m(r, k)
// x in[k] for k = 0 .. 3, in double precision.
// A polygon uses them only while the combined matrix is still the one they
// were taken from.
struct ClipMatrix {
    bool active = false; // set by begin in the faster forms
    Matrix4 source;
    double m[4][4] = {};
};
ClipMatrix clipMatrix;

static_assert(sizeof(Matrix4) == 16 * sizeof(float), "a matrix is its sixteen elements");

// Whether a and b hold the same bytes, as memcmp tells, in word compares the
// compiler keeps inline (the WebAssembly build's memcmp is a call that
// compares byte by byte).
template <class T>
bool sameBits(const T& a, const T& b)
{
    static_assert(sizeof(T) % sizeof(uint32_t) == 0, "whole words");
    constexpr size_t words = sizeof(T) / sizeof(uint32_t);
    uint32_t x[words], y[words];
    std::memcpy(x, &a, sizeof(T));
    std::memcpy(y, &b, sizeof(T));
    uint32_t differ = 0;
    for (size_t i = 0; i < words; ++i)
        differ |= x[i] ^ y[i];
    return differ == 0;
}

void takeClipMatrix(const RenderState& s)
{
    clipMatrix.active = rasterKernels().shortCuts;
    clipMatrix.source = s.combined;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            clipMatrix.m[r][k] = double(s.combined.at(r, k));
}

inline void transformToClipFast(RasterVertex& v)
{
    const double in[4] = {double(v.x), double(v.y), double(v.z), 1.0};
    double out[4];
    for (int r = 0; r < 4; ++r) {
        double sum = 0;
        sum += clipMatrix.m[r][0] * in[0];
        sum += clipMatrix.m[r][1] * in[1];
        sum += clipMatrix.m[r][2] * in[2];
        sum += clipMatrix.m[r][3] * in[3];
        out[r] = sum;
    }
    v.x = float(out[0]);
    v.y = float(out[1]);
    v.z = float(out[2]);
    v.w = float(out[3]);
}

// Environment coordinates of v (eye space) from the reflection of the eye
// ray about the eye-space normal n.
void environmentCoordinates(const RenderState& s, const Vector3& n, RasterVertex& v)
{
    const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    const Vector3 d(float(v.x / length), float(v.y / length), float(v.z / length));
    const float k = float(2.0 * (double(n.x) * d.x + double(n.y) * d.y + double(n.z) * d.z));
    const Vector3 r(float(d.x - double(k) * n.x), float(d.y - double(k) * n.y), float(d.z - double(k) * n.z));
    const double rz = double(r.z) + 1.0;
    const float m = float(2.0 * std::sqrt(double(r.x) * r.x + double(r.y) * r.y + rz * rz));

    v.s = float((r.x / double(m) + 0.5) * s.envScaleS);
    v.t = float((-(r.y / double(m)) + 0.5) * s.envScaleT);
}

// Environment coordinates, then eye space to clip space.
void sphereMap(RenderState& s, RasterVertex& v)
{
    v.w = 1.0f;
    s.modelView().transformHomogeneous(v.x, v.y, v.z, v.w);

    Vector3 n(v.nx, v.ny, v.nz);
    s.normalMatrix.transformDirection(n);
    environmentCoordinates(s, n, v);

    s.projection().transformHomogeneous(v.x, v.y, v.z, v.w);
}

// Vertices past the pending list's capacity are dropped, never stored.
void appendPending(RenderState& s, RasterVertex* v)
{
    if (s.pendingCount < RenderState::PendingCapacity)
        s.pending[s.pendingCount++] = v;
}

// Three consecutive floats of a vertex cache; indices outside it read zero.
float cacheValue(const GrowArray<float>& cache, int index, int component)
{
    if (index < 0)
        return 0.0f;
    return cache.get(size_t(index) * 3 + size_t(component));
}

void completeLine(RenderState& s)
{
    for (int i = 0; i < 2; ++i)
        transformToClip(s, *s.pending[i]);
    if (s.lineEntry != nullptr) {
        const RasterVertex& a = *s.pending[0];
        const RasterVertex& b = *s.pending[1];
        s.lineEntry(a.x, a.y, a.z, b.x, b.y, b.z);
    }
    s.pendingCount = 0;
}

bool clipMatrixCurrent(const RenderState& s) { return clipMatrix.active && sameBits(clipMatrix.source, s.combined); }

void completePolygon(RenderState& s, int count)
{
    const bool fast = clipMatrixCurrent(s);
    if (s.caps & (CapBitWireframe | CapBitSolid)) {
        if (fast) {
            for (int i = 0; i < count; ++i)
                transformToClipFast(*s.pending[i]);
        } else {
            for (int i = 0; i < count; ++i)
                transformToClip(s, *s.pending[i]);
        }
    } else if (s.caps & CapBitTexture) {
        for (int i = 0; i < count; ++i) {
            RasterVertex& v = *s.pending[i];
            if (fast)
                transformToClipFast(v);
            else
                transformToClip(s, v);
            v.u = v.u * s.texScaleU;
            v.v = v.v * s.texScaleV;
        }
    } else if (s.caps & CapBitSphereMap) {
        for (int i = 0; i < count; ++i)
            sphereMap(s, *s.pending[i]);
    } else {
        return; // no fill cap: nothing drawn, the vertices stay pending
    }
    if (s.polygonEntry != nullptr)
        s.polygonEntry(count, s.pending);
    s.pendingCount = 0;
}

void completeArrayTriangle(RenderState& s)
{
    if (s.pendingCount != 3)
        return;
    if (s.polygonEntry != nullptr)
        s.polygonEntry(3, s.pending);
    s.pendingCount = 0;
}

} // namespace

// ---- The faster forms' mesh path --------------------------------------------

namespace {

// The prepared vertices of the mesh being drawn; the array only grows, so a
// scene's frames after the first allocate nothing.
std::vector<MeshVertex> meshVertices;

} // namespace

MeshFill meshFillReady(const RenderDriver& driver)
{
    const RenderState& s = renderState;
    if (!clipMatrixCurrent(s) || !isStandardDriver(driver) || selectRasterPath(s.caps) != s.path ||
        !projectedEntryReady(s))
        return MeshFill::None;
    // The vertex treatment completePolygon picks for these caps.
    const MeshFill fill = (s.caps & (CapBitWireframe | CapBitSolid)) ? MeshFill::Position
        : (s.caps & CapBitTexture)                                   ? MeshFill::TexCoords
        : (s.caps & CapBitSphereMap)                                 ? MeshFill::EnvCoords
                                                                     : MeshFill::None;
    const bool filledPath = s.path == RasterPath::Solid || s.path == RasterPath::SolidDepth ||
        s.path == RasterPath::Textured || s.path == RasterPath::TexturedDepth || s.path == RasterPath::SphereMapDepth;
    return filledPath ? fill : MeshFill::None;
}

namespace {

#if HERON_X86_SSE2
// The eye-space point and the clip position of prepareMeshVertices with
// two rows side by side in the lanes of packed doubles: each lane runs the
// scalar sums of ElementTransform::point, transformToClipFast and
// MatrixElements::transform (the same operations in the same order, each
// lane rounded as the scalar one).
struct PackedVertexTransforms {
    __m128d eye[4]; // columns 0..2 and the translation of rows 0 and 1
    double eyeZ[4]; // row 2
    __m128d clip01[4]; // columns 0..3 of rows 0 and 1
    __m128d clip23[4]; // columns 0..3 of rows 2 and 3
    // The sphere-mapped path's two steps to clip space, as clip01 and clip23.
    __m128d view01[4], view23[4], projection01[4], projection23[4];

    PackedVertexTransforms(const ElementTransform& mv, const MatrixElements& view, const MatrixElements& projection)
    {
        for (int k = 0; k < 3; ++k) {
            eye[k] = _mm_set_pd(mv.m[3 + k], mv.m[k]);
            eyeZ[k] = mv.m[6 + k];
        }
        eye[3] = _mm_set_pd(mv.t[1], mv.t[0]);
        eyeZ[3] = mv.t[2];
        for (int k = 0; k < 4; ++k) {
            clip01[k] = _mm_set_pd(clipMatrix.m[1][k], clipMatrix.m[0][k]);
            clip23[k] = _mm_set_pd(clipMatrix.m[3][k], clipMatrix.m[2][k]);
            view01[k] = _mm_set_pd(view.e[1][k], view.e[0][k]);
            view23[k] = _mm_set_pd(view.e[3][k], view.e[2][k]);
            projection01[k] = _mm_set_pd(projection.e[1][k], projection.e[0][k]);
            projection23[k] = _mm_set_pd(projection.e[3][k], projection.e[2][k]);
        }
    }

    // Two rows of a 4x4 product, rounded to float: sum = 0, then each
    // column's product added in turn.
    static __m128 rows(const __m128d* c, __m128d x, __m128d y, __m128d z, __m128d w)
    {
        __m128d sum = _mm_add_pd(_mm_setzero_pd(), _mm_mul_pd(c[0], x));
        sum = _mm_add_pd(sum, _mm_mul_pd(c[1], y));
        sum = _mm_add_pd(sum, _mm_mul_pd(c[2], z));
        sum = _mm_add_pd(sum, _mm_mul_pd(c[3], w));
        return _mm_cvtpd_ps(sum);
    }

    static void store(__m128 xy, __m128 zw, float& x, float& y, float& z, float& w)
    {
        x = _mm_cvtss_f32(xy);
        y = _mm_cvtss_f32(_mm_shuffle_ps(xy, xy, 1));
        z = _mm_cvtss_f32(zw);
        w = _mm_cvtss_f32(_mm_shuffle_ps(zw, zw, 1));
    }

    template <bool environment>
    void apply(const Vector3& p, MeshVertex& out) const
    {
        const double x = p.x, y = p.y, z = p.z;
        const __m128d X = _mm_set1_pd(x), Y = _mm_set1_pd(y), Z = _mm_set1_pd(z), One = _mm_set1_pd(1.0);
        const __m128d e = _mm_add_pd(
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(eye[0], X), _mm_mul_pd(eye[1], Y)), _mm_mul_pd(eye[2], Z)), eye[3]);
        const __m128 eyeXY = _mm_cvtpd_ps(e);
        out.eye.x = _mm_cvtss_f32(eyeXY);
        out.eye.y = _mm_cvtss_f32(_mm_shuffle_ps(eyeXY, eyeXY, 1));
        out.eye.z = float(eyeZ[0] * x + eyeZ[1] * y + eyeZ[2] * z + eyeZ[3]);
        if (!environment) {
            store(rows(clip01, X, Y, Z, One), rows(clip23, X, Y, Z, One), out.x, out.y, out.z, out.w);
            return;
        }
        // As sphereMap: eye space (w = 1), then clip space by the projection.
        float vx, vy, vz, vw;
        store(rows(view01, X, Y, Z, One), rows(view23, X, Y, Z, One), vx, vy, vz, vw);
        // environmentCoordinates' direction to the vertex, which every
        // corner at the vertex shares.
        const double length = std::sqrt(double(vx) * vx + double(vy) * vy + double(vz) * vz);
        out.viewX = float(vx / length);
        out.viewY = float(vy / length);
        out.viewZ = float(vz / length);
        const __m128d VX = _mm_set1_pd(double(vx)), VY = _mm_set1_pd(double(vy)), VZ = _mm_set1_pd(double(vz)),
                      VW = _mm_set1_pd(double(vw));
        store(rows(projection01, VX, VY, VZ, VW), rows(projection23, VX, VY, VZ, VW), out.x, out.y, out.z, out.w);
    }
};
#endif

} // namespace

const double (&clipMatrixRows())[4][4] { return clipMatrix.m; }

void transformMeshVerticesBaseline(RenderState& s, const Vector3* positions, size_t count, MeshFill fill,
                                   MeshVertex* out)
{
    const ElementTransform modelView(s.modelView());
    const MatrixElements modelViewElements(s.modelView()), projectionElements(s.projection());
#if HERON_X86_SSE2
    const PackedVertexTransforms packed(modelView, modelViewElements, projectionElements);
    if (fill == MeshFill::EnvCoords)
        for (size_t i = 0; i <= count; ++i)
            packed.apply<true>(i < count ? positions[i] : Vector3(), out[i]);
    else
        for (size_t i = 0; i <= count; ++i)
            packed.apply<false>(i < count ? positions[i] : Vector3(), out[i]);
#else
    for (size_t i = 0; i <= count; ++i) {
        const Vector3 p = i < count ? positions[i] : Vector3(); // the last one: a missing vertex
        MeshVertex& m = out[i];
        m.eye = p;
        modelView.point(m.eye);
        RasterVertex v;
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        if (fill == MeshFill::EnvCoords) {
            // As sphereMap: eye space, kept for the environment coordinates,
            // then clip space by the projection.
            v.w = 1.0f;
            modelViewElements.transform(v.x, v.y, v.z, v.w);
            // environmentCoordinates' direction to the vertex, which every
            // corner at the vertex shares.
            const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
            m.viewX = float(v.x / length);
            m.viewY = float(v.y / length);
            m.viewZ = float(v.z / length);
            projectionElements.transform(v.x, v.y, v.z, v.w);
        } else {
            transformToClipFast(v);
        }
        m.x = v.x;
        m.y = v.y;
        m.z = v.z;
        m.w = v.w;
    }
#endif
}

const MeshVertex* prepareMeshVertices(const Vector3* positions, size_t count, MeshFill fill)
{
    RenderState& s = renderState;
    if (!growTo(meshVertices, count + 1))
        return nullptr;
    rasterKernels().transformMeshVertices(s, positions, count, fill, meshVertices.data());
    projectMeshVertices(s, meshVertices.data(), count + 1);
    return meshVertices.data();
}

namespace {

// Per prepared vertex, the last corner normal (as given, before the normal
// transform) its environment coordinates were taken with, and those
// coordinates: a corner with the same normal bits gets the same values.
struct EnvironmentMemo {
    bool known = false;
    Vector3 normal;
    float s = 0, t = 0;
};
std::vector<EnvironmentMemo> environmentMemos;

} // namespace

bool forgetEnvironmentCoordinates(size_t count)
{
    if (!growTo(environmentMemos, count + 1))
        return false;
    for (size_t i = 0; i <= count; ++i)
        environmentMemos[i].known = false;
    return true;
}

bool reserveMeshVertices(size_t count)
{
    return growTo(meshVertices, count + 1) && growTo(environmentMemos, count + 1);
}

void prepareAhead(size_t largestMesh, const Color* lineColour)
{
    if (!rasterKernels().shortCuts)
        return;
    if (largestMesh > 0)
        reserveMeshVertices(largestMesh);
    if (lineColour != nullptr)
        prepareLineColour(*lineColour);
}

void environmentCoordinatesOf(const MeshVertex* prepared, const MeshVertex& m, const Vector3& normal,
                              const ElementTransform& normals, RasterVertex& v)
{
    EnvironmentMemo& memo = environmentMemos[size_t(&m - prepared)];
    if (!memo.known || !sameBits(memo.normal, normal)) {
        Vector3 n = normal;
        normals.direction(n);
        environmentCoordinatesAt(m, n, v);
        memo.known = true;
        memo.normal = normal;
        memo.s = v.s;
        memo.t = v.t;
        return;
    }
    v.s = memo.s;
    v.t = memo.t;
}

// environmentCoordinates after its direction to the vertex, which the
// prepared vertex holds: the same operations in the same order.
void environmentCoordinatesAt(const MeshVertex& m, const Vector3& eyeNormal, RasterVertex& v)
{
    const RenderState& s = renderState;
    const Vector3& n = eyeNormal;
    const float dx = m.viewX, dy = m.viewY, dz = m.viewZ;
    const float k = float(2.0 * (double(n.x) * dx + double(n.y) * dy + double(n.z) * dz));
    const Vector3 r(float(dx - double(k) * n.x), float(dy - double(k) * n.y), float(dz - double(k) * n.z));
    const double rz = double(r.z) + 1.0;
    const float length = float(2.0 * std::sqrt(double(r.x) * r.x + double(r.y) * r.y + rz * rz));
    v.s = float((r.x / double(length) + 0.5) * s.envScaleS);
    v.t = float((-(r.y / double(length)) + 0.5) * s.envScaleT);
}

void environmentCoordinatesAt(const MeshVertex& a, const MeshVertex& b, const Vector3& eyeNormal, RasterVertex& va,
                              RasterVertex& vb)
{
#if HERON_X86_SSE2
    // The two corners side by side in the lanes: the same operations on
    // each as the one-corner form, each rounded to float where it rounds
    // (the negation is exact).
    const RenderState& s = renderState;
    const __m128d nx = _mm_set1_pd(double(eyeNormal.x)), ny = _mm_set1_pd(double(eyeNormal.y)),
                  nz = _mm_set1_pd(double(eyeNormal.z));
    const __m128d dx = _mm_set_pd(double(b.viewX), double(a.viewX)), dy = _mm_set_pd(double(b.viewY), double(a.viewY)),
                  dz = _mm_set_pd(double(b.viewZ), double(a.viewZ));
    const __m128d two = _mm_set1_pd(2.0), one = _mm_set1_pd(1.0), half = _mm_set1_pd(0.5);
    auto toFloat = [](__m128d x) { return _mm_cvtps_pd(_mm_cvtpd_ps(x)); };
    const __m128d k =
        toFloat(_mm_mul_pd(two, _mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, dx), _mm_mul_pd(ny, dy)), _mm_mul_pd(nz, dz))));
    const __m128d rx = toFloat(_mm_sub_pd(dx, _mm_mul_pd(k, nx)));
    const __m128d ry = toFloat(_mm_sub_pd(dy, _mm_mul_pd(k, ny)));
    const __m128d rz = _mm_add_pd(toFloat(_mm_sub_pd(dz, _mm_mul_pd(k, nz))), one);
    const __m128d length = toFloat(_mm_mul_pd(
        two, _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(rx, rx), _mm_mul_pd(ry, ry)), _mm_mul_pd(rz, rz)))));
    const __m128 sCoordinates =
        _mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(_mm_div_pd(rx, length), half), _mm_set1_pd(double(s.envScaleS))));
    const __m128 tCoordinates = _mm_cvtpd_ps(_mm_mul_pd(
        _mm_add_pd(_mm_xor_pd(_mm_div_pd(ry, length), _mm_set1_pd(-0.0)), half), _mm_set1_pd(double(s.envScaleT))));
    va.s = _mm_cvtss_f32(sCoordinates);
    vb.s = _mm_cvtss_f32(_mm_shuffle_ps(sCoordinates, sCoordinates, 1));
    va.t = _mm_cvtss_f32(tCoordinates);
    vb.t = _mm_cvtss_f32(_mm_shuffle_ps(tCoordinates, tCoordinates, 1));
#else
    environmentCoordinatesAt(a, eyeNormal, va);
    environmentCoordinatesAt(b, eyeNormal, vb);
#endif
}

void installRasterPath(RasterPath path)
{
    RenderState& s = renderState;
    s.path = path;
    switch (path) {
    case RasterPath::None: return;
    case RasterPath::Wireframe:
        // Lines clip every edge themselves, so the outline needs only the
        // near clip and the projection.
        installLinePath();
        if (s.primitive == PrimLines) {
            s.intersectAtZ = intersectPositionAtZ;
            s.polygonEntry = polygonEdges;
            s.lineEntry = line3D;
        } else {
            buildOutlineChain(s, polygonOutline);
        }
        return;
    case RasterPath::Solid:
    case RasterPath::SolidDepth: buildPolygonChain(s, fillerOf(path), ClipAttributes::Position); return;
    case RasterPath::Textured:
    case RasterPath::TexturedDepth:
        buildPolygonChain(s, fillerOf(path), ClipAttributes::TexCoords);
        takeTextureParameters(s);
        return;
    case RasterPath::SphereMapDepth:
        buildPolygonChain(s, fillerOf(path), ClipAttributes::EnvCoords);
        takeEnvironmentParameters(s);
        return;
    }
}

void begin(int primitive)
{
    RenderState& s = renderState;
    s.primitive = primitive;
    s.pendingCount = 0;
    refreshDerivedMatrices();
    takeClipMatrix(s);
    const RasterPath path = selectRasterPath(s.caps);
    // A cap state without a path keeps what the previous begin installed.
    if (path != RasterPath::None)
        installRasterPath(path);
}

void vertex(RasterVertex* v)
{
    RenderState& s = renderState;
    appendPending(s, v);
    switch (s.primitive) {
    case PrimLines:
        if (s.pendingCount == 2)
            completeLine(s);
        break;
    case PrimTriangles:
        if (s.pendingCount == 3)
            completePolygon(s, 3);
        break;
    case PrimQuads:
        if (s.pendingCount == 4)
            completePolygon(s, 4);
        break;
    default: break; // unknown primitive: vertices are only collected
    }
}

void arrayVertex(RasterVertex* v, int index)
{
    RenderState& s = renderState;
    appendPending(s, v);
    v->x = cacheValue(s.positionCache, index, 0);
    v->y = cacheValue(s.positionCache, index, 1);
    v->z = cacheValue(s.positionCache, index, 2);
    completeArrayTriangle(s);
}

void arrayVertexNormal(RasterVertex* v, int index, int normalIndex)
{
    RenderState& s = renderState;
    appendPending(s, v);
    v->x = cacheValue(s.positionCache, index, 0);
    v->y = cacheValue(s.positionCache, index, 1);
    v->z = cacheValue(s.positionCache, index, 2);
    v->nx = cacheValue(s.normalCache, normalIndex, 0);
    v->ny = cacheValue(s.normalCache, normalIndex, 1);
    v->nz = cacheValue(s.normalCache, normalIndex, 2);
    completeArrayTriangle(s);
}

} // namespace Raster
} // namespace Heron
