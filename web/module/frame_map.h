// What the page's cursor needs to know of a movie's layout beyond what the public
// header tells: where the key frames are, and where each frame's sound lies in the
// chosen track's stream of PCM (the packets carry the sound ahead of the pictures, so a
// seek takes it from earlier packets).
#pragma once
#include <cstdint>

#include "format/format.h"

namespace zarn::web {

class FrameMap {
 public:
  FrameMap() = default;
  ~FrameMap();
  FrameMap(const FrameMap&) = delete;
  FrameMap& operator=(const FrameMap&) = delete;

  // Reads the layout of the whole movie file at image (4-byte aligned, size bytes).
  // False when it is not a movie the library would open.
  bool Read(const std::uint8_t* image, std::uint32_t size);
  // The sound positions of track `track` (trackCount or more: none), each frame's part
  // taken as its declared PCM bytes, held to perPacketLimit; a damaged packet has none.
  // False when the memory cannot be had.
  bool MapSound(std::uint32_t track, std::uint32_t perPacketLimit);

  std::uint32_t frameCount() const { return frameCount_; }
  std::uint32_t trackCount() const { return header_.trackCount; }
  std::uint32_t trackBufferSize(std::uint32_t track) const { return tracks_.trackBufferSize[track]; }
  bool IsKey(std::uint32_t k) const { return k < frameCount_ && IsKeyFrame(index_, k); }
  std::uint32_t KeyFrameCount() const;
  // Sound bytes of the mapped track before frame k's part (k = 0 .. frameCount).
  std::uint64_t SoundBefore(std::uint32_t k) const { return soundBefore_ ? soundBefore_[k] : 0; }
  // The frame whose part holds sound byte `position`; frameCount when the track's sound
  // ends before it.
  std::uint32_t FrameHoldingSound(std::uint64_t position) const;
  // The last frame before k whose part has sound, or k when none has.
  std::uint32_t SoundFrameBefore(std::uint32_t k) const;

 private:
  MovieHeader header_{};
  AudioTrackInfo tracks_{};
  FrameIndex index_{};
  const std::uint8_t* image_ = nullptr;
  std::uint32_t frameCount_ = 0;
  std::uint64_t* soundBefore_ = nullptr;  // frameCount + 1 entries
};

}  // namespace zarn::web
