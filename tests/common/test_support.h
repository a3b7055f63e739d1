// Helpers shared by the asset tests: byte builders for fixtures, the message
// of the exception a call throws, and scratch directories.
#pragma once

#include "assets/memory_stream.h"
#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace assets_test {

using Bytes = std::vector<uint8_t>;

inline void put8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
inline void put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// The composed message of the Heron::Exception that `call` throws, or a
// marker text when it throws none.
template <class Call>
std::string thrownMessage(Call call)
{
    try {
        call();
    } catch (const Heron::Exception& failure) {
        return failure.text();
    }
    return "<no exception>";
}

// Decodes `bytes` from memory with `load` (one of the decoders' load
// functions) into `bitmap`; the stream is named "pic".
template <class Bitmap, class Load>
void decode(Load load, const Bytes& bytes, Bitmap& bitmap)
{
    Heron::MemoryStream stream(bytes.data(), bytes.size());
    std::strcpy(stream.name, "pic");
    load(stream, bitmap);
}

// A fresh directory, removed again with its contents.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag)
    {
        static int serial = 0;
        path = std::filesystem::temp_directory_path() /
            ("heron-assets-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path / name).string(); }
    std::string prefix() const { return path.string() + "/"; }

    void write(const std::string& name, const Bytes& bytes) const
    {
        std::ofstream out(file(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::filesystem::path path;
};

inline Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace assets_test

namespace assets_test {

// An 18-byte TGA header.
inline Bytes tgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor = 0,
                       uint8_t colorMapType = 0, uint16_t mapLength = 0, uint8_t mapEntrySize = 0, uint8_t idLength = 0)
{
    Bytes b;
    put8(b, idLength);
    put8(b, colorMapType);
    put8(b, type);
    put16(b, 0);
    put16(b, mapLength);
    put8(b, mapEntrySize);
    put16(b, 0);
    put16(b, 0);
    put16(b, width);
    put16(b, height);
    put8(b, depth);
    put8(b, descriptor);
    return b;
}

// A 1 x 1 picture of each format, told apart by the bitmap format they
// decode to: TGA ARGB8888, BMP RGB888, PCX Indexed8Pal24.
inline Bytes tinyTga()
{
    Bytes b = tgaHeader(2, 1, 1, 32);
    append(b, {1, 2, 3, 4});
    return b;
}

inline Bytes tinyBmp()
{
    Bytes b = {'B', 'M'};
    put32(b, 14 + 40 + 4);
    put32(b, 0);
    put32(b, 14 + 40);
    put32(b, 40);
    put32(b, 1);
    put32(b, 1);
    put16(b, 1);
    put16(b, 24);
    for (int i = 0; i < 6; ++i)
        put32(b, 0);
    append(b, {1, 2, 3, 0});
    return b;
}

inline Bytes pcxHeader(uint8_t bitsPerPixel, uint8_t planes, uint16_t width, uint16_t height, uint16_t bytesPerLine,
                       const Bytes& colormap = {})
{
    Bytes b = {0x0A, 5, 1, bitsPerPixel};
    put16(b, 0);
    put16(b, 0);
    put16(b, width - 1);
    put16(b, height - 1);
    put16(b, 72);
    put16(b, 72);
    Bytes map = colormap;
    map.resize(48);
    append(b, map);
    put8(b, 0);
    put8(b, planes);
    put16(b, bytesPerLine);
    b.resize(128);
    return b;
}

inline Bytes tinyPcx()
{
    Bytes b = pcxHeader(8, 1, 1, 1, 2);
    append(b, {5, 0, 0x0C});
    b.resize(b.size() + 768);
    return b;
}

} // namespace assets_test
