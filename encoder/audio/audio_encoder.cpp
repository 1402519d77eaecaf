#include "encoder/audio/audio_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/audio_band_scales.h"
#include "encoder/audio/audio_block_coder.h"
#include "encoder/audio/audio_run_search.h"
#include "encoder/audio/band_allocation.h"
#include "encoder/audio/forward_real_dft.h"

namespace zarn::encoder {

namespace {

// Bits of a block before its runs: two packed floats and, per band, an 8-bit index.
std::uint64_t FixedBits(std::uint32_t bands) { return 2 * 29 + 8ull * bands; }

// The margins the bit-rate search chooses from, in dB.
constexpr double kLowestMarginDb = -30;
constexpr double kHighestMarginDb = 70;
constexpr int kMarginSearchSteps = 8;
// Magnitudes round up from 0.7 of a step, not from a half: the values just above the
// half are the most common and cost a width and a sign each, for little gain.
constexpr double kRounding = 0.3;
// How much of the jump at a block's wrap the overlap offsets take out.
constexpr double kWrapShare = 0.8;

}  // namespace

double AudioQualityMarginDb(std::uint32_t quality) { return 7.5 + 3.0 * quality; }

namespace {

// Speech is words and pauses: much of it lies far below its running level, where music
// mostly keeps its level. A track whose recent blocks are often more than 10 dB below
// their running level (over about a second, after its first 20 blocks) is coded as
// speech: each block takes the margin worth most at a fixed price of a bit, the worth of
// a margin m being -10^(-(m - M) / 10) (M the quality's margin: the block's noise as a
// share of what M would leave) less the price times its bits per sample. Quiet blocks
// then get finer margins for few bits and loud, busy ones coarser margins where each dB
// would cost many, so that every stretch comes out about as clean for the same bits.
// Other tracks keep the quality's margin in every block.
constexpr double kQuietBlockDb = 10;
constexpr double kSpeechLikeShare = 0.08;
constexpr std::uint64_t kWarmUpBlocks = 20;
constexpr double kLevelFollow = 0.05, kShareFollow = 0.02;
// The margins weighed: from 8 dB below M to 10 dB above it, 2 dB apart, then 1 dB either
// side of the best; and the price of a bit per sample.
constexpr double kMarginsBelowDb = 8, kMarginsAboveDb = 10, kMarginStepDb = 2;
constexpr double kBitPrice = 2.4;

// The noise of a block spreads over all of its samples, so where speech changes level
// within a block (a word after a pause, a consonant after a vowel) the quiet part is the
// noisier. A block whose quietest quarter is far below its mean gets a finer margin by a
// quarter of the difference in dB, at most 9 dB.
constexpr double kQuietQuarterShare = 0.25, kQuietQuarterMostDb = 9;

double QuietQuarterDb(const std::int16_t* samples, std::uint32_t n) {
  double quarter[4] = {};
  for (std::uint32_t t = 0; t < n; ++t) quarter[4 * t / n] += static_cast<double>(samples[t]) * samples[t];
  const double mean = (quarter[0] + quarter[1] + quarter[2] + quarter[3]) / 4;
  const double floor = n / 4.0;  // a quarter of mean square 1
  if (mean <= floor) return 0;
  double least = mean;
  for (double q : quarter) least = std::min(least, std::max(q, floor));
  return std::min(kQuietQuarterShare * 10 * std::log10(mean / least), kQuietQuarterMostDb);
}

}  // namespace

struct AudioEncoder::State {
  State(const AudioEncoderSettings& s, const AudioBlockShape& blockShape)
      : settings(s), shape(blockShape), dft(shape.blockLength),
        allocator(shape), runs(shape.blockLength), coder(shape.blockLength, shape.bandCount),
        window(shape.blockLength), spectrum(shape.blockLength), q(shape.blockLength) {
    const double blocksPerSecond = static_cast<double>(s.rate) * s.channels / shape.Advance();
    bitsPerBlock = s.bitRate / blocksPerSecond;
  }

  // Quantizes the spectrum with the given margin into q and indexes; returns the bits
  // the block then takes, in whole words (the runs are left in `runs`).
  std::uint64_t Quantize(double marginDb) {
    allocator.Allocate(spectrum.data(), marginDb, indexes, dropped);
    q[0] = q[1] = 0;
    for (std::uint32_t b = 0; b < shape.bandCount; ++b) {
      const std::uint32_t from = 2 * shape.bandBoundaries[b], to = 2 * shape.bandBoundaries[b + 1];
      if (dropped[b]) {
        std::fill(q.begin() + from, q.begin() + to, std::int16_t{0});
        continue;
      }
      const double inverse = 1.0 / static_cast<double>(BandScale(indexes[b]));
      for (std::uint32_t k = from; k < to; ++k) {
        const double v = std::min(std::floor(std::fabs(spectrum[k]) * inverse + kRounding), 32767.0);
        const auto magnitude = static_cast<std::int16_t>(v);
        q[k] = spectrum[k] < 0 ? static_cast<std::int16_t>(-magnitude) : magnitude;
      }
    }
    // The block takes whole words.
    return (FixedBits(shape.bandCount) + runs.Search(q.data()) + 31) / 32 * 32;
  }

