// A change of sample rate of high quality (libsoxr's very-high-quality filter),
// interleaved float samples in and out, the filter's delay taken care of: the output
// starts with the first input sample and, once flushed, ends with the last.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zarn::tools {

class Resampler {
 public:
  Resampler() = default;
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  bool Open(std::uint32_t from, std::uint32_t to, std::uint32_t channels, std::string* error);
  // Appends the output for `frames` more input frames to *out.
  bool Process(const float* samples, std::size_t frames, std::vector<float>* out);
  // Appends what the filter still holds.
  bool Flush(std::vector<float>* out);

 private:
  void* soxr_ = nullptr;
  std::uint32_t from_ = 0, to_ = 0, channels_ = 0;
  std::vector<float> buffer_;
};

}  // namespace zarn::tools
