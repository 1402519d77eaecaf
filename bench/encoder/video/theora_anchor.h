// The anchor of the comparison: a source encoded with libtheora's default encoder at a
// target bit rate (one thread), and its packets decoded again for the quality.
#pragma once
#include <cstdint>
#include <vector>

#include "bench/encoder/video/bench_sources.h"

namespace zarn::bench {

struct RunResult {
  std::uint64_t bytes = 0;
  double encodeSeconds = 0;  // the encoding calls alone
  double psnr[3] = {};       // Y, U, V over all frames
  double kbps = 0;           // the bytes over the source's duration
  double peakKbps = 0;       // the largest one-second window
};

// PSNR of the planes of decoded pictures against the source, accumulated frame by frame.
class PsnrMeter {
 public:
  void Add(const Frame420& source, std::uint32_t width, std::uint32_t height, const std::uint8_t* y,
           std::uint32_t yPitch, const std::uint8_t* u, const std::uint8_t* v, std::uint32_t chromaPitch);
  void Result(double out[3]) const;

 private:
  double squared_[3] = {};
  double samples_[3] = {};
};

// Bits per second and the peak one-second rate of frames of these sizes.
void RateFigures(const std::vector<std::uint32_t>& frameBytes, double fps, RunResult& result);

RunResult EncodeWithTheora(const Source& source, std::uint32_t kbps, double fps);

}  // namespace zarn::bench
