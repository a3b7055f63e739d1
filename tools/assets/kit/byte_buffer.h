// Little-endian byte output shared by every file writer of the generator.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Demo {

using Bytes = std::vector<uint8_t>;

class ByteWriter {
public:
    void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v);
        u16(v >> 16);
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void raw(const void* data, size_t n)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
    void raw(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    // A fixed-size text field: the text, cut to fit with room for the NUL,
    // then zeros up to `size`.
    void text(const std::string& s, size_t size)
    {
        size_t n = s.size() < size ? s.size() : size - 1;
        raw(s.data(), n);
        zeros(size - n);
    }
    void patchU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void patchU16(size_t at, uint32_t v)
    {
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    size_t size() const { return bytes.size(); }

    Bytes bytes;
};

} // namespace Demo
