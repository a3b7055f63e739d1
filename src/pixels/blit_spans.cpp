// The span table: every (blend mode, source format, destination format,
// stepping kind) that has a span function, instantiated once from the rule
// policies in its plain form, with each member's vector forms (from their own
// files) put in at the first use; and the table of the running form's
// functions.
#include "pixels/blit_span_forms.h"

#include "foundation/simd.h"

#include <array>

namespace Heron {

namespace {

using namespace Spans;

template <class Rule, class Src, class Dst, class Step>
constexpr SpanMember memberOf()
{
    constexpr SpanFunction plain = &plainRow<Rule, Src, Dst, Step>;
    return {Rule::mode,  Src::code,  Dst::code, Step::oneToOne, {plain, plain, plain, plain, plain},
            Rule::label, Src::label, Dst::label};
}

template <class... C>
constexpr std::array<SpanMember, 2 * sizeof...(C)> membersOf(std::tuple<C...>*)
{
    return {{memberOf<typename C::Rule, typename C::Src, typename C::Dst, OneToOne>()...,
             memberOf<typename C::Rule, typename C::Src, typename C::Dst, Stepping>()...}};
}

// The members with each form's functions by CpuForm: a form without code of
// its own holds the next form down, the fallback chain to the plain one.
std::array<SpanMember, BlitSpanCount> buildTable()
{
    std::array<SpanMember, BlitSpanCount> table = membersOf(static_cast<Combinations*>(nullptr));
    const SpanFunction* const own[CpuFormCount] = {nullptr, nullptr, sse42Spans(), avx2Spans(), simd128Spans()};
    for (size_t i = 0; i < table.size(); ++i)
        for (int form = 1; form < CpuFormCount; ++form)
            table[i].forms[form] = own[form] != nullptr ? own[form][i] : table[i].forms[form - 1];
    return table;
}

const std::array<SpanMember, BlitSpanCount>& spanTable()
{
    static const std::array<SpanMember, BlitSpanCount> table = buildTable();
    return table;
}

// The forms this build has code for.
constexpr CpuForms builtForms = formBit(CpuForm::Plain) |
    (HERON_X86_SSE2 ? formBit(CpuForm::Sse42) | formBit(CpuForm::Avx2) : 0) |
    (HERON_WASM_SIMD128 ? formBit(CpuForm::Simd128) : 0);

BlitTable tableOf(CpuForm form)
{
    BlitTable table {};
    table.form = form;
    table.rowShortCuts = form != CpuForm::Plain;
    for (size_t i = 0; i < BlitSpanCount; ++i)
        table.spans[i] = spanTable()[i].forms[int(form)];
    return table;
}

BlitTable& runningTable()
{
    static BlitTable table = tableOf(startingForm("HERON_PLAIN_BLIT", "HERON_BLIT_FORM", builtForms));
    return table;
}

} // namespace

std::string SpanMember::name() const
{
    return std::string(blendLabel) + " " + sourceLabel + " -> " + destinationLabel +
        (oneToOne ? ", one-to-one" : ", stepping");
}

const SpanMember* spanMembers() { return spanTable().data(); }

size_t spanMemberCount() { return spanTable().size(); }

const SpanMember* findSpan(int32_t blendMode, int32_t sourceCode, int32_t destinationCode, bool oneToOne)
{
    for (const SpanMember& member : spanTable())
        if (member.blendMode == blendMode && member.sourceCode == sourceCode &&
            member.destinationCode == destinationCode && member.oneToOne == oneToOne)
            return &member;
    return nullptr;
}

const BlitTable& blitTable() { return runningTable(); }

const BlitTable& plainBlitTable()
{
    static const BlitTable table = tableOf(CpuForm::Plain);
    return table;
}

CpuForms blitForms() { return builtForms; }

CpuForm widestBlitForm() { return fitForm(CpuForm::Simd128, builtForms); }

void setBlitForm(CpuForm form) { runningTable() = tableOf(fitForm(form, builtForms)); }

CpuForm blitForm() { return runningTable().form; }

} // namespace Heron
