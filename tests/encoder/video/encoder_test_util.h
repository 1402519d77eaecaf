// Pictures for the encoder's tests and a decoder that follows its output frame by frame.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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

// Sends `count` pictures (picture(k) gives the k-th; forceKey(k) whether it is to be a
// key frame), ends them, and hands every frame to take() as it comes out, in order.
// False (with a test failure) when the encoder refused a picture or failed to code.
bool EncodeAll(encoder::VideoEncoder& encoder, int count, const std::function<TestPicture(int)>& picture,
               const std::function<void(const encoder::EncodedVideoFrame&)>& take,
               const std::function<bool(int)>& forceKey = nullptr);

// Decodes the encoder's frames in order into two picture buffers, as the player does.
class FollowingDecoder {
 public:
  FollowingDecoder(std::uint32_t width, std::uint32_t height, OpenFlags working, OpenFlags header);
  // Decodes one frame in the decoder's checking mode; returns the planes that differ
  // from the encoder's reconstruction and whether a guard fired (empty when every
  // decoded sample equals it and none did).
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
