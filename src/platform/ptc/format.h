// A pixel-format description for consoles and surfaces: direct colour with a
// bit count and four channel masks, or indexed with a bit count.
#pragma once

#include <cstdint>

namespace ptc {

class Format {
public:
    Format() = default;
    // Direct colour: 16, 24 or 32 bits per pixel.
    Format(int bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha = 0);
    // Indexed colour: 8 bits per pixel.
    explicit Format(int bits);

    int bits() const { return bitCount; }
    int bytes() const { return (bitCount + 7) / 8; }
    bool direct() const { return !isIndexed; }
    bool indexed() const { return isIndexed; }
    uint32_t r() const { return red; }
    uint32_t g() const { return green; }
    uint32_t b() const { return blue; }
    uint32_t a() const { return alpha; }

    bool operator==(const Format& other) const;
    bool operator!=(const Format& other) const { return !(*this == other); }

private:
    int bitCount = 0;
    bool isIndexed = false;
    uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

} // namespace ptc
