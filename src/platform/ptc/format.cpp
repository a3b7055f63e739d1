/*
 * Validates bit counts on construction and compares formats field by field; a default-constructed
 * format skips validation and keeps 0 bits, which Console::open rejects.
 */
#include "platform/ptc/format.h"

#include "platform/ptc/error.h"

namespace ptc {

Format::Format(int bits, uint32_t red_, uint32_t green_, uint32_t blue_, uint32_t alpha_)
    : bitCount(bits), isIndexed(false), red(red_), green(green_), blue(blue_), alpha(alpha_)
{
    if (bits != 16 && bits != 24 && bits != 32)
        throw DynamicError("unsupported direct colour format: " + std::to_string(bits) + " bits");
}

Format::Format(int bits) : bitCount(bits), isIndexed(true)
{
    if (bits != 8)
        throw DynamicError("unsupported indexed colour format: " + std::to_string(bits) + " bits");
}

bool Format::operator==(const Format& other) const
{
    // Masks count too, so 16-bit formats with different green masks differ; indexed formats all
    // keep zero masks.
    return bitCount == other.bitCount && isIndexed == other.isIndexed && red == other.red && green == other.green &&
        blue == other.blue && alpha == other.alpha;
}

} // namespace ptc
