/*
 * Turns 16-bit PCM into timed Opus packets. Open picks the coded rate, sets up the encoder and
 * builds the identification header; it must succeed before Feed or Finish, which use what it
 * creates. Feed converts to float, resamples when the rates differ, and passes the result to Code,
 * which cuts it into 20 ms packets for Encode. Finish drains the resampler, pads with silence and
 * marks the excess on the last packet. The packets gather in a queue that the caller can reach.
 */
#include "tools/media/opus_track_encoder.h"

#include <opus/opus.h>

#include <algorithm>
#include <memory>

#include "tools/media/resampler.h"

namespace zarn::tools {

namespace {
constexpr std::uint32_t kPacketsPerSecond = 50;  // 20 ms a packet
constexpr std::uint64_t kPacketNs = 1000000000ull / kPacketsPerSecond;
constexpr std::size_t kLargestPacket = 4000;  // what the format's packets need at most

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
}  // namespace

// Picks the lowest listed rate that is not below the input: 11025 gives 12000 and 44100 gives
// 48000. Anything above 24000, even 96000, is coded at 48000.
std::uint32_t OpusRateFor(std::uint32_t rate) {
  for (std::uint32_t r : {8000u, 12000u, 16000u, 24000u}) {
    if (rate <= r) return r;
  }
  return 48000;
}

// The encoder is a C handle that the destructor must free by hand. The resampler stays null when
// the track's rate is coded as it is, and Feed and Finish choose their path by that.
struct OpusTrackEncoder::Opus {
  OpusEncoder* encoder = nullptr;
  std::unique_ptr<Resampler> resampler;
};

OpusTrackEncoder::OpusTrackEncoder() = default;

OpusTrackEncoder::~OpusTrackEncoder() {
  if (!opus_) return;
  if (opus_->encoder) opus_encoder_destroy(opus_->encoder);
  delete opus_;
}

bool OpusTrackEncoder::Open(std::uint32_t rate, std::uint32_t channels, std::uint32_t bitRate, std::string* error) {
  opus_ = new Opus;
  rate_ = rate;
  channels_ = channels;
  codedRate_ = OpusRateFor(rate);
  int status = OPUS_OK;
  opus_->encoder = opus_encoder_create(static_cast<opus_int32>(codedRate_), static_cast<int>(channels),
                                       OPUS_APPLICATION_AUDIO, &status);
  if (status != OPUS_OK || !opus_->encoder) {
    *error = std::string("the sound encoder cannot start: ") + opus_strerror(status) + ".";
    return false;
  }
  const opus_int32 bits = static_cast<opus_int32>(bitRate ? bitRate : 48000 * channels);
  opus_int32 lookahead = 0;
  if (opus_encoder_ctl(opus_->encoder, OPUS_SET_BITRATE(bits)) != OPUS_OK ||
      opus_encoder_ctl(opus_->encoder, OPUS_SET_COMPLEXITY(10)) != OPUS_OK ||
      opus_encoder_ctl(opus_->encoder, OPUS_GET_LOOKAHEAD(&lookahead)) != OPUS_OK) {
    *error = "the sound encoder refuses its settings.";
    return false;
  }
  // The encoder reports its lookahead in samples at the coded rate, while the header counts
  // pre-skip at 48 kHz. At 24 kHz, for example, a lookahead of 156 becomes 312.
  preSkip_ = static_cast<std::uint32_t>(lookahead) * (48000 / codedRate_);
  if (codedRate_ != rate) {
    opus_->resampler = std::make_unique<Resampler>();
    if (!opus_->resampler->Open(rate, codedRate_, channels, error)) return false;
  }
  header_.clear();
  for (char c : std::string("OpusHead")) header_.push_back(static_cast<std::uint8_t>(c));
  header_.push_back(1);  // version
  header_.push_back(static_cast<std::uint8_t>(channels));
  PutLe(header_, preSkip_, 2);
  PutLe(header_, rate, 4);  // the rate the sound had
  PutLe(header_, 0, 2);     // no gain
  header_.push_back(0);     // mono or stereo, no channel table
  packet_.resize(kLargestPacket);
  return true;
}

std::uint64_t OpusTrackEncoder::codecDelayNs() const { return std::uint64_t{preSkip_} * 1000000000ull / 48000; }

// Codes exactly one packet, so `frame` must hold a full 20 ms for every channel. Times come from
// the packet count alone: the third packet is at 40 ms, whatever the timing of the Feed calls.
bool OpusTrackEncoder::Encode(const float* frame) {
  const int frameSize = static_cast<int>(codedRate_ / kPacketsPerSecond);
  const opus_int32 bytes = opus_encode_float(opus_->encoder, frame, frameSize, packet_.data(),
                                             static_cast<opus_int32>(packet_.size()));
  if (bytes < 0) {
    error_ = std::string("the sound encoder failed: ") + opus_strerror(bytes) + ".";
    return false;
  }
  OpusPacket packet;
  packet.ns = packetCount_++ * kPacketNs;
  packet.data.assign(packet_.begin(), packet_.begin() + bytes);
  packets_.push_back(std::move(packet));
  return true;
}

// Adds the samples to those left from the last call and codes every whole packet. On success less
// than one packet stays in pending_, which Finish relies on. The used samples are erased once
// after the loop rather than packet by packet, so the rest is moved only once.
bool OpusTrackEncoder::Code(const float* samples, std::size_t frames) {
  const std::size_t packetSamples = std::size_t{codedRate_ / kPacketsPerSecond} * channels_;
  codedFrames_ += frames;
  pending_.insert(pending_.end(), samples, samples + frames * channels_);
  std::size_t at = 0;
  while (pending_.size() - at >= packetSamples) {
    if (!Encode(pending_.data() + at)) return false;
    at += packetSamples;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

bool OpusTrackEncoder::Feed(const std::int16_t* samples, std::size_t frames) {
  inputFrames_ += frames;
  converted_.resize(frames * channels_);
  // Maps the 16-bit range to floats from -1 to just below 1.
  for (std::size_t i = 0; i < converted_.size(); ++i) converted_[i] = samples[i] / 32768.0f;
  if (!opus_->resampler) return Code(converted_.data(), frames);
  resampled_.clear();
  if (!opus_->resampler->Process(converted_.data(), frames, &resampled_)) {
    error_ = "the resampler failed.";
    return false;
  }
  return Code(resampled_.data(), resampled_.size() / channels_);
}

bool OpusTrackEncoder::Finish() {
  // The resampler's tail, up to the length the sound has at the coded rate.
  const std::uint64_t target = (inputFrames_ * codedRate_ + rate_ - 1) / rate_;
  if (opus_->resampler) {
    resampled_.clear();
    if (!opus_->resampler->Flush(&resampled_)) {
      error_ = "the resampler failed.";
      return false;
    }
    const std::uint64_t room = target > codedFrames_ ? target - codedFrames_ : 0;
    const std::size_t made = resampled_.size() / channels_;
    if (!Code(resampled_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(made, room)))) return false;
  }
  // What the decoder must give out, pre-skip first, in whole packets of silence-padded sound.
  const std::uint64_t wanted48 = preSkip_ + (inputFrames_ * 48000 + rate_ / 2) / rate_;
  const std::uint64_t packetSamples48 = 48000 / kPacketsPerSecond;
  const std::uint64_t packets = (wanted48 + packetSamples48 - 1) / packetSamples48;
  const std::vector<float> silence(std::size_t{codedRate_ / kPacketsPerSecond} * channels_, 0.0f);
  while (packetCount_ < packets) {
    // Fills pending_ up to exactly one packet, so each turn codes one packet and the loop ends.
    // The first turn may complete real sound; later ones are pure silence.
    const std::size_t missing = silence.size() - pending_.size();
    if (!Code(silence.data(), missing / channels_)) return false;
  }
  pending_.clear();
  if (!packets_.empty() && packetCount_ * packetSamples48 > wanted48) {
    packets_.back().discardNs = (packetCount_ * packetSamples48 - wanted48) * 1000000000ull / 48000;
  }
  return true;
}

}  // namespace zarn::tools
