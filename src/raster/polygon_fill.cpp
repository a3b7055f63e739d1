// Polygon fillers' set-up: the top and bottom vertex, the depth plane, the
// u/z, v/z, 1/z transform around the walk, the subdivision of large solid
// polygons, and installing a path's walker and spans from the kernel table.
// The walkers are in polygon_walk.cpp (plain), polygon_walk_batched.cpp and
// polygon_walk_avx2.cpp (the faster forms) and solid_walk.cpp.
#include "raster/polygon_fill.h"

#include "pixels/bitmap.h"
#include "raster/clip.h"
#include "raster/polygon_walk.h"
#include "raster/raster_form.h"
#include "raster/span_fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace Heron {
namespace Raster {

namespace {

// Solid polygons whose longest edge is longer than 64 pixels are split, at
// most six levels deep: the solid spans keep one depth value per run.
constexpr double SubdivideLength2 = 4096.0;
constexpr int SubdivideLevels = 6;

bool acceptable(int count, RasterVertex* const* v)
{
    if (count < 3 || count > MaxPolygonVertices || v == nullptr)
        return false;
    for (int i = 0; i < count; ++i) {
        if (v[i] == nullptr || !std::isfinite(v[i]->x) || !std::isfinite(v[i]->y) || !std::isfinite(v[i]->z))
            return false;
    }
    return true;
}

// The faster forms' polygon entry: acceptable() and the top and bottom
// search of findTopAndBottom in one pass over the list, the top and bottom
// coordinates held instead of read again through it. A coordinate is
// infinite or NaN when its exponent bits are all ones; the largest masked
// exponent of all is that value then.
struct TopAndBottom {
    int top = 0, bottom = 0;
    float topY = 0;
    float bottomY = 0;
};

[[gnu::always_inline]] inline bool acceptedTopAndBottom(int count, RasterVertex* const* v, TopAndBottom& found)
{
    if (count < 3 || count > MaxPolygonVertices || v == nullptr || v[0] == nullptr)
        return false;
    constexpr uint32_t exponent = 0x7F800000;
#if HERON_X86_SSE2
    // x, y and z in three lanes: a lane whose exponent bits are all ones.
    const __m128i exponents = _mm_set1_epi32(int(exponent));
    auto infinite = [&exponents](const RasterVertex& p) {
        const __m128i xy = _mm_castpd_si128(_mm_load_sd(reinterpret_cast<const double*>(&p.x)));
        const __m128i xyz = _mm_unpacklo_epi64(xy, _mm_castps_si128(_mm_load_ss(&p.z)));
        return _mm_cmpeq_epi32(_mm_and_si128(xyz, exponents), exponents);
    };
    __m128i anyInfinite = infinite(*v[0]);
#else
    auto highestExponent = [](const RasterVertex& p) {
        uint32_t x, y, z;
        std::memcpy(&x, &p.x, 4);
        std::memcpy(&y, &p.y, 4);
        std::memcpy(&z, &p.z, 4);
        return std::max(x & exponent, std::max(y & exponent, z & exponent));
    };
    uint32_t highest = highestExponent(*v[0]);
#endif
    int top = 0, bottom = 0;
    float topY = v[0]->y, topX = v[0]->x, bottomY = topY;
    for (int i = 1; i < count; ++i) {
        const RasterVertex* p = v[i];
        if (p == nullptr)
            return false;
#if HERON_X86_SSE2
        anyInfinite = _mm_or_si128(anyInfinite, infinite(*p));
#else
        highest = std::max(highest, highestExponent(*p));
#endif
        const float y = p->y;
        if (y > bottomY) {
            bottom = i;
            bottomY = y;
        } else if (y < topY || (y == topY && p->x < topX)) {
            top = i;
            topY = y;
            topX = p->x;
        }
    }
    found = {top, bottom, topY, bottomY};
#if HERON_X86_SSE2
    return _mm_movemask_epi8(anyInfinite) == 0;
#else
    return highest != exponent;
#endif
}

// The same search for a list already accepted (the solid path's pieces).
TopAndBottom searchTopAndBottom(int count, RasterVertex* const* v)
{
    int top = 0, bottom = 0;
    float topY = v[0]->y, topX = v[0]->x, bottomY = topY;
    for (int i = 1; i < count; ++i) {
        const float y = v[i]->y;
        if (y > bottomY) {
            bottom = i;
            bottomY = y;
        } else if (y < topY || (y == topY && v[i]->x < topX)) {
            top = i;
            topY = y;
            topX = v[i]->x;
        }
    }
    return {top, bottom, topY, bottomY};
}

// What findTopAndBottom stores, from the search above.
void storeTopAndBottom(const TopAndBottom& found)
{
    RasterSetup& r = rasterSetup;
    r.topIndex = found.top;
    r.bottomIndex = found.bottom;
#if HERON_WASM_SIMD128
    const v128_t lines = ceilLines2(wasm_f64x2_make(double(found.topY), double(found.bottomY)));
    r.firstLine = wasm_i32x4_extract_lane(lines, 0);
    r.endLine = wasm_i32x4_extract_lane(lines, 1);
#else
    r.firstLine = ceilLineFast(found.topY);
    r.endLine = ceilLineFast(found.bottomY);
#endif
}

#if HERON_X86_SSE2
// texturedFill's two passes over a triangle of three distinct records, the
// divides two at a time: the pass before the walk, and the values the pass
// after it gives the records, computed before the walk (which reads the
// records and writes none). The same quotients, products and roundings per
// lane as the scalar passes.
template <class Coordinates>
[[gnu::always_inline]] inline void texturedTriangleWalk(RasterVertex** v)
{
    RasterVertex& p0 = *v[0];
    RasterVertex& p1 = *v[1];
    RasterVertex& p2 = *v[2];
    const __m128d one = _mm_set1_pd(1.0);
    // 1 / z, and 1 / (1/z) of the rounded 1/z.
    const __m128d q01 = _mm_div_pd(one, _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(&p0.z), _mm_load_ss(&p1.z))));
    const __m128d q22 = _mm_div_pd(one, _mm_set1_pd(double(p2.z)));
    const __m128 qf = _mm_movelh_ps(_mm_cvtpd_ps(q01), _mm_cvtpd_ps(q22)); // q0, q1, q2, q2 as floats
    const __m128d back01 = _mm_div_pd(one, _mm_cvtps_pd(qf));
    const __m128d back22 = _mm_div_pd(one, _mm_cvtps_pd(_mm_movehl_ps(qf, qf)));
    const __m128 zBack = _mm_movelh_ps(_mm_cvtpd_ps(back01), _mm_cvtpd_ps(back22));
    // Per record: the two coordinates over z, and those times 1 / (1/z).
    auto pair = [](RasterVertex& p) {
        return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(&Coordinates::first(p)), _mm_load_ss(&Coordinates::second(p))));
    };
    const __m128 over0 = _mm_cvtpd_ps(_mm_mul_pd(pair(p0), _mm_unpacklo_pd(q01, q01)));
    const __m128 over1 = _mm_cvtpd_ps(_mm_mul_pd(pair(p1), _mm_unpackhi_pd(q01, q01)));
    const __m128 over2 = _mm_cvtpd_ps(_mm_mul_pd(pair(p2), q22));
    alignas(16) float back[3][4];
    _mm_store_ps(back[0], _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(over0), _mm_unpacklo_pd(back01, back01))));
    _mm_store_ps(back[1], _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(over1), _mm_unpackhi_pd(back01, back01))));
    _mm_store_ps(back[2], _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(over2), back22)));
    alignas(16) float z[4];
    _mm_store_ps(z, zBack);
    auto store = [](RasterVertex& p, __m128 pairValue, float q) {
        _mm_store_ss(&Coordinates::first(p), pairValue);
        _mm_store_ss(&Coordinates::second(p), _mm_shuffle_ps(pairValue, pairValue, 1));
        p.z = q;
    };
    store(p0, over0, _mm_cvtss_f32(qf));
    store(p1, over1, _mm_cvtss_f32(_mm_shuffle_ps(qf, qf, 1)));
    store(p2, over2, _mm_cvtss_f32(_mm_movehl_ps(qf, qf)));
    rasterSetup.triangleFill(3, v);
    RasterVertex* const records[3] = {&p0, &p1, &p2};
    for (int i = 0; i < 3; ++i) {
        Coordinates::first(*records[i]) = back[i][0];
        Coordinates::second(*records[i]) = back[i][1];
        records[i]->z = z[i];
    }
}
#elif HERON_WASM_SIMD128
// texturedFill's two passes over a triangle of three distinct records as in
// the SSE2 form, with WebAssembly's vectors of two doubles: the same
// quotients, products and roundings per lane as the scalar passes.
template <class Coordinates>
[[gnu::always_inline]] inline void texturedTriangleWalk(RasterVertex** v)
{
    RasterVertex& p0 = *v[0];
    RasterVertex& p1 = *v[1];
    RasterVertex& p2 = *v[2];
    const v128_t one = wasm_f64x2_splat(1.0);
    auto floats = [](v128_t low, v128_t high) { // four floats of two pairs of doubles
        return wasm_i64x2_shuffle(opaqueVector(wasm_f32x4_demote_f64x2_zero(low)),
                                  opaqueVector(wasm_f32x4_demote_f64x2_zero(high)), 0, 2);
    };
    auto low = [](v128_t f) { return wasm_f64x2_promote_low_f32x4(f); };
    auto high = [](v128_t f) { return wasm_f64x2_promote_low_f32x4(wasm_i64x2_shuffle(f, f, 1, 1)); };
    // 1 / z, and 1 / (1/z) of the rounded 1/z, as doubles and as floats.
    const v128_t q01 = wasm_f64x2_div(one, wasm_f64x2_make(double(p0.z), double(p1.z)));
    const v128_t q22 = wasm_f64x2_div(one, wasm_f64x2_splat(double(p2.z)));
    const v128_t q = floats(q01, q22); // q0, q1, q2, q2
    const v128_t back01 = wasm_f64x2_div(one, low(q)), back22 = wasm_f64x2_div(one, high(q));
    const v128_t zBack = floats(back01, back22);
    // Per record: the two coordinates over z, and those times 1 / (1/z).
    const v128_t pairs01 = wasm_f32x4_make(Coordinates::first(p0), Coordinates::second(p0), Coordinates::first(p1),
                                           Coordinates::second(p1));
    const v128_t pairs2 = wasm_f32x4_make(Coordinates::first(p2), Coordinates::second(p2), 0.0f, 0.0f);
    const v128_t over01 = floats(wasm_f64x2_mul(low(pairs01), wasm_i64x2_shuffle(q01, q01, 0, 0)),
                                 wasm_f64x2_mul(high(pairs01), wasm_i64x2_shuffle(q01, q01, 1, 1)));
    const v128_t over2 = floats(wasm_f64x2_mul(low(pairs2), q22), q22);
    const v128_t againOver01 = floats(wasm_f64x2_mul(low(over01), wasm_i64x2_shuffle(back01, back01, 0, 0)),
                                      wasm_f64x2_mul(high(over01), wasm_i64x2_shuffle(back01, back01, 1, 1)));
    const v128_t againOver2 = floats(wasm_f64x2_mul(low(over2), back22), back22);
    // Lane by lane into the records (one instruction a value).
    auto put = [](float& to, v128_t from, auto lane) { wasm_v128_store32_lane(&to, from, decltype(lane)::value); };
    using Lane0 = std::integral_constant<int, 0>;
    using Lane1 = std::integral_constant<int, 1>;
    using Lane2 = std::integral_constant<int, 2>;
    using Lane3 = std::integral_constant<int, 3>;
    auto putAll = [&](v128_t pairs01, v128_t pairs2, v128_t z) {
        put(Coordinates::first(p0), pairs01, Lane0 {});
        put(Coordinates::second(p0), pairs01, Lane1 {});
        put(p0.z, z, Lane0 {});
        put(Coordinates::first(p1), pairs01, Lane2 {});
        put(Coordinates::second(p1), pairs01, Lane3 {});
        put(p1.z, z, Lane1 {});
        put(Coordinates::first(p2), pairs2, Lane0 {});
        put(Coordinates::second(p2), pairs2, Lane1 {});
        put(p2.z, z, Lane2 {});
    };
    putAll(over01, over2, q);
    rasterSetup.triangleFill(3, v);
    putAll(againOver01, againOver2, zBack);
}
#endif

