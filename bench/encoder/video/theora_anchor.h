// The anchor of the comparison: a source encoded with libtheora's default encoder at a
// target bit rate (one thread), and its packets decoded again for the quality; the
// encoding calls timed by clock; verbose prints every frame.
#pragma once
#include <cstdint>

#include "bench/encoder/video/bench_clock.h"
#include "bench/encoder/video/bench_sources.h"
#include "bench/encoder/video/quality_meter.h"

namespace zarn::bench {

RunResult EncodeWithTheora(const Source& source, std::uint32_t kbps, double fps, const BenchClock& clock,
                           bool verbose = false);

}  // namespace zarn::bench
