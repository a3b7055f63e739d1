// The switch between the plain and the faster forms of the polygon fillers.
#include "raster/raster_form.h"

#include <cstdlib>
#include <cstring>

namespace Heron {
namespace Raster {

namespace {

bool processorRuns(RasterForm form)
{
    switch (form) {
    case RasterForm::Plain:
    case RasterForm::Scalar: return true;
    case RasterForm::Avx2:
#if (defined(__x86_64__) || defined(__i386__)) && !defined(HERON_RASTER_PORTABLE)
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

RasterForm startingForm()
{
    const char* plain = std::getenv("HERON_PLAIN_RASTER");
    if (plain && std::strcmp(plain, "1") == 0)
        return RasterForm::Plain;
    return widestRasterForm();
}

RasterForm& currentForm()
{
    static RasterForm form = startingForm();
    return form;
}

} // namespace

RasterForm widestRasterForm()
{
    static const RasterForm widest = processorRuns(RasterForm::Avx2) ? RasterForm::Avx2 : RasterForm::Scalar;
    return widest;
}

void setRasterForm(RasterForm form)
{
    const int wanted = int(form);
    const int widest = int(widestRasterForm());
    currentForm() = RasterForm(wanted < 0 ? 0 : (wanted > widest ? widest : wanted));
}

RasterForm rasterForm() { return currentForm(); }

const char* rasterFormName(RasterForm form)
{
    switch (form) {
    case RasterForm::Plain: return "plain";
    case RasterForm::Scalar: return "scalar";
    case RasterForm::Avx2: return "AVX2";
    }
    return "unknown";
}

} // namespace Raster
} // namespace Heron
