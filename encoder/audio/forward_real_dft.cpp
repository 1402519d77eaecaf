#include "encoder/audio/forward_real_dft.h"

#include <cmath>

namespace zarn::encoder {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

ForwardRealDft::ForwardRealDft(std::uint32_t n)
    : n_(n), cosines_(n / 2), sines_(n / 2), reversed_(n / 2), re_(n / 2), im_(n / 2) {
  for (std::uint32_t k = 0; k < n / 2; ++k) {
    cosines_[k] = std::cos(2 * kPi * k / n);
    sines_[k] = std::sin(2 * kPi * k / n);
  }
  const std::uint32_t m = n / 2;
  for (std::uint32_t i = 0, r = 0; i < m; ++i) {
    reversed_[i] = r;
    std::uint32_t bit = m >> 1;
    for (; bit != 0 && (r & bit); bit >>= 1) r ^= bit;
    r |= bit;
  }
}

void ForwardRealDft::Transform(const double* x, double* c) {
  const std::uint32_t m = n_ / 2;
  // z[k] = x[2k] + i x[2k + 1], placed in bit-reversed order.
  for (std::uint32_t k = 0; k < m; ++k) {
    re_[reversed_[k]] = x[2 * k];
    im_[reversed_[k]] = x[2 * k + 1];
  }
  // Z[q] = sum z[k] e^(-2 pi i k q / m); the twiddle of step s at k is entry 2 k (n / 2s).
  for (std::uint32_t half = 1; half < m; half *= 2) {
    const std::uint32_t stride = n_ / (2 * half);
    for (std::uint32_t start = 0; start < m; start += 2 * half) {
      for (std::uint32_t k = 0; k < half; ++k) {
        const double wr = cosines_[k * stride], wi = -sines_[k * stride];
        const std::uint32_t a = start + k, b = a + half;
        const double tr = re_[b] * wr - im_[b] * wi;
        const double ti = re_[b] * wi + im_[b] * wr;
        re_[b] = re_[a] - tr;
        im_[b] = im_[a] - ti;
        re_[a] += tr;
        im_[a] += ti;
      }
    }
  }
  // The real spectrum X[j] = E[j] + e^(-2 pi i j / n) O[j], with E and O the transforms
  // of the even and odd samples: E[j] = (Z[j] + conj Z[m - j]) / 2,
  // O[j] = (Z[j] - conj Z[m - j]) / 2i.
  const double scale = 2.0 / n_;
  c[0] = (re_[0] + im_[0]) * scale;
  c[1] = (re_[0] - im_[0]) * scale;
  for (std::uint32_t j = 1; j <= m / 2; ++j) {
    const std::uint32_t k = m - j;
    const double er = 0.5 * (re_[j] + re_[k]), ei = 0.5 * (im_[j] - im_[k]);
    const double or_ = 0.5 * (im_[j] + im_[k]), oi = -0.5 * (re_[j] - re_[k]);
    const double wr = cosines_[j], wi = -sines_[j];
    const double tr = or_ * wr - oi * wi, ti = or_ * wi + oi * wr;
    // X[j] = E + W O and X[m - j] = conj(E - W O) (the twiddle of m - j is -conj W).
    const double xr = er + tr, xi = ei + ti;
    const double yr = er - tr, yi = -(ei - ti);
    c[2 * j] = xr * scale;
    c[2 * j + 1] = -xi * scale;
    if (k != j) {
      c[2 * k] = yr * scale;
      c[2 * k + 1] = -yi * scale;
    }
  }
}

}  // namespace zarn::encoder
