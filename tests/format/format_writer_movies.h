// What the movie writer's tests share: an independent reading of a written movie's
// layout (header, track arrays, index, each packet's audio parts) and writer inputs.
#pragma once
#include <cstdint>
#include <vector>

#include "format/movie_writer.h"

namespace zarn::test {

struct WrittenPacket {
  std::uint32_t offset = 0, size = 0;
  bool key = false;
  std::vector<std::uint32_t> partLengths;  // per track, 0 = no sound
  std::vector<std::uint32_t> pcmBytes;     // per track
  std::vector<std::vector<std::uint8_t>> blocks;  // per track: the bytes after the PCM count
  std::vector<std::uint8_t> picture;       // with any padding byte
};

struct WrittenMovie {
  char revision = 0;
  std::uint32_t remainingSize = 0, frameCount = 0, largestPacket = 0, indexedFrames = 0;
  std::uint32_t width = 0, height = 0, rateNumerator = 0, rateDenominator = 0, flags = 0, trackCount = 0;
  std::vector<std::uint32_t> bufferSizes, formats, ids, entries;
  std::vector<WrittenPacket> packets;
};

// Reads the movie's layout byte by byte; fails the calling test on anything out of place.
WrittenMovie ReadWrittenMovie(const std::vector<std::uint8_t>& bytes);

}  // namespace zarn::test
