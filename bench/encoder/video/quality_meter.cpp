/*
 * Pools squared error and SSIM sums over an encode's frames, and turns frame sizes into bit rates.
 * Add must see every frame before Result, which reads the sums without clearing them, so each
 * encode needs a fresh meter. RateFigures writes only the byte and rate fields, so it may run
 * before or after Result.
 */
#include "bench/encoder/video/quality_meter.h"

namespace zarn::bench {

double QualityMeter::Add(const Frame420& source, std::uint32_t width, std::uint32_t height, const std::uint8_t* y,
                         std::uint32_t yPitch, const std::uint8_t* u, const std::uint8_t* v,
                         std::uint32_t chromaPitch) {
  const std::uint32_t cw = width / 2, ch = height / 2;
  const std::uint64_t luma = encoder::PlaneSquaredError(source.y.data(), width, y, yPitch, width, height);
  squared_[0] += static_cast<double>(luma);
  squared_[1] += static_cast<double>(encoder::PlaneSquaredError(source.cb.data(), cw, u, chromaPitch, cw, ch));
  squared_[2] += static_cast<double>(encoder::PlaneSquaredError(source.cr.data(), cw, v, chromaPitch, cw, ch));
  samples_[0] += std::uint64_t{width} * height;
  samples_[1] += std::uint64_t{cw} * ch;
  samples_[2] += std::uint64_t{cw} * ch;
  const encoder::SsimSum s = encoder::PlaneSsim(source.y.data(), width, y, yPitch, width, height);
  ssim_.sum += s.sum;
  ssim_.windows += s.windows;
  const double psnr = encoder::PsnrOf(static_cast<double>(luma), std::uint64_t{width} * height);
  worst_ = psnr < worst_ ? psnr : worst_;
  return psnr;
}

void QualityMeter::Result(RunResult& out) const {
  // PSNR comes from the error pooled over all frames, not from averaging their PSNRs, so a bad
  // frame pulls it down by its full squared error.
  for (int k = 0; k < 3; ++k) out.psnr[k] = encoder::PsnrOf(squared_[k], samples_[k]);
  out.ssim = ssim_.Mean();
  out.worstPsnr = worst_;
}

void RateFigures(const std::vector<std::uint32_t>& frameBytes, double fps, RunResult& result) {
  std::uint64_t total = 0;
  for (std::uint32_t b : frameBytes) total += b;
  result.bytes = total;
  result.kbps = frameBytes.empty() ? 0 : static_cast<double>(total) * 8.0 / (static_cast<double>(frameBytes.size()) / fps) / 1000;
  const std::size_t window = static_cast<std::size_t>(fps + 0.5);
  std::uint64_t peak = 0, sum = 0;
  for (std::size_t k = 0; k < frameBytes.size(); ++k) {
    sum += frameBytes[k];
    // The sum covers the last window frames: at 30 fps, k = 30 drops frame 0 and keeps 1 to 30.
    if (k >= window) sum -= frameBytes[k - window];
    if (k + 1 >= window && sum > peak) peak = sum;
  }
  // A source shorter than a second: its whole size scaled to one.
  if (frameBytes.size() < window && !frameBytes.empty()) peak = total * window / frameBytes.size();
  // Ten frames totalling 50000 bytes at 30 fps scale to 150000 bytes, so 1200 kbit/s.
  result.peakKbps = static_cast<double>(peak) * 8.0 / 1000;
}

}  // namespace zarn::bench
