// Reads the sound of a WAV file for zrn encode: 8-bit and 16-bit PCM (the plain format
// or the extensible one with a PCM sub-format), mono or stereo, at the rates the
// decoder plays (8000 to 48000 Hz). Anything else is refused with a text saying what
// the file holds. Samples come out as interleaved 16-bit values.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zarn::tools {

class WavReader {
 public:
  WavReader() = default;
  ~WavReader();
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;

  bool Open(const std::string& path, std::string* error);
  // Reads up to `frames` sample frames into out (frames x channels values). Returns the
  // frames read: fewer only at the end of the data, 0 after it. On a read failure or a
  // file that ends before its data chunk does, returns 0 and sets *error.
  std::size_t Read(std::int16_t* out, std::size_t frames, std::string* error);

  std::uint32_t rate() const { return rate_; }
  std::uint32_t channels() const { return channels_; }
  std::uint32_t bits() const { return bits_; }
  // Sample frames in the data chunk; 0 with lengthKnown() false when the header does
  // not say (a stream written without going back).
  std::uint64_t frames() const { return frames_; }
  bool lengthKnown() const { return lengthKnown_; }
  bool atEnd() const { return left_ == 0; }
  const std::string& path() const { return path_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::uint32_t rate_ = 0, channels_ = 0, bits_ = 0, frameBytes_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t left_ = 0;  // data bytes still to read (all that follow when the length is unknown)
  bool lengthKnown_ = true;
  std::vector<std::uint8_t> raw_;
};

}  // namespace zarn::tools
