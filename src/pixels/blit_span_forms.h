// The blit's span functions as the vector forms see them (used inside the
// pixels folder only): the 21 combinations in member order, and each vector
// form's functions in that order, from its own file (blit_spans_sse42.cpp,
// blit_spans_avx2.cpp, blit_spans_simd128.cpp).
#pragma once

#include "pixels/blit_spans.h"
#include "pixels/span_rules.h"

#include <array>
#include <tuple>

namespace Heron {
namespace Spans {

template <class R, class S, class D>
struct Combination {
    using Rule = R;
    using Src = S;
    using Dst = D;
};

// The 21 combinations; each becomes a one-to-one and a stepping member, all
// the one-to-one members first.
using Combinations =
    std::tuple<Combination<CopyRule, FromARGB8888, ToARGB8888>, Combination<CopyRule, FromARGB8888, ToRGB565>,
               Combination<CopyRule, FromIndexed8Pal32, ToARGB8888>, Combination<CopyRule, FromRGB565, ToRGB565>,
               Combination<CopyRule, FromIndexed8Pal16, ToRGB565>, Combination<ColorKeyRule, FromARGB8888, ToARGB8888>,
               Combination<ColorKeyRule, FromIndexed8Pal32, ToARGB8888>,
               Combination<ColorKeyRule, FromRGB565, ToRGB565>, Combination<ColorKeyRule, FromIndexed8Pal16, ToRGB565>,
               Combination<AddRule, FromARGB8888, ToARGB8888>, Combination<AddRule, FromIndexed8Pal32, ToARGB8888>,
               Combination<AddRule, FromRGB565, ToRGB565>, Combination<AddRule, FromIndexed8Pal16, ToRGB565>,
               Combination<SubtractRule, FromARGB8888, ToARGB8888>,
               Combination<SubtractRule, FromIndexed8Pal32, ToARGB8888>,
               Combination<SubtractRule, FromRGB565, ToRGB565>, Combination<SubtractRule, FromIndexed8Pal16, ToRGB565>,
               Combination<AlphaRule, FromARGB8888, ToARGB8888>, Combination<AlphaRule, FromIndexed8Pal32, ToARGB8888>,
               Combination<AlphaRule, FromARGB8888, ToRGB565>, Combination<AlphaRule, FromIndexed8Pal32, ToRGB565>>;

static_assert(2 * std::tuple_size_v<Combinations> == BlitSpanCount, "21 combinations, two stepping kinds each");

// One form's function of every member, in member order: Form::row<Rule,
// Src, Dst, Step>.
template <class Form, class... C>
constexpr std::array<SpanFunction, 2 * sizeof...(C)> rowsOf(std::tuple<C...>*)
{
    return {{Form::template row<typename C::Rule, typename C::Src, typename C::Dst, OneToOne>...,
             Form::template row<typename C::Rule, typename C::Src, typename C::Dst, Stepping>...}};
}

template <class Form>
constexpr std::array<SpanFunction, BlitSpanCount> formRows = rowsOf<Form>(static_cast<Combinations*>(nullptr));

} // namespace Spans

// Each vector form's functions in member order; null in builds without the
// form.
const SpanFunction* sse42Spans();
const SpanFunction* avx2Spans();
const SpanFunction* simd128Spans();

} // namespace Heron
