// A stream over a block of memory that it owns: decoding from memory (the
// fuzz targets, tests) and building files in memory before they are written.
#pragma once

#include "assets/stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Heron {

class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    // Copies `size` bytes; the position starts at 0.
    MemoryStream(const void* data, size_t size);

    uint32_t read(void* buffer, uint32_t count) override;
    // Overwrites from the position and grows the block as needed.
    uint32_t write(const void* buffer, uint32_t count) override;
    int32_t readByte() override;
    int32_t writeByte(int32_t value) override;
    // Positions between 0 and the end of the block are accepted.
    int32_t seek(int32_t offset, int32_t origin) override;
    int32_t tell() override { return static_cast<int32_t>(position); }
    bool eof() override { return position >= bytes.size(); }

    const std::vector<uint8_t>& data() const { return bytes; }

private:
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

} // namespace Heron
