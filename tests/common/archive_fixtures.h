// Archives built byte by byte, independent of the engine's writer: the CRC-32
// bit by bit, and directories the writer would refuse (repeated names,
// control characters, names that leave the folder).
#pragma once

#include "test_support.h"

#include <string>
#include <utility>
#include <vector>

namespace assets_test {

inline uint32_t get32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Bit by bit, independent of the engine's table.
inline uint32_t referenceCrc(const Bytes& b, size_t from)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < b.size(); ++i) {
        crc ^= b[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

using ArchiveFile = std::pair<std::string, Bytes>;

// A well-formed archive (signature, count, CRC, data, directory, trailer)
// holding `files` in this order under exactly these names.
inline Bytes archiveBytes(const std::vector<ArchiveFile>& files)
{
    const std::string signature = "HERON VirtualFileSystem v1.00";
    Bytes b(signature.begin(), signature.end());
    b.push_back(0x1A);
    put32(b, uint32_t(files.size()));
    put32(b, 0); // the CRC, filled in last
    std::vector<uint32_t> offsets;
    for (const ArchiveFile& file : files) {
        offsets.push_back(uint32_t(b.size()));
        append(b, file.second);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        Bytes record(128, 0);
        std::copy(files[i].first.begin(), files[i].first.end(), record.begin());
        put32(record, offsets[i]);
        put32(record, uint32_t(files[i].second.size()));
        append(b, record);
    }
    put32(b, uint32_t(b.size()));
    const uint32_t crc = referenceCrc(b, 38);
    for (int i = 0; i < 4; ++i)
        b[34 + i] = uint8_t(crc >> (8 * i));
    return b;
}

} // namespace assets_test
