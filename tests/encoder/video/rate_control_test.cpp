// The rate control against frames whose bits follow a known law (a stand-in for the
// encoder): the average kept, no second over the peak, the second pass's plan.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "encoder/video/rate_control.h"

namespace zarn::encoder {
namespace {

constexpr double kFps = 30;

// A movie of easy frames with a hard stretch and a cut into it.
std::vector<FrameOutlook> Movie() {
  std::vector<FrameOutlook> frames(300);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    frames[k].complexity = k >= 100 && k < 140 ? 300000 : 20000;
    frames[k].key = k == 0 || k == 100;
    if (frames[k].key) frames[k].complexity *= 3;
  }
  return frames;
}

// The stand-in's bits: its own ratio (not the controller's first guess) times the
// cost, falling with lambda by the controller's exponent; times a factor when given.
std::uint64_t BitsOf(const FrameOutlook& frame, double lambda, double factor = 1) {
  return static_cast<std::uint64_t>(factor * 1.7 * frame.complexity * std::pow(lambda, -kRateExponent));
}

struct Spent {
  std::vector<std::uint64_t> bits;
  double PeakSecond() const {
    double peak = 0, sum = 0;
    for (std::size_t k = 0; k < bits.size(); ++k) {
      sum += static_cast<double>(bits[k]);
      if (k >= 30) sum -= static_cast<double>(bits[k - 30]);
      peak = sum > peak ? sum : peak;
    }
    return peak;
  }
  double Rate() const {
    double total = 0;
    for (std::uint64_t b : bits) total += static_cast<double>(b);
    return total / (static_cast<double>(bits.size()) / kFps);
  }
};

Spent Encode(RateControl& rate, const std::vector<FrameOutlook>& movie, std::uint32_t lookahead,
           std::vector<FirstPassFrame>* notes = nullptr, const std::vector<double>* factors = nullptr) {
  Spent run;
  for (std::size_t k = 0; k < movie.size(); ++k) {
    const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::size_t>(lookahead + 1, movie.size() - k));
    float lambda = rate.FrameLambda(&movie[k], count);
    const double factor = factors != nullptr ? (*factors)[k] : 1.0;
    std::uint64_t bits = BitsOf(movie[k], lambda, factor);
    for (int tries = 1; tries < 3 && static_cast<double>(bits) > rate.FrameLimit(); ++tries) {
      lambda = RateControl::RetryLambda(lambda, bits, rate.FrameLimit());
      bits = BitsOf(movie[k], lambda, factor);
    }
    rate.Update(movie[k], lambda, bits);
    run.bits.push_back(bits);
    if (notes) notes->push_back({movie[k].key, lambda, bits, movie[k].complexity});
  }
  return run;
}

TEST(RateControl, OnePassKeepsTheAverageAndThePeak) {
  for (std::uint32_t kbps : {300u, 1000u, 3000u}) {
    for (std::uint32_t lookahead : {0u, 20u}) {
      RateSettings s;
      s.bitRate = kbps * 1000;
      s.framesPerSecond = kFps;
      RateControl rate(s);
      const Spent run = Encode(rate, Movie(), lookahead);
      EXPECT_NEAR(run.Rate(), s.bitRate, 0.05 * s.bitRate) << kbps << " kbit/s, lookahead " << lookahead;
      EXPECT_LE(run.PeakSecond(), 1.5 * s.bitRate) << kbps << " kbit/s, lookahead " << lookahead;
    }
  }
}

TEST(RateControl, SecondPassPlansOneLambdaWhereThePeakAllows) {
  RateSettings s;
  s.bitRate = 1000000;
  s.framesPerSecond = kFps;
  std::vector<FirstPassFrame> notes;
  {
    RateControl first(s);
    Encode(first, Movie(), 20, &notes);
  }
  RateControl second(s), planned(s);
  ASSERT_TRUE(second.PlanSecondPass(notes));
  ASSERT_TRUE(planned.PlanSecondPass(notes));
  const Spent run = Encode(second, Movie(), 20);
  EXPECT_NEAR(run.Rate(), s.bitRate, 0.03 * s.bitRate);
  EXPECT_LE(run.PeakSecond(), 1.5 * s.bitRate);
  // Frames that cost other than their first pass said (their references are not the
  // same): dearer at first, cheaper after. The plan misses, and the frames after
  // make up for it.
  std::vector<double> factor(300);
  for (std::size_t k = 0; k < factor.size(); ++k) factor[k] = k < 60 ? 1.6 : 0.8;
  const Spent other = Encode(planned, Movie(), 20, nullptr, &factor);
  EXPECT_NEAR(other.Rate(), s.bitRate, 0.03 * s.bitRate);
  EXPECT_LE(other.PeakSecond(), 1.5 * s.bitRate);
  // Notes that cannot be used are refused.
  std::vector<FirstPassFrame> bad = notes;
  bad[7].lambda = 0;
  EXPECT_FALSE(RateControl(s).PlanSecondPass(bad));
  EXPECT_FALSE(RateControl(s).PlanSecondPass({}));
}

TEST(RateControl, ConstantQualityIsOneLambdaAndNoLimit) {
  RateSettings s;
  s.quality = 60;
  RateControl rate(s);
  const std::vector<FrameOutlook> movie = Movie();
  for (std::size_t k = 0; k < 150; ++k) {
    EXPECT_EQ(rate.FrameLambda(&movie[k], 10), RateControl::QualityLambda(60));
    EXPECT_EQ(rate.FrameLimit(), 0);
    rate.Update(movie[k], RateControl::QualityLambda(60), 100000);
  }
  EXPECT_GT(RateControl::QualityLambda(40), RateControl::QualityLambda(60));
}

}  // namespace
}  // namespace zarn::encoder
