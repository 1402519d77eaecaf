#include "encoder/video/rate_control.h"

#include <cmath>

namespace zarn::encoder {

namespace {
constexpr double kExponent = 0.75;
constexpr double kLowestLambda = 0.05;
constexpr double kHighestLambda = 20000.0;

float ClampLambda(double lambda) {
  return static_cast<float>(lambda < kLowestLambda ? kLowestLambda : (lambda > kHighestLambda ? kHighestLambda : lambda));
}
}  // namespace

RateControl::RateControl(const RateSettings& settings) : settings_(settings) {
  share_ = settings.bitRate / (settings.framesPerSecond > 0 ? settings.framesPerSecond : 30.0);
  // A first guess for a picture of ordinary detail: a frame of share_ bits at lambda 30
  // (inter) and three times that for a key frame.
  complexity_[0] = share_ * std::pow(30.0, kExponent);
  complexity_[1] = 3 * complexity_[0];
  fullness_ = 0;
}

float RateControl::QualityLambda(std::uint32_t quality) {
  const double q = quality > 100 ? 100 : quality;
  // 100 -> 0.3, 50 -> about 17, 0 -> 1000.
  return ClampLambda(1000.0 * std::pow(0.3 / 1000.0, q / 100.0));
}

double RateControl::FrameTarget(bool key) const {
  if (settings_.bitRate == 0) return 0;
  const double size = static_cast<double>(settings_.bitRate);  // one second
  // Keep the buffer near a tenth full, spreading the difference over a second.
  const double correction = (0.1 * size - fullness_) / settings_.framesPerSecond;
  double target = share_ + correction;
  const double lowest = share_ * 0.2, highest = key ? share_ * 6 : share_ * 3;
  target = target < lowest ? lowest : (target > highest ? highest : target);
  if (key) target *= 2.5;
  return target;
}

float RateControl::FrameLambda(bool key) const {
  if (settings_.bitRate == 0) return QualityLambda(settings_.quality);
  const int k = key ? 1 : 0;
  const double c = learnt_[k] ? complexity_[k] : (learnt_[0] ? complexity_[0] * 3 : complexity_[k]);
  const double target = FrameTarget(key);
  double lambda = std::pow(c / target, 1.0 / kExponent);
  // Inter frames raise lambda by at most a quarter from the last one, so that the
  // quality does not drop from frame to frame; they may lower it faster (by up to 1.6
  // times), so that after a dear stretch (a cross-fade) the quality comes back soon.
  if (!key && lastLambda_ > 0) {
    const double highest = lastLambda_ * 1.25, lowest = lastLambda_ / 1.6;
    lambda = lambda > highest ? highest : (lambda < lowest ? lowest : lambda);
  }
  return ClampLambda(lambda);
}

float RateControl::RetryLambda(float lambda, std::uint64_t bits, double target) {
  const double ratio = static_cast<double>(bits) / target;
  const double factor = std::pow(ratio, 1.0 / kExponent);
  return ClampLambda(static_cast<double>(lambda) * (factor > 4 ? 4 : factor));
}

void RateControl::Update(bool key, float lambda, std::uint64_t bits) {
  if (settings_.bitRate == 0) return;
  const int k = key ? 1 : 0;
  const double c = static_cast<double>(bits > 0 ? bits : 1) * std::pow(static_cast<double>(lambda), kExponent);
  complexity_[k] = learnt_[k] ? 0.5 * complexity_[k] + 0.5 * c : c;
  if (!key) lastLambda_ = lambda;
  learnt_[k] = true;
  fullness_ += static_cast<double>(bits);
  fullness_ -= share_;
  if (fullness_ < 0) fullness_ = 0;
}

}  // namespace zarn::encoder