// Textured set-up: the walker interpolates first/z, second/z and 1/z
// linearly in screen space; the records get their values back afterwards.
template <class Coordinates, bool Fast>
void texturedFill(int count, RasterVertex** v)
{
    RasterSetup& r = rasterSetup;
    if constexpr (Fast) {
        TopAndBottom found;
        if (!acceptedTopAndBottom(count, v, found) || r.triangleFill == nullptr ||
            !prepareTarget(r.fillPixelBytes, r.fillDepth))
            return;
        storeTopAndBottom(found);
    } else {
        if (!acceptable(count, v) || r.triangleFill == nullptr || !prepareTarget(r.fillPixelBytes, r.fillDepth))
            return;
        findTopAndBottom(count, v);
    }
#if HERON_X86_SSE2 || HERON_WASM_SIMD128
    if constexpr (Fast) {
        if (count == 3 && v[0] != v[1] && v[1] != v[2] && v[0] != v[2]) {
            texturedTriangleWalk<Coordinates>(v);
            return;
        }
    }
#endif
    auto divideByZ = [&]() {
        for (int i = 0; i < count; ++i) {
            RasterVertex& vertex = *v[i];
            const double q = 1.0 / double(vertex.z);
            Coordinates::first(vertex) = float(Coordinates::first(vertex) * q);
            Coordinates::second(vertex) = float(Coordinates::second(vertex) * q);
            vertex.z = float(q);
        }
    };
    divideByZ();
    r.triangleFill(count, v);
    divideByZ(); // 1 / (1/z) is z again, up to rounding
}

