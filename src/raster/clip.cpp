// The polygon pipeline's clip stages, intersections and projection.
#include "raster/clip.h"

#include "foundation/simd.h"
#include "raster/raster_form.h"
#include "raster/raster_kernels.h"

#include <algorithm>

namespace Heron {
namespace Raster {

namespace {

// Records for vertices made by clipping, set up before the program starts
// (each draws its edge, like a new record); the index is reset for every
// polygon, so the pool is free again once a polygon has been filled.
RasterVertex clipPool[ClipPoolSize];
int clipPoolUsed = 0;

// The list the running stage builds, and the list it hands to the next
// stage. A stage has finished reading its input before it copies its output
// over it, so two lists serve the whole chain.
RasterVertex* buildList[ClipListSize];
RasterVertex* passList[ClipListSize];

// Bounds a projected vertex must keep to go on. Screen positions stay far
// below the range where the cuts lose precision (and never reach infinity or
// NaN, which every comparison below rejects); depth stays positive so that
// 1/z is finite for the cuts and the fillers. Where an edge stage is left out
// of the chain, a polygon past that frame edge goes on whole: the fillers cut
// every row and span to the frame, which leaves the pixels inside it as they
// would be without the cut.
constexpr float PositionLimit = 1e12f;
constexpr float AttributeLimit = 1e12f;
constexpr float DepthMin = 1e-30f;
constexpr float DepthMax = 1e30f;

// What the intersections of the installed path carry.
ClipAttributes guardedAttributes = ClipAttributes::Position;

// The short cut of the faster forms: a projected polygon with no vertex
// outside any enabled edge goes straight to the filler. Every edge stage
// would keep all its vertices, in order, and cut none, so the filler gets
// the same list. Null when the chain has no edge stage, for the plain form
// and for the outline chain.
PolygonFunction insideFill = nullptr;
uint32_t insideEdges = 0;
// The faster forms project with one packed divide (projectPointFast).
bool fastProjection = false;
// The faster forms hand on an edge stage's list uncut when no vertex of it
// is outside the edge (edgeStage).
bool passUnclipped = false;

bool insideEdgesOf(const RenderState& s, int count, RasterVertex* const* v)
{
    const uint32_t edges = insideEdges;
    const float top = s.clipTop, bottom = s.clipBottom;
    const float left = s.clipLeft, right = s.clipRight;
    for (int i = 0; i < count; ++i) {
        const RasterVertex& r = *v[i];
        if (((edges & ClipTop) && r.y < top) || ((edges & ClipBottom) && r.y > bottom) ||
            ((edges & ClipLeft) && r.x < left) || ((edges & ClipRight) && r.x > right))
            return false;
    }
    return true;
}

// The next stage after projection: the filler itself when the short cut
// applies.
PolygonFunction afterProjection(const RenderState& s, PolygonFunction next, int count, RasterVertex* const* v)
{
    if (insideFill != nullptr && insideFill == s.polygonFill && s.intersectAtX != nullptr &&
        s.intersectAtY != nullptr && insideEdgesOf(s, count, v))
        return insideFill;
    return next;
}

bool withinLimit(float value, float limit) { return value >= -limit && value <= limit; }

bool acceptable(const RasterVertex& v)
{
    if (!(withinLimit(v.x, PositionLimit) && withinLimit(v.y, PositionLimit) && v.z >= DepthMin && v.z <= DepthMax))
        return false;
    switch (guardedAttributes) {
    case ClipAttributes::Position: return true;
    case ClipAttributes::TexCoords: return withinLimit(v.u, AttributeLimit) && withinLimit(v.v, AttributeLimit);
    case ClipAttributes::EnvCoords: return withinLimit(v.s, AttributeLimit) && withinLimit(v.t, AttributeLimit);
    }
    return false;
}

} // namespace

namespace {

// The projection's scale and centre, in the form its sums use.
struct ScreenScale {
    double halfWidth, halfHeight, centerX, centerY;
    explicit ScreenScale(const RenderState& s)
        : halfWidth(double(s.projWidth / 2)), halfHeight(double(s.projHeight / 2)), centerX(double(s.centerX)),
          centerY(double(s.centerY))
    { }
};

// projectPoint with the two quotients of one packed divide (each lane is
// the correctly rounded quotient, as the scalar divide's).
inline void projectOn(const ScreenScale& k, float& x, float& y, float z)
{
#if HERON_X86_SSE2
    const __m128d q = _mm_div_pd(_mm_set_pd(double(y), double(x)), _mm_set1_pd(double(z)));
    x = float(_mm_cvtsd_f64(q));
    y = float(_mm_cvtsd_f64(_mm_unpackhi_pd(q, q)));
#elif HERON_WASM_SIMD128
    const v128_t q = wasm_f64x2_div(wasm_f64x2_make(double(x), double(y)), wasm_f64x2_splat(double(z)));
    x = float(wasm_f64x2_extract_lane(q, 0));
    y = float(wasm_f64x2_extract_lane(q, 1));
#else
    x = float(double(x) / double(z));
    y = float(double(y) / double(z));
#endif
    x = float(k.halfWidth * double(x) + k.centerX);
    y = float(k.halfHeight * -double(y) + k.centerY);
}

// The frame edges as insideEdgesOf compares with them.
struct EdgeBounds {
    float top, bottom, left, right;
    explicit EdgeBounds(const RenderState& s)
        : top(s.clipTop), bottom(s.clipBottom), left(s.clipLeft), right(s.clipRight)
    { }
};

inline uint32_t codeOn(const EdgeBounds& e, float x, float y, float z)
{
    uint32_t code = 0;
    if (!(withinLimit(x, PositionLimit) && withinLimit(y, PositionLimit) && z >= DepthMin && z <= DepthMax))
        code |= PositionRefused;
    if (y < e.top)
        code |= ClipTop;
    if (y > e.bottom)
        code |= ClipBottom;
    if (x < e.left)
        code |= ClipLeft;
    if (x > e.right)
        code |= ClipRight;
    return code;
}

} // namespace

void projectPointFast(const RenderState& s, float& x, float& y, float z) { projectOn(ScreenScale(s), x, y, z); }

namespace {

#if HERON_X86_SSE2 || HERON_WASM_SIMD128
// Bits 0-1: x < left, y < top; bits 2-3: x > right, y > bottom.
constexpr uint32_t edgeCodes[16] = {0,
                                    ClipLeft,
                                    ClipTop,
                                    ClipLeft | ClipTop,
                                    ClipRight,
                                    ClipLeft | ClipRight,
                                    ClipTop | ClipRight,
                                    ClipLeft | ClipTop | ClipRight,
                                    ClipBottom,
                                    ClipLeft | ClipBottom,
                                    ClipTop | ClipBottom,
                                    ClipLeft | ClipTop | ClipBottom,
                                    ClipRight | ClipBottom,
                                    ClipLeft | ClipRight | ClipBottom,
                                    ClipTop | ClipRight | ClipBottom,
                                    ClipLeft | ClipTop | ClipRight | ClipBottom};
#endif

#if HERON_X86_AVX2
HERON_TARGET_AVX2_BEGIN

// projectMeshVertices' SSE2 loop for the AVX2 form with two vertices side by
// side in the lanes (x, y of the first, then of the second): the same
// operations on each lane, the same ordered comparisons. Returns how many
// vertices it did (all but the last of an odd count).
size_t projectMeshVertexPairs(const ScreenScale& scale, const EdgeBounds& edges, MeshVertex* v, size_t count)
{
    const __m256d scaleXY = _mm256_setr_pd(scale.halfWidth, scale.halfHeight, scale.halfWidth, scale.halfHeight);
    const __m256d centreXY = _mm256_setr_pd(scale.centerX, scale.centerY, scale.centerX, scale.centerY);
    const __m256d negateY = _mm256_setr_pd(0.0, -0.0, 0.0, -0.0);
    const __m128 lowPositions = _mm_set1_ps(-PositionLimit), highPositions = _mm_set1_ps(PositionLimit);
    const __m128 lowDepths = _mm_set1_ps(DepthMin), highDepths = _mm_set1_ps(DepthMax);
    const __m128 lowEdges = _mm_setr_ps(edges.left, edges.top, edges.left, edges.top);
    const __m128 highEdges = _mm_setr_ps(edges.right, edges.bottom, edges.right, edges.bottom);
    size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        MeshVertex& a = v[i];
        MeshVertex& b = v[i + 1];
        const __m128 zz = _mm_setr_ps(a.z, a.z, b.z, b.z);
        const __m256d q = _mm256_div_pd(_mm256_cvtps_pd(_mm_setr_ps(a.x, a.y, b.x, b.y)), _mm256_cvtps_pd(zz));
        const __m256d quotients = _mm256_cvtps_pd(_mm256_cvtpd_ps(q)); // each rounded to float, as projectOn
        const __m128 screen =
            _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(scaleXY, _mm256_xor_pd(quotients, negateY)), centreXY));
        a.screenX = _mm_cvtss_f32(screen);
        a.screenY = _mm_cvtss_f32(_mm_shuffle_ps(screen, screen, 1));
        b.screenX = _mm_cvtss_f32(_mm_shuffle_ps(screen, screen, 2));
        b.screenY = _mm_cvtss_f32(_mm_shuffle_ps(screen, screen, 3));
        const __m128 kept =
            _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(screen, lowPositions), _mm_cmple_ps(screen, highPositions)),
                       _mm_and_ps(_mm_cmpge_ps(zz, lowDepths), _mm_cmple_ps(zz, highDepths)));
        const uint32_t keptBits = uint32_t(_mm_movemask_ps(kept));
        const uint32_t outside = uint32_t(_mm_movemask_ps(_mm_cmplt_ps(screen, lowEdges)));
        const uint32_t beyond = uint32_t(_mm_movemask_ps(_mm_cmpgt_ps(screen, highEdges)));
        a.screenCode = ((keptBits & 3) == 3 ? 0u : PositionRefused) | edgeCodes[(outside & 3) | (beyond & 3) << 2];
        b.screenCode = (keptBits >> 2 == 3 ? 0u : PositionRefused) | edgeCodes[outside >> 2 | (beyond >> 2) << 2];
        a.beforeNear = a.z < 1.0f; // as the near stage's test: a NaN is not before it
        b.beforeNear = b.z < 1.0f;
    }
    return i;
}