  AudioEncoderSettings settings;
  AudioBlockShape shape;
  ForwardRealDft dft;
  BandAllocator allocator;
  AudioRunSearch runs;
  AudioBlockCoder coder;
  std::vector<std::int16_t> window;  // the next block's samples; `filled` of them given
  std::uint32_t filled = 0;
  std::vector<double> spectrum;
  std::vector<std::int16_t> q;
  std::uint8_t indexes[kMaxBlockBands] = {};
  bool dropped[kMaxBlockBands] = {};
  double bitsPerBlock = 0;
  double reservoir = 0;  // bits saved (positive) or overspent against the average
  double fadeIn[2] = {};  // the offset e of the overlap the next block starts with
  // Quality mode: the blocks' running level (dB) and how often they fall far below it.
  double runningLevel = 0, quietShare = 0;
};

AudioEncoder::AudioEncoder() = default;
AudioEncoder::~AudioEncoder() = default;

const AudioBlockShape& AudioEncoder::shape() const {
  static const AudioBlockShape kNone{};
  return state_ ? state_->shape : kNone;
}

bool AudioEncoder::Open(const AudioEncoderSettings& settings) {
  state_.reset();
  samplesTaken_ = blocksMade_ = bytesMade_ = 0;
  error_ = "";
  if (!AudioShapeSupported(settings.rate, settings.channels)) {
    error_ = "The sample rate must be 8000 to 48000 Hz, with one or two channels.";
    return false;
  }
  if (settings.mode == AudioRateMode::Quality && settings.quality > kMaxAudioQuality) {
    error_ = "The audio quality must be 0 to 10.";
    return false;
  }
  if (settings.mode == AudioRateMode::BitRate && settings.bitRate == 0) {
    error_ = "The audio bit rate must not be 0.";
    return false;
  }
  AudioBlockShape shape;
  if (!MakeAudioBlockShape(settings.rate, settings.channels, &shape)) {
    error_ = "Not enough memory for the audio encoder.";
    return false;
  }
  state_ = std::make_unique<State>(settings, shape);
  return true;
}

bool AudioEncoder::Encode(std::span<const std::int16_t> samples, AudioBlockSink& sink) {
  if (!state_) return false;
  State& s = *state_;
  const std::uint32_t n = s.shape.blockLength;
  std::size_t at = 0;
  while (at < samples.size()) {
    const std::size_t take = std::min<std::size_t>(n - s.filled, samples.size() - at);
    std::memcpy(s.window.data() + s.filled, samples.data() + at, take * sizeof(std::int16_t));
    s.filled += static_cast<std::uint32_t>(take);
    at += take;
    samplesTaken_ += take;
    if (s.filled == n && !CodeBlock(s.shape.Advance(), sink)) return false;
  }
  return true;
}

bool AudioEncoder::Finish(AudioBlockSink& sink) {
  if (!state_) return false;
  State& s = *state_;
  const std::uint32_t n = s.shape.blockLength, channels = s.shape.channels;
  // A stereo stream ends on a whole sample frame.
  if (s.filled % channels != 0) s.window[s.filled++] = 0;
  // The window holds the samples not yet played; each block plays N - V of them. The
  // padding mirrors the last sample frames, so that the block does not end in a jump.
  while (s.filled > 0) {
    const std::uint32_t owed = s.filled;
    const std::uint32_t frames = owed / channels;
    for (std::uint32_t t = owed; t < n; ++t) {
      const std::uint32_t frame = t / channels, channel = t % channels;
      const std::uint32_t away = frame - frames;  // 0 for the first padded frame
      const std::uint32_t source = away < frames ? frames - 1 - away : 0;
      s.window[t] = s.window[source * channels + channel];
    }
    s.filled = n;
    if (!CodeBlock(std::min(owed, s.shape.Advance()), sink)) return false;
    s.filled = owed > s.shape.Advance() ? owed - s.shape.Advance() : 0;
  }
  s.reservoir = 0;
  s.fadeIn[0] = s.fadeIn[1] = 0;
  return true;
}

// The transform sees a block as one period of a repeating signal, so a block whose end
// does not lead into its start spreads a jump over every frequency. The fades leave
// room to avoid it: where block k - 1 fades out and block k fades in, block k - 1 may
// carry s - (i / V) e and block k s + ((V - i) / V) e for any e, and the fade still gives
// s. Each overlap's e is one value per channel, chosen so that the block's last sample
// leads into its first (with the slope around them); half of it is taken, which keeps
// the chain of choices from growing over the blocks. The very first block is played
// without a fade, so its start keeps the signal as it is.
void AudioEncoder::SmoothWrap(State& s) {
  const std::uint32_t n = s.shape.blockLength, v = s.shape.overlapLength, channels = s.shape.channels;
  double* x = s.spectrum.data();
  for (std::uint32_t c = 0; c < channels; ++c) {
    const double fadeIn = s.fadeIn[c];
    const double first = x[c], second = x[c + channels];
    const double last = x[n - channels + c], beforeLast = x[n - 2 * channels + c];
    const double slope = 0.5 * ((second - first) + (last - beforeLast));
    // The jump from the last sample to the first, with the new tail's offset d x (V - channels
    // + c) / V at the last sample: solve for d, then take a share of it.
    const double lastWeight = static_cast<double>(v - channels + c) / v;
    const double wanted = (last + slope - first - fadeIn) / lastWeight;
    const double fadeOut = kWrapShare * wanted;
    for (std::uint32_t i = c; i < v; i += channels) {
      x[i] += static_cast<double>(v - i) / v * fadeIn;
      x[n - v + i] -= static_cast<double>(i) / v * fadeOut;
    }
    s.fadeIn[c] = fadeOut;
  }
}

double AudioEncoder::SpeechMargin(State& s, double base) {
  const std::uint32_t n = s.shape.blockLength;
  const double price = kBitPrice / n;
  double best = base, bestWorth = -1e300;
  auto weigh = [&](double m) {
    const double worth = -std::pow(10.0, -(m - base) / 10) - price * static_cast<double>(s.Quantize(m));
    if (worth > bestWorth) {
      bestWorth = worth;
      best = m;
    }
  };
  for (double m = base - kMarginsBelowDb; m <= base + kMarginsAboveDb; m += kMarginStepDb) weigh(m);
  const double coarse = best;
  weigh(coarse - 1);
  weigh(coarse + 1);
  return best + QuietQuarterDb(s.window.data(), n);
}

bool AudioEncoder::CodeBlock(std::uint32_t pcmSamples, AudioBlockSink& sink) {
  State& s = *state_;
  const std::uint32_t n = s.shape.blockLength, v = s.shape.overlapLength;
  // The decoder multiplies its transform by the gain: undo it before the forward one.
  const double unGain = 1.0 / s.shape.gain;
  for (std::uint32_t t = 0; t < n; ++t) s.spectrum[t] = s.window[t];
  SmoothWrap(s);
  for (std::uint32_t t = 0; t < n; ++t) s.spectrum[t] *= unGain;
  s.dft.Transform(s.spectrum.data(), s.spectrum.data());

  double margin = AudioQualityMarginDb(s.settings.quality);
  if (s.settings.mode == AudioRateMode::Quality) {
    double energy = 0;
    for (std::uint32_t t = 0; t < n; ++t) energy += static_cast<double>(s.window[t]) * s.window[t];
    const double level = 10 * std::log10(energy / n + 1);
    if (blocksMade_ == 0) s.runningLevel = level;
    s.quietShare += ((level < s.runningLevel - kQuietBlockDb ? 1.0 : 0.0) - s.quietShare) * kShareFollow;
    s.runningLevel += (level - s.runningLevel) * kLevelFollow;
    if (blocksMade_ > kWarmUpBlocks && s.quietShare > kSpeechLikeShare) margin = SpeechMargin(s, margin);
  }
  if (s.settings.mode == AudioRateMode::BitRate) {
    // The finest margin whose block fits the budget: the average plus a share of what
    // earlier blocks saved or overspent.
    const double budget = std::max(s.bitsPerBlock + 0.25 * s.reservoir, 0.25 * s.bitsPerBlock);
    double low = kLowestMarginDb, high = kHighestMarginDb;
    if (static_cast<double>(s.Quantize(high)) <= budget) {
      low = high;
    } else {
      for (int step = 0; step < kMarginSearchSteps; ++step) {
        const double middle = 0.5 * (low + high);
        if (static_cast<double>(s.Quantize(middle)) <= budget) {
          low = middle;
        } else {
          high = middle;
        }
      }
    }
    margin = low;
  }
  const std::uint64_t bits = s.Quantize(margin);
  const PackedFloatCode c0 = NearestPackedFloat(s.spectrum[0]);
  const PackedFloatCode c1 = NearestPackedFloat(s.spectrum[1]);
  s.coder.Write(c0, c1, s.indexes, s.shape.bandCount, s.q.data(), s.runs.runs());
  if (s.settings.mode == AudioRateMode::BitRate) {
    s.reservoir += s.bitsPerBlock - static_cast<double>(bits);
    s.reservoir = std::clamp(s.reservoir, -8 * s.bitsPerBlock, 8 * s.bitsPerBlock);
  }

  // The next block starts N - V samples on: its first V samples are this one's last.
  std::memmove(s.window.data(), s.window.data() + (n - v), v * sizeof(std::int16_t));
  s.filled = v;
  ++blocksMade_;
  bytesMade_ += s.coder.size();
  EncodedAudioBlock block;
  block.bytes = s.coder.bytes();
  block.size = s.coder.size();
  block.pcmBytes = 2 * pcmSamples;
  return sink.TakeBlock(block);
}

}  // namespace zarn::encoder
