/*
 * Guards for the picture decoders that return silently when the declared numbers are acceptable
 * and otherwise throw under the caller's category, with the caller's function name leading the
 * message.
 */
#include "assets/picture_limits.h"

#include <cinttypes>
#include <cstdio>

namespace Heron {

void checkPictureSize(Exception::Category category, const char* function, uint64_t width, uint64_t height)
{
    // The side tests run first, so the product cannot wrap: 32768 x 1024 just passes, 32768 x 1025
    // throws.
    if (width <= MaxPictureSide && height <= MaxPictureSide && width * height <= MaxPicturePixels)
        return;
    char detail[128];
    std::snprintf(detail, sizeof detail, "%s: %" PRIu64 " x %" PRIu64, function, width, height);
    throw Exception(category, Exception::Code::TooBig, detail);
}

void checkFileHolds(Exception::Category category, const char* function, uint64_t needed, uint64_t available)
{
    if (needed <= available)
        return;
    char detail[128];
    std::snprintf(detail, sizeof detail, "%s: picture data larger than the file", function);
    throw Exception(category, Exception::Code::BadFileFormat, detail);
}

} // namespace Heron
