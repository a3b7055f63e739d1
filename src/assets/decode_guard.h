// How the picture decoders report failures from below them: the stream's
// "Error reading", which names nothing, comes out under the decoder's own
// category with the file's name ("TGA: Error reading: kolibri.tga"), and the
// heap refusing a block as the decoder's "Not enough memory".
#pragma once

#include "assets/stream.h"
#include "foundation/exception.h"
#include "foundation/memory_guard.h"

#include <string>

namespace Heron {

template <class Decode>
void decodeNamingTheFile(Exception::Category category, Stream& stream, Decode&& decode)
{
    try {
        failingAsNotEnoughMemory(category, decode);
    } catch (const Exception& failure) {
        if (!isReadError(failure))
            throw;
        const std::string detail = std::string("Error reading: ") + stream.name;
        throw Exception(category, Exception::Code::None, detail.c_str());
    }
}

} // namespace Heron
