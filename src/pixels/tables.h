// Process-wide lookup tables, filled once by initTables() before anything
// draws, then only read.
#pragma once

#include <cstdint>

namespace Heron {

extern uint32_t crcTable[256];
extern uint8_t saturate5[96];
extern uint8_t saturate6[192];
extern uint8_t saturate8[768];
extern uint8_t gammaDecode[256];
extern uint8_t gammaEncode[256];
extern uint8_t gammaDecode16[256];
extern uint8_t gammaEncode16[256];

// Entry points of the saturation tables: add[d + s] and sub[d - s] both index
// from the offset (32, 64, 256), so d + s and d - s may be used directly.
inline const uint8_t* const add5 = saturate5 + 32;
inline const uint8_t* const add6 = saturate6 + 64;
inline const uint8_t* const add8 = saturate8 + 256;

// Fills every table. Idempotent; the tables are also filled during static
// initialisation, so readers in tools and tests find them valid.
void initTables();

// CRC-32 (reflected, 0xEDB88320, start value 0xFFFFFFFF, final complement)
// of a buffer. Pass 0 to start; pass a previous result to continue it over
// more data: crc32(b, n2, crc32(a, n1)) equals the CRC of a followed by b.
uint32_t crc32(const void* data, uint32_t size, uint32_t crc = 0);

} // namespace Heron
