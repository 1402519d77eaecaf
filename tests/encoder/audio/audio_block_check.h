// An independent reading of one coded audio block that reports what a well-formed
// block must not have: packed-float exponents beyond 23, bits read past the block's
// bytes or unused whole words at its end, runs whose width is wider than their largest
// magnitude needs (or narrower), and runs that go on after the spectrum's end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zarn::test {

struct BlockCheck {
  bool ok = false;
  std::string problem;
  std::uint32_t runs = 0;
  std::uint64_t bits = 0;
  std::vector<std::int16_t> q;  // the quantized values read (N entries)
};

BlockCheck CheckAudioBlock(const std::vector<std::uint8_t>& bytes, std::uint32_t rate, std::uint32_t channels);

}  // namespace zarn::test
