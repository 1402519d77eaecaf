// One sound track of zrn export in Opus: 16-bit PCM at the track's rate in, Opus
// packets of 20 ms out with their times. A rate that Opus codes as it is (8, 12, 16,
// 24 or 48 kHz) goes straight in; any other is first resampled, with a
// high-quality resampler, to the next of those rates above it.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zarn::tools {

struct OpusPacket {
  std::uint64_t ns = 0;         // where its first sample plays, pre-skip included
  std::uint64_t discardNs = 0;  // samples at its end that are not part of the sound
  std::vector<std::uint8_t> data;
};

// The Opus rate a track of `rate` Hz is coded at.
std::uint32_t OpusRateFor(std::uint32_t rate);

class OpusTrackEncoder {
 public:
  OpusTrackEncoder();
  ~OpusTrackEncoder();
  OpusTrackEncoder(const OpusTrackEncoder&) = delete;
  OpusTrackEncoder& operator=(const OpusTrackEncoder&) = delete;

  // bitRate in bits per second (0: 48000 per channel).
  bool Open(std::uint32_t rate, std::uint32_t channels, std::uint32_t bitRate, std::string* error);
  // Interleaved samples of the track.
  bool Feed(const std::int16_t* samples, std::size_t frames);
  // The end of the sound: codes what is left and marks how much of the last packet is padding.
  bool Finish();

  std::deque<OpusPacket>& packets() { return packets_; }
  // The identification header the container carries, and the pre-skip as a time.
  const std::vector<std::uint8_t>& header() const { return header_; }
  std::uint64_t codecDelayNs() const;
  std::uint32_t channels() const { return channels_; }
  std::uint32_t codedRate() const { return codedRate_; }
  const std::string& error() const { return error_; }

 private:
  bool Code(const float* samples, std::size_t frames);
  bool Encode(const float* frame);

  struct Opus;
  Opus* opus_ = nullptr;
  std::uint32_t rate_ = 0, codedRate_ = 0, channels_ = 0;
  std::uint32_t preSkip_ = 0;     // in 48 kHz samples
  std::uint64_t inputFrames_ = 0; // sample frames fed, at the track's rate
  std::uint64_t packetCount_ = 0;
  std::uint64_t codedFrames_ = 0;  // sample frames given to the encoder, at the coded rate
  std::vector<float> pending_;    // coded-rate samples waiting for a whole packet
  std::vector<float> converted_, resampled_;
  std::vector<std::uint8_t> packet_;
  std::vector<std::uint8_t> header_;
  std::deque<OpusPacket> packets_;
  std::string error_;
};

}  // namespace zarn::tools
