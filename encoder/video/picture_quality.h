// How close a decoded plane is to its source: the squared error that PSNR is made of,
// and the structural similarity (SSIM) of the two, for the encoder's summary and its
// benchmark.
//
// SSIM compares 8x8 windows on a grid of 4 pixels: for each window the means m, the
// variances v and the covariance c of the two planes give
//   ((2 ma mb + C1) (2 c + C2)) / ((ma^2 + mb^2 + C1) (va + vb + C2)),
// C1 = (0.01 x 255)^2 and C2 = (0.03 x 255)^2; a plane's figure is the mean over its
// windows (1 for equal planes). Planes smaller than a window are compared as one
// window of their size.
#pragma once
#include <cstdint>

namespace zarn::encoder {

// Sum of squared differences of two planes of width x height samples.
std::uint64_t PlaneSquaredError(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b,
                                std::uint32_t bPitch, std::uint32_t width, std::uint32_t height);

struct SsimSum {
  double sum = 0;            // of the windows' figures
  std::uint64_t windows = 0;
  double Mean() const { return windows != 0 ? sum / static_cast<double>(windows) : 1.0; }
};

// The windows' figures of two planes, summed.
SsimSum PlaneSsim(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch,
                  std::uint32_t width, std::uint32_t height);

// PSNR in dB of a squared error over samples (100 for no error, 0 without samples).
double PsnrOf(double squaredError, std::uint64_t samples);
// SSIM as dB, -10 log10(1 - ssim) (100 for 1), which spreads the figures near 1.
double SsimDecibels(double ssim);

}  // namespace zarn::encoder
