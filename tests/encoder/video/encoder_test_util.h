// Pictures for the encoder's tests and a decoder that follows its output frame by frame.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "encoder/video/video_encoder.h"
#include "video/decode_frame.h"
#include "video/plane_set.h"

namespace zarn::test {

enum class Content { Noise, Flat, Edges, Smooth, Cartoon };

// A picture of width x height (chroma half size, rounded up), content moving by
// (frame * 3, frame * 2) pixels.
struct TestPicture {
  std::uint32_t width, height, chromaWidth, chromaHeight;
  std::vector<std::uint8_t> y, cb, cr, alpha;

  TestPicture(std::uint32_t w, std::uint32_t h, Content content, int frame, std::uint32_t seed = 1);
  encoder::VideoPicture View() const;
};

// Decodes the encoder's frames in order into two picture buffers, as the player does.
class FollowingDecoder {
 public:
  FollowingDecoder(std::uint32_t width, std::uint32_t height, OpenFlags working, OpenFlags header);
  // Decodes one frame; returns the planes that differ from the encoder's reconstruction
  // (empty when every decoded sample equals it).
  std::string DecodeAndCompare(const encoder::EncodedVideoFrame& frame);

 private:
  PlaneGeometry g_;
  OpenFlags working_, header_;
  std::vector<std::uint8_t> blocks_[2], alpha_[2], map_;
  std::vector<std::uint32_t> streams_[ValueStreamCount];
  ValueStreamBuffers buffers_{};
  std::vector<std::uint8_t> data_;
  int latest_ = 0;
};

}  // namespace zarn::test
