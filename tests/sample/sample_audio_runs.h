// The runs of an audio block that code its quantized coefficients in the fewest bits.
//
// A run is 8 coefficients (a 1-bit header) or 8 x one of sixteen lengths (a 5-bit
// header), then a 4-bit width; each coefficient of a run of width w takes w bits and,
// when not 0, a sign bit. A run of width 0 codes zeros and nothing else. The cheapest
// cover of q[2..N-1] is found exactly, by dynamic programming over the run starts.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "tests/support/audio_block_writer.h"

namespace zarn::sample {

std::vector<test::AudioRun> CheapestAudioRuns(std::span<const std::int16_t> q);

}  // namespace zarn::sample
