// Limits shared by the picture decoders: the largest picture they accept,
// and the test that the declared size can come from the bytes the file still
// holds. Both run before the bitmap is allocated.
#pragma once

#include "foundation/exception.h"

#include <cstdint>

namespace Heron {

// 32 Mi pixels (for example 8192 x 4096): 128 MiB once converted to ARGB8888.
constexpr uint64_t MaxPicturePixels = uint64_t(1) << 25;
constexpr uint64_t MaxPictureSide = 32768;

// Throws Exception(category, TooBig, "<function>: W x H") for a picture above
// the limits.
void checkPictureSize(Exception::Category category, const char* function, uint64_t width, uint64_t height);

// Throws Exception(category, BadFileFormat, "<function>: picture data larger
// than the file") when `needed` bytes exceed the `available` ones.
void checkFileHolds(Exception::Category category, const char* function, uint64_t needed, uint64_t available);

} // namespace Heron