HERON_TARGET_AVX2_END
#endif

} // namespace

size_t projectNoVertexGroups(const RenderState&, MeshVertex*, size_t) { return 0; }

#if HERON_WASM_SIMD128
// projectMeshVertices' SSE2 loop for the SIMD128 form, every vertex: x and y
// side by side in the lanes, the same operations on each, the same
// comparisons (ordered, so a NaN fails them as the scalar ones).
size_t projectVerticesSimd128(const RenderState& s, MeshVertex* v, size_t count)
{
    const ScreenScale scale(s);
    const EdgeBounds edges(s);
    const v128_t scaleXY = wasm_f64x2_make(scale.halfWidth, scale.halfHeight);
    const v128_t centreXY = wasm_f64x2_make(scale.centerX, scale.centerY);
    const v128_t lowLimits = wasm_f32x4_make(-PositionLimit, -PositionLimit, DepthMin, DepthMin);
    const v128_t highLimits = wasm_f32x4_make(PositionLimit, PositionLimit, DepthMax, DepthMax);
    const v128_t lowEdges = wasm_f32x4_make(edges.left, edges.top, 0.0f, 0.0f);
    const v128_t highEdges = wasm_f32x4_make(edges.right, edges.bottom, 0.0f, 0.0f);
    for (size_t i = 0; i < count; ++i) {
        MeshVertex& m = v[i];
        const v128_t q = wasm_f64x2_div(wasm_f64x2_make(double(m.x), double(m.y)), wasm_f64x2_splat(double(m.z)));
        // Each rounded to float, as projectOn.
        const v128_t quotients = wasm_f64x2_promote_low_f32x4(opaqueVector(wasm_f32x4_demote_f64x2_zero(q)));
        // x: centre + scale q; y: centre - scale q, which is centre + scale
        // (-q) and keeps a NaN's sign as the compiled scalar sum does.
        const v128_t scaled = wasm_f64x2_mul(scaleXY, quotients);
        const v128_t sums =
            wasm_i64x2_shuffle(wasm_f64x2_add(centreXY, scaled), wasm_f64x2_sub(centreXY, scaled), 0, 3);
        const v128_t screen = opaqueVector(wasm_f32x4_demote_f64x2_zero(sums));
        wasm_v128_store64_lane(&m.screenX, screen, 0);
        const v128_t xyzz = wasm_i32x4_shuffle(screen, wasm_f32x4_splat(m.z), 0, 1, 4, 5);
        const v128_t kept = wasm_v128_and(wasm_f32x4_ge(xyzz, lowLimits), wasm_f32x4_le(xyzz, highLimits));
        const uint32_t outside = wasm_i32x4_bitmask(wasm_f32x4_lt(screen, lowEdges)) & 3;
        const uint32_t beyond = wasm_i32x4_bitmask(wasm_f32x4_gt(screen, highEdges)) & 3;
        m.screenCode = (wasm_i32x4_bitmask(kept) == 0xF ? 0u : PositionRefused) | edgeCodes[outside | beyond << 2];
        m.beforeNear = m.z < 1.0f; // as the near stage's test: a NaN is not before it
    }
    return count;
}