// --- Solid path: subdivision and set-up.

// `whole`: the faster forms' search of the list as it came in, when it is
// not split.
template <bool Depth, bool Fast>
void solidSetup(int count, RasterVertex** v, const TopAndBottom* whole)
{
    if constexpr (Fast)
        storeTopAndBottom(whole != nullptr ? *whole : searchTopAndBottom(count, v));
    else
        findTopAndBottom(count, v);
    // The faster forms' walker sets the depth plane up itself, when a row
    // of the polygon may draw.
    if constexpr (Depth && !Fast)
        solidDepthPlane(v);
    if (rasterSetup.triangleFill != nullptr)
        rasterSetup.triangleFill(count, v);
}

template <bool Depth, bool Fast>
void subdivide(int count, RasterVertex** v, int level, const TopAndBottom* whole = nullptr)
{
    // The longest edge A -> B; the first of equal lengths wins.
    int a = 0;
    double longest = -1.0;
#if HERON_X86_SSE2
    if constexpr (Fast) {
        // The same differences, squares and sum, x and y in the two lanes,
        // each vertex converted once.
        auto point = [](const RasterVertex& p) {
            return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&p.x))));
        };
        const __m128d start = point(*v[0]);
        __m128d p = start;
        for (int i = 0; i < count; ++i) {
            const __m128d q = i + 1 == count ? start : point(*v[i + 1]);
            const __m128d d = _mm_sub_pd(q, p);
            const __m128d squares = _mm_mul_pd(d, d);
            const double length2 = _mm_cvtsd_f64(_mm_add_sd(squares, _mm_unpackhi_pd(squares, squares)));
            if (length2 > longest) {
                longest = length2;
                a = i;
            }
            p = q;
        }
    } else
