// The start-up lookup tables: CRC-32, saturation and power-curve tables.
#include "pixels/tables.h"

#include <cmath>

namespace Heron {

uint32_t crcTable[256];
uint8_t saturate5[96];
uint8_t saturate6[192];
uint8_t saturate8[768];
uint8_t gammaDecode[256];
uint8_t gammaEncode[256];
uint8_t gammaDecode16[256];
uint8_t gammaEncode16[256];

namespace {

// Entry i: 0 below the offset, i - offset inside the field range, the field
// maximum above it; so table[offset + d + s] saturates an add and
// table[offset + d - s] a subtract.
void fillSaturation(uint8_t* table, int offset)
{
    for (int i = 0; i < 3 * offset; ++i) {
        if (i < offset)
            table[i] = 0;
        else if (i < 2 * offset)
            table[i] = static_cast<uint8_t>(i - offset);
        else
            table[i] = static_cast<uint8_t>(offset - 1);
    }
}

// trunc((i * K8)^exponent * 255). K8 is 1/255 rounded to float (slightly
// above 1/255); i * K8 is exact in double, the power is taken in double.
void fillPower(uint8_t* table, double exponent)
{
    const double k8 = static_cast<double>(0.003921569f);
    for (int i = 0; i < 256; ++i) {
        const double v = std::pow(i * k8, exponent) * 255.0;
        table[i] = static_cast<uint8_t>(v > 255.0 ? 255.0 : v);
    }
}

} // namespace

void initTables()
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        crcTable[i] = c;
    }

    fillSaturation(saturate5, 32);
    fillSaturation(saturate6, 64);
    fillSaturation(saturate8, 256);

    // The exponents are the float values of 2.2 and 1.6, widened to double;
    // their reciprocals are taken in double.
    const double e22 = static_cast<double>(2.2f);
    const double e16 = static_cast<double>(1.6f);
    fillPower(gammaDecode, e22);
    fillPower(gammaEncode, 1.0 / e22);
    fillPower(gammaDecode16, e16);
    fillPower(gammaEncode16, 1.0 / e16);
}

uint32_t crc32(const void* data, uint32_t size, uint32_t crc)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t c = ~crc;
    for (uint32_t i = 0; i < size; ++i)
        c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

namespace {
// The program entry fills the tables before the intro runs; filling them
// during static initialisation as well (same values, idempotent) lets tools
// and tests that never call initTables() read valid tables.
struct FillAtLoad {
    FillAtLoad() { initTables(); }
} fillAtLoad;
} // namespace

} // namespace Heron