static_assert(offsetof(MeshVertex, screenY) == offsetof(MeshVertex, screenX) + 4, "the projection side by side");
#endif

#if HERON_X86_AVX2
size_t projectVertexPairsAvx2(const RenderState& s, MeshVertex* v, size_t count)
{
    return projectMeshVertexPairs(ScreenScale(s), EdgeBounds(s), v, count);
}
#endif

void projectMeshVertices(const RenderState& s, MeshVertex* v, size_t count)
{
    const ScreenScale scale(s);
    const EdgeBounds edges(s);
#if HERON_X86_SSE2
    // projectOn and codeOn with x and y side by side in the lanes: the same
    // operations on each (the negation of y is exact), the same comparisons
    // (ordered, so a NaN fails them as the scalar ones).
    const __m128d scaleXY = _mm_set_pd(scale.halfHeight, scale.halfWidth);
    const __m128d centreXY = _mm_set_pd(scale.centerY, scale.centerX);
    const __m128d negateY = _mm_set_pd(-0.0, 0.0);
    const __m128 lowLimits = _mm_set_ps(DepthMin, DepthMin, -PositionLimit, -PositionLimit);
    const __m128 highLimits = _mm_set_ps(DepthMax, DepthMax, PositionLimit, PositionLimit);
    const __m128 lowEdges = _mm_set_ps(0.0f, 0.0f, edges.top, edges.left);
    const __m128 highEdges = _mm_set_ps(0.0f, 0.0f, edges.bottom, edges.right);
    const size_t first = rasterKernels().projectVertexGroups(s, v, count);
    for (size_t i = first; i < count; ++i) {
        MeshVertex& m = v[i];
        const __m128d q = _mm_div_pd(_mm_set_pd(double(m.y), double(m.x)), _mm_set1_pd(double(m.z)));
        const __m128d quotients = _mm_cvtps_pd(_mm_cvtpd_ps(q)); // each rounded to float, as projectOn
        const __m128 screen = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(scaleXY, _mm_xor_pd(quotients, negateY)), centreXY));
        m.screenX = _mm_cvtss_f32(screen);
        m.screenY = _mm_cvtss_f32(_mm_shuffle_ps(screen, screen, 1));
        const __m128 xyzz = _mm_movelh_ps(screen, _mm_set_ps(0.0f, 0.0f, m.z, m.z));
        const __m128 kept = _mm_and_ps(_mm_cmpge_ps(xyzz, lowLimits), _mm_cmple_ps(xyzz, highLimits));
        const int outside = _mm_movemask_ps(_mm_cmplt_ps(screen, lowEdges)) & 3;
        const int beyond = _mm_movemask_ps(_mm_cmpgt_ps(screen, highEdges)) & 3;
        m.screenCode = (_mm_movemask_ps(kept) == 0xF ? 0u : PositionRefused) | edgeCodes[outside | beyond << 2];
        m.beforeNear = m.z < 1.0f; // as the near stage's test: a NaN is not before it
    }
    return;