#endif
    {
        for (int i = 0; i < count; ++i) {
            const RasterVertex& p = *v[i];
            const RasterVertex& q = *v[nextIndex(i, count)];
            const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
            const double length2 = dx * dx + dy * dy;
            if (length2 > longest) {
                longest = length2;
                a = i;
            }
        }
    }
    if (!(longest > SubdivideLength2)) {
        solidSetup<Depth, Fast>(count, v, whole);
        return;
    }
    const int b = nextIndex(a, count);
    const RasterVertex& A = *v[a];
    const RasterVertex& B = *v[b];

    // The vertex farthest from the line through A and B, measured along x
    // (along the line x = m y + c); none when all lie on it.
    const double m = B.y == A.y ? 0.0 : (double(B.x) - A.x) / (double(B.y) - A.y);
    const double c = A.x - m * A.y;
    int f = -1;
    double farthest = 0.0;
    for (int i = 0; i < count; ++i) {
        if (i == a || i == b)
            continue;
        const double d = m * v[i]->y + c - v[i]->x;
        if (d * d > farthest) {
            farthest = d * d;
            f = i;
        }
    }
    if (f < 0) {
        solidSetup<Depth, Fast>(count, v, whole);
        return;
    }

    // The midpoint, cut like a screen edge with A as the outside end.
    RasterVertex middle = A;
    const double dx = double(B.x) - A.x, dy = double(B.y) - A.y;
    if (dy * dy < dx * dx)
        intersectPositionAtX(&middle, v[a], v[b], float(A.x + 0.5 * dx));
    else
        intersectPositionAtY(&middle, v[a], v[b], float(A.y + 0.5 * dy));

    // P1: F, the vertices after F up to A, the midpoint. P2: the midpoint,
    // B, the vertices after B up to F. Both keep the winding.
    RasterVertex* first[MaxPolygonVertices];
    RasterVertex* second[MaxPolygonVertices];
    int firstCount = 0, secondCount = 0;
    for (int i = f;; i = nextIndex(i, count)) {
        first[firstCount++] = v[i];
        if (i == a)
            break;
    }
    first[firstCount++] = &middle;
    second[secondCount++] = &middle;
    for (int i = b;; i = nextIndex(i, count)) {
        second[secondCount++] = v[i];
        if (i == f)
            break;
    }

    for (auto [list, n] : {std::pair<RasterVertex**, int> {first, firstCount}, {second, secondCount}}) {
        if (level < SubdivideLevels)
            subdivide<Depth, Fast>(n, list, level + 1);
        else
            solidSetup<Depth, Fast>(n, list, nullptr);
    }
}

