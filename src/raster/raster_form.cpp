// The table of the rasterizer's kernels: each form's table starts from the
// form below it and puts its own kernels in, down to the plain reference.
#include "raster/raster_form.h"

#include "raster/lines.h"
#include "raster/raster_kernels.h"

namespace Heron {
namespace Raster {

namespace {

// The WebAssembly form has no kernels of its own yet: it takes the short
// cuts in their portable code.
constexpr CpuForms builtForms = formBit(CpuForm::Plain) | (HERON_X86_SSE2 ? formBit(CpuForm::Sse2) : 0) |
    (HERON_X86_AVX2 ? formBit(CpuForm::Avx2) : 0) | (HERON_WASM_SIMD128 ? formBit(CpuForm::Simd128) : 0);

RasterKernels plainKernels()
{
    RasterKernels k {};
    k.form = CpuForm::Plain;
    k.shortCuts = false;
    k.solidWalker = plainSolidWalker;
    k.texturedWalker = plainTexturedWalker;
    k.directTexturedWalker = noDirectTexturedWalker;
    k.directSphereMapWalker = noDirectSphereMapWalker;
    k.wideSpan = plainWideSpan;
    k.lineRun = plainLineRun;
    k.transformMeshVertices = transformMeshVerticesBaseline;
    k.projectVertexGroups = projectNoVertexGroups;
    k.facingFaces = facingFacesBaseline;
    return k;
}

RasterKernels sse2Kernels()
{
    RasterKernels k = plainKernels();
    k.form = CpuForm::Sse2;
    k.shortCuts = true;
    k.solidWalker = sse2SolidWalker;
    k.texturedWalker = sse2TexturedWalker;
    k.directTexturedWalker = sse2DirectTexturedWalker;
    k.directSphereMapWalker = sse2DirectSphereMapWalker;
    k.lineRun = tabledLineRun;
    return k;
}

RasterKernels avx2Kernels()
{
    RasterKernels k = sse2Kernels();
#if HERON_X86_AVX2
    k.form = CpuForm::Avx2;
    k.solidWalker = avx2SolidWalker;
    k.texturedWalker = avx2TexturedWalker;
    k.directTexturedWalker = avx2DirectTexturedWalker;
    k.directSphereMapWalker = avx2DirectSphereMapWalker;
    k.wideSpan = avx2WideSpan;
    k.transformMeshVertices = transformMeshVerticesAvx2;
    k.projectVertexGroups = projectVertexPairsAvx2;
    k.facingFaces = facingFacesAvx2;
#endif
    return k;
}

RasterKernels simd128Kernels()
{
    RasterKernels k = sse2Kernels();
    k.form = CpuForm::Simd128;
    return k;
}

// The forms' tables, by CpuForm; only the fitted forms' are used.
const RasterKernels* tables()
{
    static const RasterKernels all[CpuFormCount] = {plainKernels(), sse2Kernels(), sse2Kernels(), avx2Kernels(),
                                                    simd128Kernels()};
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
