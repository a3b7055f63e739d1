// 256 colour entries for indexed consoles and surfaces, each 0x00RRGGBB.
#pragma once

#include <array>
#include <cstdint>

namespace ptc {

class Palette {
public:
    static constexpr int Size = 256;

    Palette() = default; // all entries black

    void load(const uint32_t* entries); // reads exactly 256 entries
    const uint32_t* data() const { return colors.data(); }

private:
    std::array<uint32_t, Size> colors {};
};

} // namespace ptc