template <bool Depth, bool Fast>
void solidFill(int count, RasterVertex** v)
{
    if constexpr (Fast) {
        TopAndBottom found;
        if (!acceptedTopAndBottom(count, v, found) || !prepareTarget(rasterSetup.fillPixelBytes, Depth))
            return;
        // A triangle with no edge longer than the split length is not split:
        // subdivide's squared lengths (the same differences, squares and
        // sums), then its set-up, without its frame.
        if (count == 3) {
#if HERON_X86_SSE2
            auto point = [](const RasterVertex& p) {
                return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&p.x))));
            };
            const __m128d p0 = point(*v[0]), p1 = point(*v[1]), p2 = point(*v[2]);
            auto length2 = [](__m128d from, __m128d to) {
                const __m128d d = _mm_sub_pd(to, from);
                const __m128d squares = _mm_mul_pd(d, d);
                return _mm_cvtsd_f64(_mm_add_sd(squares, _mm_unpackhi_pd(squares, squares)));
            };
#else
            const RasterVertex &p0 = *v[0], &p1 = *v[1], &p2 = *v[2];
            auto length2 = [](const RasterVertex& from, const RasterVertex& to) {
                const double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
                return dx * dx + dy * dy;
            };
#endif
            if (!(length2(p0, p1) > SubdivideLength2) && !(length2(p1, p2) > SubdivideLength2) &&
                !(length2(p2, p0) > SubdivideLength2)) {
                solidSetup<Depth, Fast>(count, v, &found);
                return;
            }
        }
        subdivide<Depth, Fast>(count, v, 0, &found);
    } else {
        if (!acceptable(count, v) || !prepareTarget(rasterSetup.fillPixelBytes, Depth))
            return;
        subdivide<Depth, Fast>(count, v, 0);
    }
}

