/*
 * Streams interleaved float frames through one soxr instance. Open creates it and sizes a scratch
 * buffer; Process and Flush have soxr write into that buffer, then append what was made to the
 * caller's vector. Open must succeed first, because both divide by the channel count it stores.
 * Flush belongs after the last Process, since its null input tells soxr that the sound has ended.
 */
#include "tools/media/resampler.h"

#include <soxr.h>

namespace zarn::tools {

Resampler::~Resampler() {
  if (soxr_) soxr_delete(static_cast<soxr_t>(soxr_));
}

bool Resampler::Open(std::uint32_t from, std::uint32_t to, std::uint32_t channels, std::string* error) {
  from_ = from;
  to_ = to;
  channels_ = channels;
  soxr_error_t failed = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  soxr_ = soxr_create(from, to, channels, &failed, &io, &quality, nullptr);
  if (failed || !soxr_) {
    *error = std::string("the resampler cannot start: ") + (failed ? failed : "unknown error") + ".";
    return false;
  }
  // Room for 4096 frames whatever the channel count: stereo gives 8192 floats, which Process and
  // Flush divide back to 4096.
  buffer_.resize(std::size_t{4096} * channels);
  return true;
}

bool Resampler::Process(const float* samples, std::size_t frames, std::vector<float>* out) {
  const std::size_t room = buffer_.size() / channels_;
  std::size_t used = 0;
  while (used < frames) {
    std::size_t taken = 0, made = 0;
    if (soxr_process(static_cast<soxr_t>(soxr_), samples + used * channels_, frames - used, &taken, buffer_.data(),
                     room, &made)) {
      return false;
    }
    used += taken;
    out->insert(out->end(), buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(made * channels_));
    // With nothing taken and nothing made the loop could repeat for ever, so this counts as
    // failure.
    if (taken == 0 && made == 0) return false;
  }
  return true;
}

bool Resampler::Flush(std::vector<float>* out) {
  const std::size_t room = buffer_.size() / channels_;
  for (;;) {
    std::size_t made = 0;
    if (soxr_process(static_cast<soxr_t>(soxr_), nullptr, 0, nullptr, buffer_.data(), room, &made)) return false;
    if (made == 0) return true;
    out->insert(out->end(), buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(made * channels_));
  }
}

}  // namespace zarn::tools
