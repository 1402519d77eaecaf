// What zrn encode tells at the end: frames, duration, size, average and peak bit rate,
// the pictures' PSNR and SSIM per plane against the input, key frames, block types, and
// each sound track's figures.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "encoder/video/picture_quality.h"
#include "encoder/video/video_encoder.h"

namespace zarn::tools {

struct TrackSummary {
  std::uint32_t id = 0, rate = 0, channels = 0;
  std::string source;            // what the sound was ("16-bit PCM", "Opus")
  std::uint64_t frames = 0;      // sample frames coded
  std::uint64_t framesCut = 0;   // sample frames left out past the pictures' end (at least)
  std::uint64_t codedBytes = 0;  // audio blocks
};

class EncodeSummary {
 public:
  // firstChromaIsCb: the revision stores Cb in the first chroma plane (f, g).
  void Start(std::uint32_t width, std::uint32_t height, std::uint32_t rateNumerator, std::uint32_t rateDenominator,
             bool grayscale, bool alpha, bool firstChromaIsCb);
  // One encoded frame against the picture it was made from (frame.source).
  void AddFrame(const encoder::EncodedVideoFrame& frame);

  std::uint32_t frames() const { return frames_; }
  double seconds() const;
  std::uint64_t pictureBytes() const { return pictureBytes_; }

  // Prints the summary. movieBytes: the file's size; peakBytes: the most bytes of one
  // second of packets (the index's figure).
  void Print(std::FILE* out, const std::string& movie, const std::string& inputKind, std::uint64_t movieBytes,
             std::uint32_t peakBytes, std::uint32_t peakFrame, const std::vector<TrackSummary>& tracks,
             double encodeSeconds) const;

 private:
  std::uint32_t width_ = 0, height_ = 0;
  std::uint32_t rateNumerator_ = 30, rateDenominator_ = 1;
  bool grayscale_ = false, alpha_ = false, firstChromaIsCb_ = false;
  std::uint32_t frames_ = 0, keyFrames_ = 0, sceneCuts_ = 0;
  std::uint64_t pictureBytes_ = 0;
  // Squared error and samples of alpha, luma, Cb and Cr over the movie.
  double squaredError_[4] = {};
  std::uint64_t samples_[4] = {};
  encoder::SsimSum ssim_[4];
  double worstLumaPsnr_ = 1000;
  std::uint32_t worstLumaFrame_ = 0;
  std::uint64_t blockTypes_[10] = {};
  std::uint64_t doubledSubTypes_[16] = {};
};

}  // namespace zarn::tools