// --- Installing a path.

// Whether the span member can read every texel it may address: pixels (and
// a palette) present, texels and palette entries of the size it reads, and
// the largest offset its addressing yields inside the pixel block.
bool texelsReadable(const Bitmap& texture, bool indexed, bool frame16, uint32_t maxOffset)
{
    const int32_t entryBytes = frame16 ? 2 : 4;
    if (texture.pixels == nullptr)
        return false;
    uint64_t texelBytes;
    if (indexed) {
        if (texture.palette == nullptr || texture.format.paletteBytes != entryBytes ||
            texture.format.bytesPerPixel != 1)
            return false;
        texelBytes = 1;
    } else {
        if (texture.format.bytesPerPixel != entryBytes)
            return false;
        texelBytes = uint64_t(entryBytes);
    }
    return (uint64_t(maxOffset) + 1) * texelBytes <= uint64_t(texture.size);
}

} // namespace

void findTopAndBottom(int count, RasterVertex* const* v)
{
    RasterSetup& r = rasterSetup;
    int top = 0, bottom = 0;
    for (int i = 1; i < count; ++i) {
        if (v[i]->y > v[bottom]->y)
            bottom = i;
        else if (v[i]->y < v[top]->y)
            top = i;
        else if (v[i]->y == v[top]->y && v[i]->x < v[top]->x)
            top = i;
    }
    r.topIndex = top;
    r.bottomIndex = bottom;
    r.firstLine = ceilLine(v[top]->y);
    r.endLine = ceilLine(v[bottom]->y);
}

void solidDepthPlane(RasterVertex* const* v)
{
    RasterSetup& r = rasterSetup;
    const RasterVertex &p0 = *v[0], &p1 = *v[1], &p2 = *v[2];
    const double dx1 = double(p0.x) - p1.x, dx2 = double(p0.x) - p2.x;
    const double dy1 = double(p0.y) - p1.y, dy2 = double(p0.y) - p2.y;
    const double dz1 = double(p0.z) - p1.z, dz2 = double(p0.z) - p2.z;
    const double det = dy2 * dx1 - dy1 * dx2;
    r.dzdx = float((dz1 * dy2 - dz2 * dy1) / det);
    r.dzdy = float((dz2 * dx1 - dz1 * dx2) / det);
    r.dzdx16 = truncSaturated32(double(r.dzdx) * FixedOne + RoundNearest);
}

void solidPolygonFill(int count, RasterVertex** v)
{
    (rasterSetup.fastSetUp ? solidFill<false, true> : solidFill<false, false>)(count, v);
}
void solidDepthPolygonFill(int count, RasterVertex** v)
{
    (rasterSetup.fastSetUp ? solidFill<true, true> : solidFill<true, false>)(count, v);
}
void texturedPolygonFill(int count, RasterVertex** v)
{
    (rasterSetup.fastSetUp ? texturedFill<TextureCoordinates, true> : texturedFill<TextureCoordinates, false>)(count,
                                                                                                               v);
}
void sphereMapPolygonFill(int count, RasterVertex** v)
{
    (rasterSetup.fastSetUp ? texturedFill<EnvironmentCoordinates, true>
                           : texturedFill<EnvironmentCoordinates, false>)(count, v);
}
void skipPolygon(int, RasterVertex**) { }

