// Where the sound of one track of zrn encode comes from: a WAV file, or an audio track
// of a WebM or Matroska file, read as interleaved 16-bit samples at a rate and in a
// channel layout the movie format holds.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace zarn::tools {

class SoundInput {
 public:
  virtual ~SoundInput() = default;
  // Reads up to `frames` sample frames into out (frames x channels values). Returns the
  // frames read: fewer only at the end, 0 after it; 0 with *error set on bad input.
  virtual std::size_t Read(std::int16_t* out, std::size_t frames, std::string* error) = 0;
  virtual bool atEnd() const = 0;
  std::uint32_t rate() const { return rate_; }
  std::uint32_t channels() const { return channels_; }
  // Sample frames in all, when known (lengthKnown()).
  std::uint64_t frames() const { return frames_; }
  bool lengthKnown() const { return lengthKnown_; }
  const std::string& path() const { return path_; }
  // What the sound was in the file, for the summary ("16-bit PCM", "Opus").
  const std::string& source() const { return source_; }

 protected:
  std::uint32_t rate_ = 0, channels_ = 0;
  std::uint64_t frames_ = 0;
  bool lengthKnown_ = false;
  std::string path_, source_;
};

// A WAV file as a sound input; null with *error when it cannot be read.
std::unique_ptr<SoundInput> OpenWavSound(const std::string& path, std::string* error);

}  // namespace zarn::tools
