// The vector forms of the span functions, written once against a vector
// policy `Vec` (four pixels in SSE or WebAssembly SIMD128 registers, eight in
// AVX2 registers) that the including file defines in the enclosing namespace
// just before it includes this file; included once per instruction set, so it has no
// include guard. Every form gives exactly what Spans::plainRow gives: the
// vector rules below are the per-pixel rules of span_rules.h, lane by lane.
//
// Vec provides: T, lanes, load, store, fromPixels (lanes scalar values),
// doubled (lanes/2 pixels, each twice), evens (every second of 2 x lanes
// pixels), the rules keyed, add, subtract, alpha on ARGB8888 lanes,
// keyed565, add565, subtract565 on RGB565 lanes, and for RGB565 destinations
// of ARGB8888 lanes loadNarrow/storeNarrow (lanes 16-bit pixels), widen565
// and pack565.

// Source pixels for the next `lanes` destination pixels of a general row:
// one scalar fetch per lane.
template <class Src, class Step>
inline typename Vec::T fetchLanes(const uint8_t* src, uint32_t k, uint32_t sx, uint32_t step, const uint8_t* palette)
{
    uint32_t values[Vec::lanes];
    for (uint32_t lane = 0; lane < Vec::lanes; ++lane) {
        const uint32_t i = Step::oneToOne ? k + lane : (sx + lane * step) >> 16;
        values[lane] = Src::pixel(src, i, palette);
    }
    return Vec::fromPixels(values);
}

template <class Rule>
inline typename Vec::T combine(typename Vec::T d, typename Vec::T s)
{
    if constexpr (Rule::mode == Copy)
        return s;
    else if constexpr (Rule::mode == ColorKey)
        return Vec::keyed(d, s);
    else if constexpr (Rule::mode == Add)
        return Vec::add(d, s);
    else if constexpr (Rule::mode == Subtract)
        return Vec::subtract(d, s);
    else
        return Vec::alpha(d, s);
}

// Combines `lanes` source pixels (ARGB8888 lanes) into the destination at p.
// An RGB565 destination is widened into ARGB8888 lanes (fields in the top
// bits of their bytes, as the 565 alpha rule widens them) and packed back.
template <class Rule, class Dst>
inline void writeLanes(uint8_t* p, typename Vec::T s)
{
    if constexpr (Dst::code == ARGB8888) {
        const typename Vec::T d = (Rule::readsDestination || Rule::keyed) ? Vec::load(p) : s;
        Vec::store(p, combine<Rule>(d, s));
    } else if constexpr (Rule::mode == Copy) {
        Vec::storeNarrow(p, Vec::pack565(s));
    } else {
        Vec::storeNarrow(p, Vec::pack565(Vec::alpha(Vec::widen565(Vec::loadNarrow(p)), s)));
    }
}

// Destination pixels to take one at a time before the stores fall on whole
// vectors: a vector that straddles two cache lines costs two accesses.
template <class Dst>
inline uint32_t alignmentPeel(const uint8_t* dst, uint32_t count)
{
    constexpr uint32_t vectorBytes = uint32_t(Dst::bytes) * Vec::lanes;
    const uint32_t offset = uint32_t(reinterpret_cast<uintptr_t>(dst) % vectorBytes);
    if (offset == 0 || offset % Dst::bytes != 0)
        return 0;
    const uint32_t peel = (vectorBytes - offset) / Dst::bytes;
    return peel < count ? peel : count;
}

