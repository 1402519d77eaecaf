// The figures of one encode in the benchmark: PSNR of Y, U and V and the SSIM of Y over
// all frames, the bit rate and the peak one-second rate.
#pragma once
#include <cstdint>
#include <vector>

#include "bench/encoder/video/bench_sources.h"
#include "encoder/video/picture_quality.h"

namespace zarn::bench {

struct RunResult {
  std::uint64_t bytes = 0;
  double encodeSeconds = 0;  // the encoding calls alone
  double psnr[3] = {};       // Y, U, V over all frames
  double ssim = 0;           // Y, the mean over all frames' windows
  double worstPsnr = 0;      // Y, the worst frame
  double kbps = 0;           // the bytes over the source's duration
  double peakKbps = 0;       // the largest one-second window
};

// Decoded pictures against the source, frame by frame.
class QualityMeter {
 public:
  // Returns the frame's PSNR of Y.
  double Add(const Frame420& source, std::uint32_t width, std::uint32_t height, const std::uint8_t* y,
             std::uint32_t yPitch, const std::uint8_t* u, const std::uint8_t* v, std::uint32_t chromaPitch);
  void Result(RunResult& out) const;

 private:
  double squared_[3] = {};
  std::uint64_t samples_[3] = {};
  encoder::SsimSum ssim_;
  double worst_ = 100;
};

// Bits per second and the peak one-second rate of frames of these sizes.
void RateFigures(const std::vector<std::uint32_t>& frameBytes, double fps, RunResult& result);

}  // namespace zarn::bench