#endif
    for (size_t i = rasterKernels().projectVertexGroups(s, v, count); i < count; ++i) {
        MeshVertex& m = v[i];
        m.screenX = m.x;
        m.screenY = m.y;
        projectOn(scale, m.screenX, m.screenY, m.z);
        m.screenCode = codeOn(edges, m.screenX, m.screenY, m.z);
        m.beforeNear = m.z < 1.0f; // as the near stage's test: a NaN is not before it
    }
}

namespace {

// Projects every vertex of the list; false when one of them may not go on,
// and the polygon is then dropped whole.
bool projectAll(const RenderState& s, int count, RasterVertex** v)
{
    bool ok = true;
    if (fastProjection) {
        for (int i = 0; i < count; ++i) {
            projectPointFast(s, v[i]->x, v[i]->y, v[i]->z);
            ok = ok && acceptable(*v[i]);
        }
        return ok;
    }
    for (int i = 0; i < count; ++i) {
        projectVertex(s, *v[i]);
        ok = ok && acceptable(*v[i]);
    }
    return ok;
}

// One pass of the clip pattern over the list: inside vertices are kept, and
// every edge that crosses the boundary gets a new vertex at the crossing,
// always cut from its outside end towards its inside end so that an edge
// shared by two polygons is cut at the same point. The new vertex draws the
// edge that its walk started from. Returns the output length, or -1 when the
// output or the pool would overflow (only a badly twisted input gets there;
// a convex polygon gains at most one vertex per stage).
template <class IsOutside>
int clipAgainst(int count, RasterVertex** in, IsOutside isOutside, IntersectFunction intersect, float c)
{
    if (intersect == nullptr)
        return -1;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        RasterVertex* current = in[i];
        RasterVertex* following = in[i + 1 < count ? i + 1 : 0];
        const bool currentOut = isOutside(*current);
        const bool followingOut = isOutside(*following);
        if (!currentOut) {
            if (n == ClipListSize)
                return -1;
            buildList[n++] = current;
        }
        if (currentOut != followingOut) {
            if (n == ClipListSize || clipPoolUsed == ClipPoolSize)
                return -1;
            RasterVertex* cut = &clipPool[clipPoolUsed++];
            if (currentOut)
                intersect(cut, current, following, c);
            else
                intersect(cut, following, current, c);
            cut->edgeVisible = current->edgeVisible;
            buildList[n++] = cut;
        }
    }
    return n;
}

