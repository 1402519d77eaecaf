#include "encoder/video/rate_control.h"

#include <algorithm>
#include <cmath>

namespace zarn::encoder {

namespace {

constexpr double kExponent = kRateExponent;
constexpr double kLowestLambda = 0.05;
constexpr double kHighestLambda = 20000.0;
// The peak a second may reach, and what the plan keeps it under.
constexpr double kPeak = 1.5;
constexpr double kPlannedPeak = 1.4;
// The ratio of bits to cost estimate before any frame has been coded (the mean of the
// benchmark's sources).
constexpr double kFirstRatio = 3.0;

double Clamp(double v, double low, double high) { return v < low ? low : (v > high ? high : v); }
float ClampLambda(double lambda) { return static_cast<float>(Clamp(lambda, kLowestLambda, kHighestLambda)); }

// The lambda at which bits = sum x lambda^-a.
double LambdaFor(double sum, double bits) {
  if (bits <= 0) return kHighestLambda;
  return std::pow(sum / bits, 1.0 / kExponent);
}

}  // namespace

RateControl::RateControl(const RateSettings& settings) : settings_(settings) {
  const double fps = settings.framesPerSecond > 0 ? settings.framesPerSecond : 30.0;
  settings_.framesPerSecond = fps;
  share_ = settings.bitRate / fps;
  window_ = static_cast<std::uint32_t>(fps + 0.5);
  if (window_ < 1) window_ = 1;
  peak_ = kPeak * settings.bitRate;
  recent_.assign(window_, 0);
}

float RateControl::QualityLambda(std::uint32_t quality) {
  const double q = quality > 100 ? 100 : quality;
  // 100 -> 0.3, 50 -> about 17, 0 -> 1000.
  return ClampLambda(1000.0 * std::pow(0.3 / 1000.0, q / 100.0));
}

double RateControl::Ratio(bool key) const {
  const int k = key ? 1 : 0;
  if (learnt_[k]) return ratio_[k];
  if (learnt_[1 - k]) return ratio_[1 - k];
  return kFirstRatio;
}

double RateControl::Predict(const FrameOutlook& frame, double lambda) const {
  return Ratio(frame.key) * frame.complexity * std::pow(lambda, -kExponent);
}

double RateControl::FrameLimit() const {
  if (settings_.bitRate == 0) return 0;
  // The frames before this one that share its second.
  double past = 0;
  for (std::uint32_t k = 1; k < window_; ++k) past += static_cast<double>(recent_[Recent(k)]);
  const double room = peak_ - past;
  return room > share_ * 0.1 ? room : share_ * 0.1;
}

float RateControl::FrameLambda(const FrameOutlook* frames, std::uint32_t count) {
  if (settings_.bitRate == 0) return QualityLambda(settings_.quality);
  if (count == 0) return ClampLambda(lastLambda_ > 0 ? lastLambda_ : 30);
  const double fps = settings_.framesPerSecond;
  double lambda;
  if (!plannedLambda_.empty() && frames_ < plannedLambda_.size()) {
    // The plan, corrected: the frames left will miss their plan as the frames so far
    // missed theirs, and they must make up for what those missed of the size.
    lambda = plannedLambda_[static_cast<std::size_t>(frames_)];
    if (plannedSpent_ > 0 && spent_ > 0) {
      const double bias = static_cast<double>(spent_) / plannedSpent_;
      const double left = share_ * static_cast<double>(plannedBits_.size()) - static_cast<double>(spent_);
      const double plannedLeft = plannedTotal_ - plannedSpent_;
      const double expected = bias * plannedLeft;
      const double ratio = left > 0.1 * plannedLeft ? expected / left : 10.0;
      lambda *= Clamp(std::pow(ratio, 1.0 / kExponent), 0.5, 2.0);
    }
  } else {
    // The lookahead's frames take their share, with the movie's shortfall (or excess)
    // spread over two seconds.
    const double error = share_ * static_cast<double>(frames_) - static_cast<double>(spent_);
    const double horizon = count > 2 * fps ? count : 2 * fps;
    double budget = count * (share_ + error / horizon);
    if (budget < 0.25 * count * share_) budget = 0.25 * count * share_;
    double sum = 0;
    for (std::uint32_t k = 0; k < count; ++k) sum += Ratio(frames[k].key) * frames[k].complexity;
    lambda = LambdaFor(sum, budget);
    // From one frame to the next the model's lambda moves by at most half again.
    if (lastLambda_ > 0) lambda = Clamp(lambda, lastLambda_ / 1.5, lastLambda_ * 1.5);
  }
  // The peak: every second that ends at a frame of the lookahead stays under the plan's
  // limit, counting the frames already coded that it holds.
  double predicted = 0;
  const std::uint32_t ahead = count < window_ ? count : window_;
  for (std::uint32_t j = 0; j < ahead; ++j) {
    predicted += Ratio(frames[j].key) * frames[j].complexity;
    double past = 0;
    for (std::uint32_t k = 1; k + j < window_; ++k) past += static_cast<double>(recent_[Recent(k)]);
    const double room = kPlannedPeak * settings_.bitRate - past;
    const double needed = room > 0 ? LambdaFor(predicted, room) : kHighestLambda;
    if (needed > lambda) lambda = needed;
  }
  return ClampLambda(lambda);
}

float RateControl::RetryLambda(float lambda, std::uint64_t bits, double limit) {
  if (limit <= 0) return ClampLambda(static_cast<double>(lambda) * 4.0);
  const double factor = std::pow(static_cast<double>(bits) / limit, 1.0 / kExponent) * 1.1;
  return ClampLambda(static_cast<double>(lambda) * Clamp(factor, 1.1, 8.0));
}

void RateControl::Update(const FrameOutlook& frame, float lambda, std::uint64_t bits) {
  if (settings_.bitRate == 0) return;
  const int k = frame.key ? 1 : 0;
  if (frame.complexity > 0) {
    const double r = static_cast<double>(bits > 0 ? bits : 1) * std::pow(static_cast<double>(lambda), kExponent) /
                     frame.complexity;
    ratio_[k] = learnt_[k] ? 0.6 * ratio_[k] + 0.4 * r : r;
    learnt_[k] = true;
  }
  if (!plannedBits_.empty() && frames_ < plannedBits_.size()) {
    plannedSpent_ += plannedBits_[static_cast<std::size_t>(frames_)];
  }
  recent_[Recent(0)] = bits;
  spent_ += bits;
  ++frames_;
  if (!frame.key) lastLambda_ = lambda;
  if (lastLambda_ <= 0) lastLambda_ = lambda;
}

bool RateControl::PlanSecondPass(const std::vector<FirstPassFrame>& frames) {
  plannedLambda_.clear();
  plannedBits_.clear();
  if (settings_.bitRate == 0 || frames.empty()) return false;
  for (const FirstPassFrame& f : frames) {
    if (!(f.lambda > 0) || !std::isfinite(f.lambda)) return false;
  }
  const std::size_t n = frames.size();
  // Each frame's bits at lambda L: c_k x L^-a, c_k from its first pass.
  std::vector<double> c(n), scale(n, 1.0);
  for (std::size_t k = 0; k < n; ++k) {
    c[k] = static_cast<double>(frames[k].bits > 0 ? frames[k].bits : 1) * std::pow(frames[k].lambda, kExponent);
  }
  const double total = share_ * static_cast<double>(n);
  const double limit = kPlannedPeak * settings_.bitRate;
  double lambda = 30;
  auto bitsAt = [&](std::size_t k, double l) { return c[k] * std::pow(l * scale[k], -kExponent); };
  // One lambda for the whole movie; then each frame of a second over the peak takes
  // the scale that brings the dearest such second down to it, and the movie's lambda
  // is found again for the rest, round after round.
  std::vector<double> need(n);
  for (int round = 0; round < 16; ++round) {
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k) sum += c[k] * std::pow(scale[k], -kExponent);
    lambda = Clamp(LambdaFor(sum, total), kLowestLambda, kHighestLambda);
    std::fill(need.begin(), need.end(), 1.0);
    bool over = false;
    double run = 0;
    for (std::size_t k = 0; k < n; ++k) {
      run += bitsAt(k, lambda);
      if (k >= window_) run -= bitsAt(k - window_, lambda);
      if (run <= limit * 1.001) continue;
      over = true;
      const double factor = std::pow(run / limit, 1.0 / kExponent);
      const std::size_t first = k + 1 >= window_ ? k + 1 - window_ : 0;
      for (std::size_t i = first; i <= k; ++i) need[i] = need[i] > factor ? need[i] : factor;
    }
    if (!over) break;
    for (std::size_t k = 0; k < n; ++k) scale[k] *= need[k];
  }
  plannedLambda_.resize(n);
  plannedBits_.resize(n);
  plannedTotal_ = 0;
  for (std::size_t k = 0; k < n; ++k) {
    plannedLambda_[k] = ClampLambda(lambda * scale[k]);
    plannedBits_[k] = bitsAt(k, lambda);
    plannedTotal_ += plannedBits_[k];
  }
  return true;
}

}  // namespace zarn::encoder
