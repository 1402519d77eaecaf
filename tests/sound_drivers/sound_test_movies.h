// A small helper for the driver tests: a feeder that plays the core's part (Ready,
// GetWriteRegion, Commit) with numbered bytes.
#pragma once
#include <cstdint>
#include <vector>

#include "sound/sound_output.h"

namespace zarn::test {

// The byte the feeder writes at stream position i.
inline std::uint8_t StreamByte(std::uint64_t i) { return static_cast<std::uint8_t>(i * 7 + i / 251 + 1); }

// Plays the core's part: while Ready answers yes and fewer than `bytes` were given,
// fills a region (at most `most` bytes of it) with the stream's next bytes and commits
// them. Answers the bytes committed this call.
class Feeder {
 public:
  explicit Feeder(SoundOutput* sound) : sound_(sound) {}
  std::uint32_t Feed(std::uint32_t bytes, std::uint32_t most = 0xFFFFFFFFu) {
    std::uint32_t given = 0;
    while (given < bytes && sound_->ops.Ready(sound_)) {
      void* region = nullptr;
      std::uint32_t length = 0;
      if (!sound_->ops.GetWriteRegion(sound_, &region, &length)) break;
      std::uint32_t n = length < most ? length : most;
      if (n > bytes - given) n = bytes - given;
      auto* out = static_cast<std::uint8_t*>(region);
      for (std::uint32_t k = 0; k < n; ++k) out[k] = StreamByte(position_ + k);
      position_ += n;
      given += n;
      regions_.push_back(length);
      sound_->ops.Commit(sound_, n);
    }
    return given;
  }
  std::uint64_t position() const { return position_; }
  // The length of every region handed out.
  const std::vector<std::uint32_t>& regions() const { return regions_; }

 private:
  SoundOutput* sound_;
  std::uint64_t position_ = 0;
  std::vector<std::uint32_t> regions_;
};

// The stream's bytes [from, from + count).
inline std::vector<std::uint8_t> StreamBytes(std::uint64_t from, std::uint64_t count) {
  std::vector<std::uint8_t> out(count);
  for (std::uint64_t k = 0; k < count; ++k) out[k] = StreamByte(from + k);
  return out;
}

}  // namespace zarn::test