// Hands the built list to the next stage and frees the pool afterwards.
void passOn(int n, PolygonFunction next)
{
    std::copy(buildList, buildList + n, passList);
    if (next != nullptr)
        next(n, passList);
    clipPoolUsed = 0;
}

// Linear interpolation from a towards b, in double precision.
inline double lerp(float a, float b, double t) { return double(a) + (double(b) - double(a)) * t; }

// Position of a cut at clip-space z = c; returns the parameter along the edge.
double cutAtZ(RasterVertex* out, const RasterVertex* a, const RasterVertex* b, float c)
{
    const double t = (double(c) - a->z) / (double(b->z) - a->z);
    out->x = float(lerp(a->x, b->x, t));
    out->y = float(lerp(a->y, b->y, t));
    out->z = c;
    return t;
}

// A screen-space cut: `along` is the coordinate that meets c (y or x), the
// other one is interpolated linearly, depth through 1/z. Returns the
// parameter along the edge.
double cutOnScreen(RasterVertex* out, const RasterVertex* a, const RasterVertex* b, float c, float RasterVertex::*along,
                   float RasterVertex::*other)
{
    const double t = (double(c) - a->*along) / (double(b->*along) - a->*along);
    out->*other = float(lerp(a->*other, b->*other, t));
    const double qa = 1.0 / double(a->z), qb = 1.0 / double(b->z);
    out->z = float(1.0 / (qa + (qb - qa) * t));
    out->*along = c;
    return t;
}

