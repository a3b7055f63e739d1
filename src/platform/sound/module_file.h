// Reading a module file whole into memory, for both sound backends, with the
// reason in words when it cannot be had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Heron::Platform::Sound {

// Module files are read whole into memory; nothing real comes near this.
constexpr size_t MaxModuleBytes = size_t(128) << 20;

// Reads `length` bytes (0: everything) from `offset` of a file. On failure
// returns what went wrong ("missing", "unreadable (...)", "too large (...)",
// "shorter than the part asked for", "empty") and leaves `bytes` empty; the
// size is checked before anything is read.
std::string readModuleFile(const char* name, uint32_t offset, uint32_t length, std::vector<uint8_t>& bytes);

// What is cut off or out of place in an Impulse Tracker module: a pattern,
// sample, instrument or message that its header places (partly) beyond the
// end of the data, as in a file cut short. The decoder plays such a file as
// silence where the parts are missing, so it is refused instead. Empty when
// everything lies inside, and for data of other formats (not checked here).
std::string moduleDamage(const uint8_t* data, size_t size);

} // namespace Heron::Platform::Sound
