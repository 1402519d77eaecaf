// The audio encoder: one per track. It takes interleaved 16-bit PCM in any amounts and
// gives coded audio blocks, each with the PCM byte count it decodes to.
//
// The signal is cut into blocks of N interleaved samples, block k starting at sample
// k x (N - V), so that it overlaps the next block by V samples. The decoder plays the
// first N - V samples of every block, the first V of them faded in over the last V of
// the block before (all but the very first block); a block therefore codes the signal
// exactly where it lies, and the fade of two faithful blocks gives the signal back.
// Each block is transformed (the forward transform of the decoder's inverse, with the
// decoder's gain undone), a masking model picks each band's quantizer, and the runs of
// quantized values are coded in the fewest bits.
//
// Finish codes what is left: the last block is padded, and its PCM count says how much
// of it the decoder keeps, so the decoded stream has exactly as many samples as were
// given (a stereo stream of an odd number of samples gets one zero sample more).
//
// Typical use:
//   AudioEncoder encoder;
//   if (!encoder.Open(settings)) { /* encoder.error() */ }
//   encoder.Encode(samples, sink);  // as often as needed; sink.TakeBlock per block
//   encoder.Finish(sink);
//
// Everything is allocated by Open; coding a block allocates nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "encoder/audio/audio_block_shape.h"

namespace zarn::encoder {

enum class AudioRateMode : std::uint8_t {
  Quality,  // a fixed noise margin below the masking level
  BitRate,  // the margin chosen block by block to hold an average bit rate
};

// Quality 0 (smallest) to 10 (cleanest). The default is clean on music and on speech: at
// least 20 dB segmental signal-to-noise ratio, speech at no more than a sixth of the PCM
// rate.
inline constexpr std::uint32_t kMaxAudioQuality = 10;
inline constexpr std::uint32_t kDefaultAudioQuality = 5;

struct AudioEncoderSettings {
  std::uint32_t rate = 44100;  // 8000..48000 Hz
  std::uint32_t channels = 1;  // 1 or 2
  AudioRateMode mode = AudioRateMode::Quality;
  std::uint32_t quality = kDefaultAudioQuality;  // Quality mode
  std::uint32_t bitRate = 0;                     // BitRate mode: bits per second of coded audio
};

// The noise margin below the masking level for a quality, in dB.
double AudioQualityMarginDb(std::uint32_t quality);

// One coded block; the bytes stay valid until the encoder's next call.
struct EncodedAudioBlock {
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;      // a whole number of 32-bit words
  std::uint32_t pcmBytes = 0;  // bytes of 16-bit PCM the decoder keeps of it
};

// Where the blocks go; TakeBlock returns false to stop the encoder (it then reports
// failure).
class AudioBlockSink {
 public:
  virtual ~AudioBlockSink() = default;
  virtual bool TakeBlock(const EncodedAudioBlock& block) = 0;
};

class AudioEncoder {
 public:
  AudioEncoder();
  ~AudioEncoder();
  AudioEncoder(const AudioEncoder&) = delete;
  AudioEncoder& operator=(const AudioEncoder&) = delete;

  // Sets up for a track; false (with error()) for an unsupported rate or channel count,
  // a quality above 10 or a bit rate of 0 in BitRate mode. A second Open starts afresh.
  bool Open(const AudioEncoderSettings& settings);
  const char* error() const { return error_; }
  const AudioBlockShape& shape() const;

  // Takes interleaved samples; each block completed goes to the sink. False when the
  // encoder is not open or the sink refused a block.
  bool Encode(std::span<const std::int16_t> samples, AudioBlockSink& sink);
  // Codes the samples not yet coded; the encoder is then ready for a new stream.
  bool Finish(AudioBlockSink& sink);

  // Totals since Open.
  std::uint64_t samplesTaken() const { return samplesTaken_; }
  std::uint64_t blocksMade() const { return blocksMade_; }
  std::uint64_t bytesMade() const { return bytesMade_; }

 private:
  struct State;
  bool CodeBlock(std::uint32_t pcmSamples, AudioBlockSink& sink);
  // The margin of a block of a track coded as speech, around the quality's.
  static double SpeechMargin(State& s, double base);
  static void SmoothWrap(State& s);

  std::unique_ptr<State> state_;
  const char* error_ = "";
  std::uint64_t samplesTaken_ = 0, blocksMade_ = 0, bytesMade_ = 0;
};

}  // namespace zarn::encoder