// An attribute pair carried perspective-correctly: interpolated divided by
// z, then multiplied by the new vertex's z.
void carryOnScreen(RasterVertex* out, const RasterVertex* a, const RasterVertex* b, double t,
                   float RasterVertex::*first, float RasterVertex::*second)
{
    const double za = a->z, zb = b->z, z = out->z;
    for (float RasterVertex::*field : {first, second}) {
        const double fa = double(a->*field) / za, fb = double(b->*field) / zb;
        out->*field = float((fa + (fb - fa) * t) * z);
    }
}

void carryLinear(RasterVertex* out, const RasterVertex* a, const RasterVertex* b, double t, float RasterVertex::*first,
                 float RasterVertex::*second)
{
    out->*first = float(lerp(a->*first, b->*first, t));
    out->*second = float(lerp(a->*second, b->*second, t));
}

} // namespace

// ---- Projection -------------------------------------------------------------

void projectPoint(const RenderState& s, float& x, float& y, float z)
{
    x = float(double(x) / double(z));
    y = float(double(y) / double(z));
    // Half the window in whole pixels (integer division), the sums in
    // floating point: screen positions keep their fractions.
    const int halfWidth = s.projWidth / 2, halfHeight = s.projHeight / 2;
    x = float(double(halfWidth) * double(x) + double(s.centerX));
    y = float(double(halfHeight) * -double(y) + double(s.centerY));
}

// ---- Intersections ----------------------------------------------------------

void intersectPositionAtZ(RasterVertex* out, RasterVertex* outside, RasterVertex* inside, float c)
{
    cutAtZ(out, outside, inside, c);
}

void intersectTexturedAtZ(RasterVertex* out, RasterVertex* outside, RasterVertex* inside, float c)
{
    const double t = cutAtZ(out, outside, inside, c);
    carryLinear(out, outside, inside, t, &RasterVertex::u, &RasterVertex::v);
}

void intersectEnvAtZ(RasterVertex* out, RasterVertex* outside, RasterVertex* inside, float c)
{
    const double t = cutAtZ(out, outside, inside, c);
    carryLinear(out, outside, inside, t, &RasterVertex::s, &RasterVertex::t);
}

void intersectPositionAtY(RasterVertex* out, RasterVertex* outside, RasterVertex* inside, float c)
{
    cutOnScreen(out, outside, inside, c, &RasterVertex::y, &RasterVertex::x);
}

void intersectPositionAtX(RasterVertex* out, RasterVertex* outside, RasterVertex* inside, float c)
{
    cutOnScreen(out, outside, inside, c, &RasterVertex::x, &RasterVertex::y);
}

namespace {

// A screen-edge cut at c on the axis `Along` that carries one pair of
// coordinates (u, v or s, t) along with the position.
template <float RasterVertex::*Along, float RasterVertex::*Across, float RasterVertex::*First,
          float RasterVertex::*Second>
void intersectCarrying(RasterVertex* out, RasterVertex* outside, RasterVertex* inside, float c)
{
    const double t = cutOnScreen(out, outside, inside, c, Along, Across);
    carryOnScreen(out, outside, inside, t, First, Second);
}

using V = RasterVertex;

} // namespace

void intersectTexturedAtY(V* out, V* outside, V* inside, float c)
{
    intersectCarrying<&V::y, &V::x, &V::u, &V::v>(out, outside, inside, c);
}

void intersectTexturedAtX(V* out, V* outside, V* inside, float c)
{
    intersectCarrying<&V::x, &V::y, &V::u, &V::v>(out, outside, inside, c);
}

void intersectEnvAtY(V* out, V* outside, V* inside, float c)
{
    intersectCarrying<&V::y, &V::x, &V::s, &V::t>(out, outside, inside, c);
}

void intersectEnvAtX(V* out, V* outside, V* inside, float c)
{
    intersectCarrying<&V::x, &V::y, &V::s, &V::t>(out, outside, inside, c);
}

// ---- Stages -----------------------------------------------------------------

