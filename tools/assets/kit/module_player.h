// The music as libopenmpt plays it, asked of the player itself: where every
// row begins at the intro's output rate.
#pragma once

#include "kit/module_writer.h"

namespace Demo {

// Start time in milliseconds of every row in play order of the module file
// `bytes` whose layout is `module`, as libopenmpt plays it at `rate`. Throws
// std::runtime_error when the player refuses the file.
std::vector<double> playedRowTimesMs(const Bytes& bytes, const ItModule& module, int rate = PlayerRate);

} // namespace Demo
