/*
 * Loads a module, or a slice of a larger file, into memory and separately checks that an Impulse
 * Tracker module's offsets stay inside its data. Both functions report in words, an empty string
 * meaning no problem. The check works on bytes already in memory and follows the header's tables
 * to each instrument, sample and pattern, stopping at the first fault.
 */
#include "platform/sound/module_file.h"

#include "platform/system/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace Heron::Platform::Sound {

namespace {

std::string unreadable(int error) { return std::string("unreadable (") + std::strerror(error) + ")"; }

} // namespace

std::string readModuleFile(const char* name, uint32_t offset, uint32_t length, std::vector<uint8_t>& bytes)
{
    // Regular files only, opened without waiting: a FIFO would block here.
    std::FILE* file = Platform::openRegularFile(name);
    if (!file)
        return Platform::lastOpenFailure() == "missing" ? Platform::lastOpenFailure()
                                                        : "unreadable (" + Platform::lastOpenFailure() + ")";
    std::string problem;
    struct stat about { };
    if (fstat(fileno(file), &about) == 0 && S_ISDIR(about.st_mode)) {
        problem = unreadable(EISDIR);
    } else if (std::fseek(file, 0, SEEK_END) != 0) {
        problem = unreadable(errno);
    } else {
        // With 1000 bytes and offset 200, length 0 asks for the remaining 800, while length 900 is
        // refused as too short. An offset at or past the end leaves nothing available, so length 0
        // ends up as "empty".
        const long end = std::ftell(file);
        const uint64_t available = end > long(offset) ? uint64_t(end) - offset : 0;
        const uint64_t wanted = length ? length : available;
        if (end < 0)
            problem = unreadable(errno);
        else if (wanted > MaxModuleBytes)
            problem =
                "too large (" + std::to_string(wanted) + " bytes, at most " + std::to_string(MaxModuleBytes) + ")";
        else if (wanted > available || std::fseek(file, long(offset), SEEK_SET) != 0)
            problem = "shorter than the part asked for";
        else
            bytes.resize(size_t(wanted));
    }
    if (problem.empty() && !bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        problem = std::ferror(file) ? unreadable(errno) : "shorter than the part asked for";
    std::fclose(file);
    if (problem.empty() && bytes.empty())
        problem = "empty";
    // Also discards a partial read and whatever the caller had in the vector before.
    if (!problem.empty())
        bytes.clear();
    return problem;
}

namespace {

// Assembled byte by byte, so neither alignment nor the host's byte order matters: 0x34 0x12 gives
// 0x1234.
uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// The end of a compressed sample's blocks from `at`, each a 16-bit length
// and that many bytes, covering `samples` samples per channel; 0 when the
// blocks run past `size`.
uint64_t compressedEnd(const uint8_t* data, size_t size, uint64_t at, uint64_t samples, bool wide, int channels)
{
    // Either way a full block unpacks to 32768 bytes. 40000 8-bit samples need two blocks per
    // channel, so stereo walks four, one channel after the other.
    const uint64_t perBlock = wide ? 0x4000 : 0x8000;
    for (int channel = 0; channel < channels; ++channel) {
        for (uint64_t done = 0; done < samples; done += perBlock) {
            if (at + 2 > size)
                return 0;
            // The stored length excludes its own two bytes.
            at += 2 + le16(data + at);
            if (at > size)
                return 0;
        }
    }
    return at;
}

} // namespace

std::string moduleDamage(const uint8_t* data, size_t size)
{
    constexpr size_t HeaderSize = 0xC0;
    if (size < 4 || std::memcmp(data, "IMPM", 4) != 0)
        return "";
    if (size < HeaderSize)
        return "the header ends at byte " + std::to_string(size) + " of " + std::to_string(HeaderSize);
    const uint64_t orders = le16(data + 0x20), instruments = le16(data + 0x22), samples = le16(data + 0x24),
                   patterns = le16(data + 0x26);
    // With 10 orders, 2 instruments, 3 samples and 4 patterns the tables end at 192 + 10 + 4 * 9 =
    // 238. This must pass before the table pointers below are read.
    const uint64_t tables = HeaderSize + orders + 4 * (instruments + samples + patterns);
    const std::string end = " lies beyond the end of the file (" + std::to_string(size) + " bytes)";
    if (tables > size)
        return "the header's tables" + end;
    const uint8_t* instrumentAt = data + HeaderSize + orders;
    const uint8_t* sampleAt = instrumentAt + 4 * instruments;
    const uint8_t* patternAt = sampleAt + 4 * samples;
    // The message fields count only when bit 0 is set. Offsets are widened to 64 bits here and
    // below, so a huge one cannot wrap round and seem to fit.
    if ((le16(data + 0x2E) & 1) && uint64_t(le32(data + 0x38)) + le16(data + 0x36) > size)
        return "the message" + end;
    for (uint64_t i = 0; i < instruments; ++i) {
        const uint64_t at = le32(instrumentAt + 4 * i);
        if (at + 4 > size || std::memcmp(data + at, "IMPI", 4) != 0)
            return "instrument " + std::to_string(i + 1) + (at + 4 > size ? end : " is damaged (no IMPI)");
    }
    for (uint64_t i = 0; i < samples; ++i) {
        const uint64_t at = le32(sampleAt + 4 * i);
        const std::string which = "sample " + std::to_string(i + 1);
        if (at + 0x50 > size)
            return which + end;
        if (std::memcmp(data + at, "IMPS", 4) != 0)
            return which + " is damaged (no IMPS)";
        const uint8_t flags = data[at + 0x12];
        const uint64_t length = le32(data + at + 0x30);
        const uint64_t pointer = le32(data + at + 0x48);
        // The data pointer is ignored for such a sample, though its header has already been
        // checked.
        if (!(flags & 1) || length == 0) // no sample data
            continue;
        const bool wide = flags & 2;
        const int channels = (flags & 4) ? 2 : 1;
        // 1000 uncompressed 16-bit stereo samples take 4000 bytes from the pointer; compressed
        // ones have to be walked block by block.
        const uint64_t dataEnd = (flags & 8) ? compressedEnd(data, size, pointer, length, wide, channels)
                                             : pointer + length * (wide ? 2 : 1) * uint64_t(channels);
        if (dataEnd == 0 || dataEnd > size)
            return which + "'s data" + end;
    }
    for (uint64_t i = 0; i < patterns; ++i) {
        const uint64_t at = le32(patternAt + 4 * i);
        if (at == 0) // an empty pattern
            continue;
        // Eight header bytes precede the packed data, whose length is the first field. Patterns
        // are numbered from 0 in the message, instruments and samples from 1.
        if (at + 8 > size || at + 8 + le16(data + at) > size)
            return "pattern " + std::to_string(i) + end;
    }
    return "";
}

} // namespace Heron::Platform::Sound
