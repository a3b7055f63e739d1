// The table of the rasterizer's kernels: each form's table starts from the
// form below it and puts its own kernels in, down to the plain reference.
#include "raster/raster_form.h"

#include "raster/lines.h"
#include "raster/raster_kernels.h"

namespace Heron {
namespace Raster {

namespace {

constexpr CpuForms builtForms = formBit(CpuForm::Plain) | (HERON_X86_SSE2 ? formBit(CpuForm::Sse2) : 0) |
    (HERON_X86_AVX2 ? formBit(CpuForm::Avx2) : 0) | (HERON_WASM_SIMD128 ? formBit(CpuForm::Simd128) : 0);

// Field by field: form, shortCuts, solidWalker, texturedWalker,
// directTexturedWalker, directSphereMapWalker, wideSpan, lineRun,
// transformMeshVertices, projectVertexGroups, facingFaces.
const RasterKernels plainKernels {
    CpuForm::Plain,          false,         plainSolidWalker, plainTexturedWalker,           noDirectTexturedWalker,
    noDirectSphereMapWalker, plainWideSpan, plainLineRun,     transformMeshVerticesBaseline, projectNoVertexGroups,
    facingFacesBaseline};

// The exact short cuts, in portable code with SSE2 parts where the build
// has them.
RasterKernels sse2Kernels(CpuForm form)
{
    RasterKernels k = plainKernels;
    k.form = form;
    k.shortCuts = true;
    k.solidWalker = sse2SolidWalker;
    putSse2TexturedWalkers(k);
    k.lineRun = tabledLineRun;
    return k;
}

RasterKernels avx2Kernels()
{
    RasterKernels k = sse2Kernels(CpuForm::Avx2);
#if HERON_X86_AVX2
    k.solidWalker = avx2SolidWalker;
    putAvx2TexturedWalkers(k);
    k.wideSpan = avx2WideSpan;
    k.transformMeshVertices = transformMeshVerticesAvx2;
    k.projectVertexGroups = projectVertexPairsAvx2;
    k.facingFaces = facingFacesAvx2;
#endif
    return k;
}

RasterKernels simd128Kernels()
{
    RasterKernels k = sse2Kernels(CpuForm::Simd128);
#if HERON_WASM_SIMD128
    putSimd128TexturedWalkers(k);
    k.wideSpan = simd128WideSpan;
    k.solidWalker = simd128SolidWalker;
    k.transformMeshVertices = transformMeshVerticesSimd128;
    k.projectVertexGroups = projectVerticesSimd128;
    k.facingFaces = facingFacesSimd128;
#endif
    return k;
}

// The forms' tables, by CpuForm; only the fitted forms' are used.
const RasterKernels* tables()
{
    static const RasterKernels all[CpuFormCount] = {plainKernels, sse2Kernels(CpuForm::Sse2),
                                                    sse2Kernels(CpuForm::Sse42), avx2Kernels(), simd128Kernels()};
    return all;
}

const RasterKernels*& running()
{
    static const RasterKernels* table =
        &rasterKernelsOf(startingForm("HERON_PLAIN_RASTER", "HERON_RASTER_FORM", builtForms));
    return table;
}

} // namespace

const RasterKernels& rasterKernelsOf(CpuForm form) { return tables()[int(fitForm(form, builtForms))]; }

const RasterKernels& rasterKernels() { return *running(); }

CpuForms builtRasterForms() { return builtForms; }

CpuForm widestRasterForm() { return fitForm(CpuForm::Simd128, builtForms); }

void setRasterForm(CpuForm form) { running() = &rasterKernelsOf(form); }

CpuForm rasterForm() { return rasterKernels().form; }

} // namespace Raster
} // namespace Heron
