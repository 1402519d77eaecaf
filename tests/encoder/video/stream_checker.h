// A strict reader of the encoder's picture data: walks every plane as the decoder does
// and reports the first place where a stream would need one of the decoder's guards
// (a value beyond its chunk, a chunk over its buffer, a type run past its chunk, a
// motion source outside the decoded area, an unpaired or overhanging Doubled block, a
// RunFill past 64 pixels, a stream stopped before its last use, a plane that runs past
// its section).
#pragma once
#include <cstdint>
#include <string>

#include "base/open_flags.h"

namespace zarn::test {

// Empty when the frame is well formed, otherwise what is wrong and where.
std::string CheckVideoFrame(const std::uint8_t* data, std::uint32_t size, std::uint32_t width, std::uint32_t height,
                            OpenFlags workingFlags, OpenFlags headerFlags);

}  // namespace zarn::test
