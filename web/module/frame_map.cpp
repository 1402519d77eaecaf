/*
 * Checks a movie image's header and frame index, then adds up the sound bytes that the packets
 * declare into a running table, so a stream position can be turned into a frame and back. Read has
 * to succeed first, since MapSound walks the packets through the index and image pointer it
 * leaves. The sound lookups then need that table alone. The index points into the caller's image,
 * which must stay in place while the map is used.
 */
#include "web/module/frame_map.h"

#include "base/memory.h"

namespace zarn::web {

FrameMap::~FrameMap() { Free(soundBefore_); }

bool FrameMap::Read(const std::uint8_t* image, std::uint32_t size) {
  if (ReadMovieHeader(image, size, &header_) != FormatProblem::None) return false;
  if (CheckMovieHeader(header_, size) != FormatProblem::None) return false;
  const zarn::MovieLayout layout = GetMovieLayout(header_);
  const auto* words = reinterpret_cast<const std::uint32_t*>(image + layout.trackArraysOffset);
  tracks_ = TrackArraysAt(words, header_.trackCount);
  index_.entries = reinterpret_cast<const std::uint32_t*>(image + layout.indexOffset);
  index_.indexedFrames = header_.indexedFrames;
  if (CheckFrameIndex(header_, index_) != FormatProblem::None) return false;
  // Set only once every check has passed, so a failed Read on a new object leaves it with no
  // frames.
  image_ = image;
  frameCount_ = header_.frameCount;
  return true;
}

bool FrameMap::MapSound(std::uint32_t track, std::uint32_t perPacketLimit) {
  if (!soundBefore_) {
    // frameCount is at most a quarter of the movie's size: the index holds it.
    soundBefore_ = static_cast<std::uint64_t*>(Allocate((frameCount_ + 1) * sizeof(std::uint64_t)));
    if (!soundBefore_) return false;
  }
  std::uint64_t position = 0;
  for (std::uint32_t k = 0; k < frameCount_; ++k) {
    soundBefore_[k] = position;
    const FramePacket packet{image_ + PacketOffset(index_, k), PacketSize(index_, k)};
    PacketPart audio{};
    PacketPart picture{};
    if (track >= header_.trackCount || !SplitFramePacket(packet, header_.trackCount, track, &audio, &picture)) {
      // The position stays put, which gives this frame an empty part.
      continue;
    }
    if (audio.size < 4) continue;
    const std::uint32_t declared = audio.bytes[0] | (std::uint32_t{audio.bytes[1]} << 8) |
                                   (std::uint32_t{audio.bytes[2]} << 16) | (std::uint32_t{audio.bytes[3]} << 24);
    position += declared < perPacketLimit ? declared : perPacketLimit;
  }
  // The extra entry holds the total, so the last frame's part has an end too.
  soundBefore_[frameCount_] = position;
  return true;
}

std::uint32_t FrameMap::KeyFrameCount() const {
  std::uint32_t count = 0;
  for (std::uint32_t k = 0; k < frameCount_; ++k) count += IsKey(k) ? 1 : 0;
  return count;
}

std::uint32_t FrameMap::FrameHoldingSound(std::uint64_t position) const {
  if (!soundBefore_ || position >= soundBefore_[frameCount_]) return frameCount_;
  // The last k with soundBefore_[k] <= position; its part is not empty.
  std::uint32_t low = 0, high = frameCount_;
  // With entries 0, 0, 100, 100, 200 and position 100, low goes 0, 2, 3: frame 3 holds the byte,
  // and frame 2, being empty, is passed over.
  while (high - low > 1) {
    const std::uint32_t middle = low + (high - low) / 2;
    if (soundBefore_[middle] <= position) low = middle;
    else high = middle;
  }
  return low;
}

std::uint32_t FrameMap::SoundFrameBefore(std::uint32_t k) const {
  for (std::uint32_t j = k; j-- > 0;) {
    if (soundBefore_ && soundBefore_[j + 1] > soundBefore_[j]) return j;
  }
  return k;
}

}  // namespace zarn::web