void nearStage(int count, RasterVertex** v)
{
    RenderState& s = renderState;
    clipPoolUsed = 0;
    if (count <= 0 || count > ClipListSize || s.afterNear == nullptr)
        return;
    // Clip-space z = 1 is the cut; z = 1 itself is inside. A vertex whose z
    // is not a number counts as inside here and is rejected after projection.
    constexpr float nearZ = 1.0f;
    auto isOutside = [](const RasterVertex& r) { return r.z < nearZ; };
    // As in edgeStage: with no vertex in front of the plane the faster forms
    // project the list itself, which the cut would have copied unchanged.
    if (passUnclipped && s.intersectAtZ != nullptr &&
        std::none_of(v, v + count, [&](const RasterVertex* r) { return isOutside(*r); })) {
        if (projectAll(s, count, v))
            afterProjection(s, s.afterNear, count, v)(count, v);
        clipPoolUsed = 0;
        return;
    }
    const int n = clipAgainst(count, v, isOutside, s.intersectAtZ, nearZ);
    if (n <= 0)
        return;
    std::copy(buildList, buildList + n, passList);
    if (projectAll(s, n, passList))
        afterProjection(s, s.afterNear, n, passList)(n, passList);
    clipPoolUsed = 0;
}

void projectStage(int count, RasterVertex** v)
{
    RenderState& s = renderState;
    clipPoolUsed = 0;
    if (count <= 0 || count > ClipListSize || s.afterProject == nullptr)
        return;
    if (projectAll(s, count, v))
        afterProjection(s, s.afterProject, count, v)(count, v);
}

bool projectedEntryReady(const RenderState& s)
{
    if (s.polygonEntry == nearStage)
        return passUnclipped && fastProjection && s.intersectAtZ != nullptr;
    return s.polygonEntry == projectStage && fastProjection;
}

ProjectedRoute projectedRoute(const RenderState& s)
{
    ProjectedRoute route;
    route.next = s.polygonEntry == nearStage ? s.afterNear : s.afterProject;
    const bool edgeChain =
        insideFill != nullptr && insideFill == s.polygonFill && s.intersectAtX != nullptr && s.intersectAtY != nullptr;
    route.inside = edgeChain ? insideFill : nullptr;
    route.edges = edgeChain ? insideEdges : 0;
    route.attributes = guardedAttributes;
    return route;
}

void projectedStage(const ProjectedRoute& route, int count, RasterVertex** v, uint32_t codes, uint32_t common)
{
    clipPoolUsed = 0;
    if (count <= 0 || count > ClipListSize || route.next == nullptr)
        return;
    // acceptable(): the positions by their codes, then the attributes.
    if (codes & PositionRefused)
        return;
    if (route.attributes != ClipAttributes::Position) {
        const bool tex = route.attributes == ClipAttributes::TexCoords;
        for (int i = 0; i < count; ++i) {
            const RasterVertex& r = *v[i];
            const float first = tex ? r.u : r.s, second = tex ? r.v : r.t;
            if (!(withinLimit(first, AttributeLimit) && withinLimit(second, AttributeLimit)))
                return;
        }
    }
    // afterProjection, with insideEdgesOf from the codes.
    if (route.edges == 0) {
        route.next(count, v);
        clipPoolUsed = 0;
        return;
    }
    const uint32_t outside = codes & route.edges;
    if (outside == 0) {
        route.inside(count, v);
    } else if (!projectedDrawsNothing(route.edges, codes, common)) {
        // The edge stages run in the order of their bits (top, bottom, left,
        // right), and one with no vertex outside its edge hands the list on
        // uncut: the list goes straight to the first one it has a vertex
        // outside of.
        const uint32_t first = outside & (0u - outside);
        (first == ClipTop          ? topStage
             : first == ClipBottom ? bottomStage
             : first == ClipLeft   ? leftStage
                                   : rightStage)(count, v);
    }
    clipPoolUsed = 0;
}

namespace {

// One edge stage: the clip pattern, then the next stage. In the faster forms
// a list with no vertex outside the edge goes on as it is: the pattern would
// keep every vertex, in order, and cut none (a list that fits and a stage
// that has its intersect function), so the next stage gets the same list
// without the two copies.
template <class IsOutside>
void edgeStage(int count, RasterVertex** v, IsOutside isOutside, IntersectFunction intersect, float c,
               PolygonFunction next)
{
    if (passUnclipped && intersect != nullptr && count > 0 && count <= ClipListSize &&
        std::none_of(v, v + count, [&](const RasterVertex* r) { return isOutside(*r); })) {
        if (next != nullptr)
            next(count, v);
        clipPoolUsed = 0;
        return;
    }
    const int n = clipAgainst(count, v, isOutside, intersect, c);
    if (n > 0)
        passOn(n, next);
}

} // namespace