FillFunction installFillPath(RasterPath path)
{
    const RenderState& s = renderState;
    RasterSetup& r = rasterSetup;
    const bool frame16 = s.frame != nullptr && is16BitFrame(s.frame->format.code);
    const bool colorKey = (s.caps & CapBitColorKey) != 0;
    r.fillPixelBytes = frame16 ? 2 : 4;
    const RasterKernels& kernels = rasterKernels();
    r.fastSetUp = kernels.shortCuts;
    r.spanWide = SpanSlot {};

    switch (path) {
    case RasterPath::None:
    case RasterPath::Wireframe: return nullptr;

    case RasterPath::Solid:
    case RasterPath::SolidDepth: {
        const bool depth = path == RasterPath::SolidDepth;
        r.fillDepth = depth;
        r.spanFill = kernels.wideSpan(*findFillSpan(SpanFamily::Solid, false, frame16, false, depth));
        r.triangleFill = kernels.solidWalker(depth, frame16);
        return depth ? solidDepthPolygonFill : solidPolygonFill;
    }

    case RasterPath::Textured:
    case RasterPath::TexturedDepth: {
        const bool depth = path == RasterPath::TexturedDepth;
        r.fillDepth = depth;
        r.triangleFill = kernels.texturedWalker(depth ? TexturedWithDepth : TexturedNoDepth);
        FillFunction fill = skipPolygon;
        const Bitmap* texture = s.texture;
        if (texture == nullptr)
            return fill;
        const bool indexed = isIndexedFormat(texture->format.code);
        const bool size256 = texture->width == 256 && texture->height == 256;
        uint32_t maxOffset = 0xFFFF;
        if (!size256) {
            const TexelMasks masks = texelMasks(texture->log2Width, texture->log2Height);
            r.uMask = masks.uMask;
            r.vMask = masks.vMask;
            r.vShift = masks.vShift;
            if (r.vShift > 31) // a texture wider than 2^16 texels
                return fill;
            maxOffset = (r.uMask >> 16) | (r.vMask >> r.vShift);
        }
        const FillSpan* member =
            findFillSpan(size256 ? SpanFamily::Texture256 : SpanFamily::TexturePow2, indexed, frame16, colorKey, depth);
        if (!frame16)
            if (const FillFunction direct = kernels.directTexturedWalker(indexed, size256, colorKey, depth))
                r.triangleFill = direct;
        r.spanFill = member->function;
        r.spanWide = kernels.wideSpan(*member);
        r.texPixels = texture->pixels;
        r.texPalette = indexed ? texture->palette : nullptr;
        if (texelsReadable(*texture, indexed, frame16, maxOffset))
            fill = texturedPolygonFill;
        return fill;
    }

    case RasterPath::SphereMapDepth: {
        r.fillDepth = true;
        r.triangleFill = kernels.texturedWalker(SphereMapWithDepth);
        FillFunction fill = skipPolygon;
        const Bitmap* texture = s.envTexture;
        if (texture == nullptr)
            return fill;
        const bool indexed = isIndexedFormat(texture->format.code);
        const FillSpan* member = findFillSpan(SpanFamily::SphereMap, indexed, frame16, false, true);
        if (!frame16)
            if (const FillFunction direct = kernels.directSphereMapWalker(indexed))
                r.triangleFill = direct;
        r.spanFill = member->function;
        r.spanWide = kernels.wideSpan(*member);
        r.envPixels = texture->pixels;
        r.envPalette = indexed ? texture->palette : nullptr;
        // The environment spans address texels as in a 256 x 256 block
        // whatever the size: in a larger square power-of-two texture those
        // offsets stay inside it (texelsReadable checks the block itself).
        const bool square =
            texture->width == texture->height && texture->width >= 256 && (texture->width & (texture->width - 1)) == 0;
        if (square && texelsReadable(*texture, indexed, frame16, 0xFFFF))
            fill = sphereMapPolygonFill;
        return fill;
    }
    }
    return nullptr;
}

} // namespace Raster
} // namespace Heron