template <class Rule, class Src, class Dst, class Step>
void vectorRow(uint8_t* dst, const uint8_t* src, uint32_t count, uint32_t sx, uint32_t step, const uint8_t* palette)
{
    using namespace Spans;
    // The vector rules work on ARGB8888 lanes; the index-0 key of an indexed
    // source is not visible in its palette entries, so that one stays plain.
    constexpr bool vectorised = Src::wide &&
        ((Dst::code == ARGB8888 && (Rule::mode != ColorKey || Src::code == ARGB8888)) ||
         (Dst::code == RGB565 && (Rule::mode == Copy || Rule::mode == Alpha)));
    // RGB565 rows walked one-to-one: twice as many pixels per vector, in
    // 16-bit lanes.
    constexpr bool narrow = Src::code == RGB565 && Dst::code == RGB565 && Step::oneToOne &&
        (Rule::mode == ColorKey || Rule::mode == Add || Rule::mode == Subtract);
    if constexpr (Rule::mode == Copy && Step::oneToOne && Src::code == Dst::code) {
        std::memmove(dst, src, size_t(count) * Dst::bytes);
    } else if constexpr (narrow) {
        constexpr uint32_t pixels = 2 * Vec::lanes;
        uint32_t k = 0;
        for (; k + pixels <= count; k += pixels) {
            uint8_t* p = dst + 2 * size_t(k);
            const typename Vec::T s = Vec::load(src + 2 * size_t(k)), d = Vec::load(p);
            if constexpr (Rule::mode == ColorKey)
                Vec::store(p, Vec::keyed565(d, s));
            else if constexpr (Rule::mode == Add)
                Vec::store(p, Vec::add565(d, s));
            else
                Vec::store(p, Vec::subtract565(d, s));
        }
        plainRow<Rule, Src, Dst, Step>(dst + 2 * size_t(k), src + 2 * size_t(k), count - k, sx, step, palette);
    } else if constexpr (!vectorised) {
        plainRow<Rule, Src, Dst, Step>(dst, src, count, sx, step, palette);
    } else {
        constexpr uint32_t lanes = Vec::lanes;
        uint32_t k = 0;
        if constexpr (!Step::oneToOne && Src::code == ARGB8888) {
            if (step == 0x8000) {
                // Magnified twice: from an even phase, pairs of destination
                // pixels share one source pixel.
                if (count > 0 && (sx & 0xFFFF) >= 0x8000) {
                    plainRow<Rule, Src, Dst, Step>(dst, src, 1, sx, step, palette);
                    k = 1;
                    sx += step;
                }
                for (; k + lanes <= count; k += lanes, sx += lanes * step)
                    writeLanes<Rule, Dst>(dst + Dst::bytes * size_t(k), Vec::doubled(src + 4 * size_t(sx >> 16)));
            } else if (step == 0x20000) {
                // Reduced twice: every second source pixel. The load takes one
                // pixel past the last sample, so it runs only while a further
                // sample (which lies beyond that pixel) remains.
                k = alignmentPeel<Dst>(dst, count);
                plainRow<Rule, Src, Dst, Step>(dst, src, k, sx, step, palette);
                sx += k * step;
                for (; k + lanes < count; k += lanes, sx += lanes * step)
                    writeLanes<Rule, Dst>(dst + Dst::bytes * size_t(k), Vec::evens(src + 4 * size_t(sx >> 16)));
            } else {
                for (; k + lanes <= count; k += lanes, sx += lanes * step)
                    writeLanes<Rule, Dst>(dst + Dst::bytes * size_t(k),
                                          fetchLanes<Src, Step>(src, k, sx, step, palette));
            }
        } else {
            if constexpr (Step::oneToOne && Src::code == ARGB8888) {
                k = alignmentPeel<Dst>(dst, count);
                plainRow<Rule, Src, Dst, Step>(dst, src, k, sx, step, palette);
                // Two blocks per pass: the loads of the second overlap the
                // arithmetic of the first.
                for (; k + 2 * lanes <= count; k += 2 * lanes) {
                    writeLanes<Rule, Dst>(dst + Dst::bytes * size_t(k), Vec::load(src + 4 * size_t(k)));
                    writeLanes<Rule, Dst>(dst + Dst::bytes * size_t(k + lanes), Vec::load(src + 4 * size_t(k + lanes)));
                }
            }
            for (; k + lanes <= count; k += lanes) {
                typename Vec::T s;
                if constexpr (Step::oneToOne && Src::code == ARGB8888)
                    s = Vec::load(src + 4 * size_t(k));
                else
                    s = fetchLanes<Src, Step>(src, k, sx, step, palette);
                writeLanes<Rule, Dst>(dst + Dst::bytes * size_t(k), s);
                if constexpr (!Step::oneToOne)
                    sx += lanes * step;
            }
        }
        if (k < count) {
            const uint8_t* rest = Step::oneToOne ? src + size_t(k) * Src::bytes : src;
            plainRow<Rule, Src, Dst, Step>(dst + Dst::bytes * size_t(k), rest, count - k, sx, step, palette);
        }
    }
}

// This form's function of every member, for the table (blit_span_forms.h).
struct Form {
    template <class Rule, class Src, class Dst, class Step>
    static constexpr SpanFunction row = &vectorRow<Rule, Src, Dst, Step>;
};