namespace {

enum class Edge { Top, Bottom, Left, Right };

// The four edge stages: which side of which line is outside, the cut along
// that line, and the stage after it.
template <Edge E>
void stageAt(int count, RasterVertex** v)
{
    const RenderState& s = renderState;
    constexpr bool horizontal = E == Edge::Top || E == Edge::Bottom;
    const float c = E == Edge::Top ? s.clipTop
        : E == Edge::Bottom        ? s.clipBottom
        : E == Edge::Left          ? s.clipLeft
                                   : s.clipRight;
    const PolygonFunction next = E == Edge::Top ? s.afterTop
        : E == Edge::Bottom                     ? s.afterBottom
        : E == Edge::Left                       ? s.afterLeft
                                                : s.polygonFill;
    auto isOutside = [c](const RasterVertex& r) {
        if constexpr (E == Edge::Top)
            return r.y < c;
        else if constexpr (E == Edge::Bottom)
            return r.y > c;
        else if constexpr (E == Edge::Left)
            return r.x < c;
        else
            return r.x > c;
    };
    edgeStage(count, v, isOutside, horizontal ? s.intersectAtY : s.intersectAtX, c, next);
}

} // namespace

void topStage(int count, RasterVertex** v) { stageAt<Edge::Top>(count, v); }
void bottomStage(int count, RasterVertex** v) { stageAt<Edge::Bottom>(count, v); }
void leftStage(int count, RasterVertex** v) { stageAt<Edge::Left>(count, v); }
void rightStage(int count, RasterVertex** v) { stageAt<Edge::Right>(count, v); }

// ---- Chains -----------------------------------------------------------------

void buildPolygonChain(RenderState& s, PolygonFunction fill, ClipAttributes attributes)
{
    switch (attributes) {
    case ClipAttributes::Position:
        s.intersectAtZ = intersectPositionAtZ;
        s.intersectAtY = intersectPositionAtY;
        s.intersectAtX = intersectPositionAtX;
        break;
    case ClipAttributes::TexCoords:
        s.intersectAtZ = intersectTexturedAtZ;
        s.intersectAtY = intersectTexturedAtY;
        s.intersectAtX = intersectTexturedAtX;
        break;
    case ClipAttributes::EnvCoords:
        s.intersectAtZ = intersectEnvAtZ;
        s.intersectAtY = intersectEnvAtY;
        s.intersectAtX = intersectEnvAtX;
        break;
    }
    s.polygonFill = fill;

    // Built from the far end; each edge stage only when its bit is set.
    const uint32_t mask = s.clipMask & 0xFF;
    PolygonFunction next = fill;
    if (mask & ClipRight)
        next = rightStage;
    if (mask & ClipLeft) {
        s.afterLeft = next;
        next = leftStage;
    }
    if (mask & ClipBottom) {
        s.afterBottom = next;
        next = bottomStage;
    }
    if (mask & ClipTop) {
        s.afterTop = next;
        next = topStage;
    }
    if (mask & (ClipNear | 0x02)) {
        s.afterNear = next;
        s.polygonEntry = nearStage;
    } else {
        s.afterProject = next;
        s.polygonEntry = projectStage;
    }

    guardedAttributes = attributes;
    insideEdges = mask & (ClipTop | ClipBottom | ClipLeft | ClipRight);
    const bool shortCuts = rasterKernels().shortCuts;
    insideFill = (insideEdges != 0 && shortCuts) ? fill : nullptr;
    fastProjection = shortCuts;
    passUnclipped = shortCuts;
}

void buildOutlineChain(RenderState& s, PolygonFunction outline)
{
    s.intersectAtZ = intersectPositionAtZ;
    s.afterNear = outline;
    s.polygonEntry = nearStage;
    guardedAttributes = ClipAttributes::Position; // the line function clips every edge
    insideFill = nullptr;
    fastProjection = rasterKernels().shortCuts;
    passUnclipped = false;
}

} // namespace Raster
} // namespace Heron
