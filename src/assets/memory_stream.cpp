/*
 * Reads, writes and seeks share one position in an owned byte vector; it stays between 0 and the
 * block's size, which never passes 0x7FFFFFFF, so tell() can return it as an int32.
 */
#include "assets/memory_stream.h"

#include <cstring>

namespace Heron {

namespace {
// Positions are reported through the int32 of tell().
constexpr size_t MaxSize = 0x7FFFFFFF;
} // namespace

MemoryStream::MemoryStream(const void* data, size_t size)
    : bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (size < MaxSize ? size : MaxSize))
{ }

uint32_t MemoryStream::read(void* buffer, uint32_t count)
{
    if (position >= bytes.size())
        return 0;
    const size_t available = bytes.size() - position;
    const uint32_t n = count < available ? count : static_cast<uint32_t>(available);
    if (n)
        std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    return n;
}

uint32_t MemoryStream::write(const void* buffer, uint32_t count)
{
    // Written as a subtraction so that nothing can wrap. A write that would pass the limit stores
    // nothing at all, not the part that fits.
    if (count > MaxSize - position)
        return 0;
    if (position + count > bytes.size())
        bytes.resize(position + count);
    if (count)
        std::memcpy(bytes.data() + position, buffer, count);
    position += count;
    return count;
}

int32_t MemoryStream::readByte()
{
    if (position >= bytes.size())
        throwReadError();
    return bytes[position++];
}

int32_t MemoryStream::writeByte(int32_t value)
{
    const uint8_t byte = static_cast<uint8_t>(value & 0xFF);
    return write(&byte, 1) == 1 ? byte : -1;
}

int32_t MemoryStream::seek(int32_t offset, int32_t origin)
{
    int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = static_cast<int64_t>(position); break;
    case 2: base = static_cast<int64_t>(bytes.size()); break;
    default: return -1;
    }
    const int64_t target = base + offset;
    // The end itself is a valid target, which lets a write append: in a block of 10 bytes, origin
    // 2 with offset 0 gives 10. A refused seek keeps the old position.
    if (target < 0 || target > static_cast<int64_t>(bytes.size()))
        return -1;
    position = static_cast<size_t>(target);
    return 0;
}

} // namespace Heron
