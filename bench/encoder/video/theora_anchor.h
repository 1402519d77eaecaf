// The anchor of the comparison: a source encoded with libtheora's default encoder at a
// target bit rate (one thread), and its packets decoded again for the quality.
#pragma once
#include <cstdint>

#include "bench/encoder/video/bench_sources.h"
#include "bench/encoder/video/quality_meter.h"

namespace zarn::bench {

RunResult EncodeWithTheora(const Source& source, std::uint32_t kbps, double fps);

}  // namespace zarn::bench
