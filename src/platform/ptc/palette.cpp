#include "platform/ptc/palette.h"

namespace ptc {

// The top byte carries nothing on screen; dropping it keeps 0x00RRGGBB.
void Palette::load(const uint32_t* entries)
{
    for (int i = 0; i < Size; ++i)
        colors[i] = entries[i] & 0x00FFFFFFu;
}

} // namespace ptc
