// Rate control: the lambda of each frame, either fixed by a quality or steered to a
// bit rate.
//
// For a bit rate the controller keeps a buffer model: the bits of each frame go in,
// the frame's share of the rate (rate / frames per second) drains out (an empty
// buffer banks nothing). Each frame's target is its share corrected by how far the
// buffer is from a tenth of a second's bits, so that any second of frames stays near
// the rate.
// The lambda for a target comes from a model of the frame's bits, bits = c x
// lambda^-0.75, with c learnt from the frames so far (separately for key frames);
// from one inter frame to the next lambda rises by at most a quarter and falls by at
// most 1.6 times.
#pragma once
#include <cstdint>

namespace zarn::encoder {

struct RateSettings {
  std::uint32_t bitRate = 0;  // bits per second; 0: constant quality
  std::uint32_t quality = 60; // 0 (smallest) .. 100 (best), for constant quality
  double framesPerSecond = 30;
};

class RateControl {
 public:
  explicit RateControl(const RateSettings& settings);

  // The lambda for the next frame.
  float FrameLambda(bool key) const;
  // The bits the next frame should take (0 for constant quality).
  double FrameTarget(bool key) const;
  // The lambda for a second try of a frame that took bits at lambda for a target.
  static float RetryLambda(float lambda, std::uint64_t bits, double target);
  // Takes note of an encoded frame.
  void Update(bool key, float lambda, std::uint64_t bits);

  // Lambda of a constant quality.
  static float QualityLambda(std::uint32_t quality);

 private:
  RateSettings settings_;
  double share_ = 0;        // bits per frame at the rate
  double fullness_ = 0;     // bits in the buffer model
  double complexity_[2];    // [key]: c of the model
  bool learnt_[2] = {false, false};
  double lastLambda_ = 0;   // of the last inter frame
};

}  // namespace zarn::encoder
