// Feeds arbitrary bytes to one picture decoder (chosen at build time by
// HERON_DECODER). Every input must end in a decoded picture or an Exception;
// a decoded picture must be consistent with its declared size.
#include HERON_DECODER_HEADER

#include "assets/memory_stream.h"
#include "foundation/exception.h"
#include "pixels/bitmap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Heron::MemoryStream stream(data, size);
    std::strcpy(stream.name, "fuzz input");
    Heron::Bitmap bitmap;
    try {
        Heron::HERON_DECODER::load(stream, bitmap);
    } catch (const Heron::Exception&) {
        return 0;
    }
    const uint64_t expected = uint64_t(bitmap.width) * bitmap.height * bitmap.format.bytesPerPixel;
    if (bitmap.size != expected || std::strcmp(bitmap.name, "fuzz input") != 0)
        std::abort();
    // Reading every byte lets the sanitizer see any uninitialised or
    // misplaced block.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < bitmap.size; ++i)
        sum += bitmap.pixels[i];
    if (bitmap.palette)
        for (int i = 0; i < 256 * bitmap.format.paletteBytes; ++i)
            sum += bitmap.palette[i];
    volatile uint32_t sink = sum;
    (void)sink;
    return 0;
}
