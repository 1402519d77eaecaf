// Rate control: the lambda of each frame, either fixed by a quality or steered to a
// bit rate.
//
// For a bit rate, each frame's bits are modelled from the lookahead's estimate of its
// cost, K: bits = r x K x lambda^-a, with r learnt from the frames coded so far (one r
// for key frames, one for the others). A frame's lambda is the one that makes the
// frames of the lookahead, this one first, take their share of the rate, plus what
// the movie so far is short of its share (or less what it is over), spread over two
// seconds: so lambda stays even over the frames ahead and a hard stretch that is
// coming is paid for by all of them. Then the peak: no run of a second's frames may
// take more than 1.5 times the rate. The model keeps the runs that end at each frame of
// the lookahead under 1.4 times it, raising lambda where they would not be; a frame
// that still comes out over what its second has left is coded again with a larger
// lambda.
//
// Two passes: the first pass codes at the rate as above and notes every frame's key
// flag, lambda, bits and cost estimate; the second plans every frame's lambda from
// those before it starts, one lambda for the whole movie that makes its size (each
// frame's bits taken as its first-pass bits scaled by the model's exponent) where the
// peak allows, and larger ones in the seconds that the peak holds back; while it
// codes, the plan is corrected by how far the bits so far are from it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarn::encoder {

// The exponent a of the model: a frame's bits fall as lambda^-a.
inline constexpr double kRateExponent = 0.75;

struct RateSettings {
  std::uint32_t bitRate = 0;    // bits per second; 0: constant quality
  std::uint32_t quality = 60;   // 0 (smallest) .. 100 (best), for constant quality
  double framesPerSecond = 30;
};

// A frame as the lookahead sees it.
struct FrameOutlook {
  double complexity = 0;  // the lookahead's cost estimate (with the blocks' lambda scales)
  bool key = false;
};

// What the first pass notes of each frame.
struct FirstPassFrame {
  bool key = false;
  float lambda = 0;
  std::uint64_t bits = 0;
  double complexity = 0;
};

class RateControl {
 public:
  explicit RateControl(const RateSettings& settings);

  // Plans the second pass from the first pass's frames; false (and no plan) when they
  // are empty or their figures are not usable.
  bool PlanSecondPass(const std::vector<FirstPassFrame>& frames);

  // The lambda for frames[0], given the frames after it (the lookahead).
  float FrameLambda(const FrameOutlook* frames, std::uint32_t count);
  // The most bits the next frame may take before its second passes the peak (0 for
  // constant quality: no limit).
  double FrameLimit() const;
  // A larger lambda for a frame that took `bits` at `lambda` where it should have
  // taken at most `limit`.
  static float RetryLambda(float lambda, std::uint64_t bits, double limit);
  // Takes note of a coded frame.
  void Update(const FrameOutlook& frame, float lambda, std::uint64_t bits);

  // Lambda of a constant quality.
  static float QualityLambda(std::uint32_t quality);
  // The bits a frame of that outlook takes at lambda, by the model so far.
  double Predict(const FrameOutlook& frame, double lambda) const;

 private:
  double Ratio(bool key) const;
  // The ring entry of the frame k frames before the next one (0: the next one's).
  std::size_t Recent(std::uint32_t k) const {
    return static_cast<std::size_t>((frames_ + window_ - k % window_) % window_);
  }

  RateSettings settings_;
  double share_ = 0;            // bits per frame at the rate
  std::uint32_t window_ = 1;    // frames in a second
  double peak_ = 0;             // the most bits of a second
  std::uint64_t spent_ = 0;     // bits so far
  std::uint64_t frames_ = 0;    // frames so far
  std::vector<std::uint64_t> recent_;  // the bits of the last window_ frames, a ring
  double ratio_[2] = {0, 0};    // [key]: r of the model
  bool learnt_[2] = {false, false};
  double lastLambda_ = 0;
  // The second pass's plan: each frame's lambda and the bits it should take.
  std::vector<float> plannedLambda_;
  std::vector<double> plannedBits_;
  double plannedSpent_ = 0;  // of the frames coded so far
  double plannedTotal_ = 0;
};

}  // namespace zarn::encoder
