#include "tests/sample/sample_tone.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

#include "tests/sample/sample_audio_runs.h"
#include "tests/support/audio_block_writer.h"
#include "tests/support/movie_writer.h"

namespace zarn::sample {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFadeSeconds = 0.02;

// The tone as the track should sound, sample t of `total`.
class Tone {
 public:
  Tone(std::uint32_t rate, std::uint64_t total)
      : rate_(rate), frequency_(ToneFrequency(rate)), total_(static_cast<double>(total)) {}
  double operator()(std::uint64_t t) const {
    const double at = static_cast<double>(t);
    if (at >= total_) return 0;
    const double fade = kFadeSeconds * rate_;
    const double envelope = std::min({1.0, (at + 0.5) / fade, (total_ - at - 0.5) / fade});
    return kToneAmplitude * envelope * std::sin(2 * kPi * frequency_ * at / rate_);
  }

 private:
  double rate_;
  double frequency_;
  double total_;
};

// The packed spectrum (c[0], c[1], then the real and imaginary part of every bin) whose
// inverse transform is x: c[2j] = 2/N sum x[n] cos(2 pi j n / N) and c[2j + 1] the same
// with sin, from one complex transform X[j] = sum x[n] e^(-2 pi i j n / N), computed
// radix 2 (N is a power of two).
class Analysis {
 public:
  explicit Analysis(std::uint32_t n) : n_(n), roots_(n / 2) {
    for (std::uint32_t m = 0; m < n / 2; ++m) roots_[m] = std::polar(1.0, -2 * kPi * m / n);
  }
  std::vector<double> operator()(const std::vector<double>& x) const {
    if (n_ < 2) return std::vector<double>(n_, 0.0);
    std::vector<std::complex<double>> z(n_);
    for (std::uint32_t t = 0, r = 0; t < n_; ++t) {
      z[r] = x[t];  // r is t with its bits reversed
      std::uint32_t bit = n_ >> 1;
      for (; r & bit; bit >>= 1) r ^= bit;
      r |= bit;
    }
    for (std::uint32_t half = 1; half < n_; half *= 2) {
      const std::uint32_t stride = n_ / (2 * half);
      for (std::uint32_t start = 0; start < n_; start += 2 * half) {
        for (std::uint32_t k = 0; k < half; ++k) {
          const std::complex<double> odd = z[start + half + k] * roots_[k * stride];
          z[start + half + k] = z[start + k] - odd;
          z[start + k] += odd;
        }
      }
    }
    const double scale = 2.0 / n_;
    std::vector<double> c;
    c.reserve(n_);
    c.push_back(z[0].real() * scale);
    c.push_back(z[n_ / 2].real() * scale);
    for (std::uint32_t j = 1; j < n_ / 2; ++j) {
      c.push_back(z[j].real() * scale);
      c.push_back(-z[j].imag() * scale);
    }
    return c;
  }

 private:
  std::uint32_t n_;
  std::vector<std::complex<double>> roots_;
};

}  // namespace

double ToneFrequency(std::uint32_t rate) {
  const double n = test::AudioTrackShapeFor(rate, 1).blockLength;
  return std::round(440 * n / rate) * rate / n;
}

std::vector<std::vector<std::uint8_t>> ToneAudioParts(std::uint32_t rate, std::span<const std::uint32_t> pcmBytes) {
  const test::AudioTrackShape shape = test::AudioTrackShapeFor(rate, 1);
  const std::uint32_t n = shape.blockLength, v = shape.overlapLength, played = n - v;
  // The decoder scales the transform by its gain, the float nearest 2 / sqrt(N).
  const double gain = static_cast<double>(static_cast<float>(2.0 / std::sqrt(static_cast<double>(n))));
  std::uint64_t total = 0;
  for (std::uint32_t bytes : pcmBytes) total += bytes / 2;
  const Tone tone(rate, total);
  const Analysis analysis(n);

  std::vector<std::vector<std::uint8_t>> parts;
  std::uint64_t start = 0;  // the sample the next block's sound starts at
  for (std::uint32_t bytes : pcmBytes) {
    parts.emplace_back();
    if (bytes == 0) continue;
    std::vector<std::uint8_t> blocks;
    for (std::uint32_t owed = bytes / 2; owed > 0;) {
      const std::uint32_t heard = std::min(owed, played);
      std::vector<double> x(n);
      for (std::uint32_t t = 0; t < played; ++t) x[t] = tone(start + t) / gain;
      for (std::uint32_t t = 0; t < v; ++t) x[played + t] = tone(start + heard + t) / gain;
      test::AudioBlockContent content = test::QuantizeAudioSpectrum(shape, analysis(x));
      content.runs = CheapestAudioRuns(content.q);
      const std::vector<std::uint8_t> block = test::AudioBlockBytes(shape, content);
      if (block.empty()) throw std::runtime_error("an audio block cannot be coded");
      blocks.insert(blocks.end(), block.begin(), block.end());
      owed -= heard;
      start += heard;
    }
    parts.back() = test::AudioPart(bytes, blocks);
  }
  return parts;
}

}  // namespace zarn::sample
