/*
 * Wraps a WavReader as a SoundInput: Open copies the header's facts into the base class's fields,
 * Read and atEnd pass straight to the reader, and the factory returns the object only once Open
 * has succeeded, otherwise null.
 */
#include "tools/media/sound_input.h"

#include "tools/media/wav_reader.h"

namespace zarn::tools {

namespace {

class WavSound : public SoundInput {
 public:
  bool Open(const std::string& path, std::string* error) {
    if (!reader_.Open(path, error)) return false;
    rate_ = reader_.rate();
    channels_ = reader_.channels();
    frames_ = reader_.frames();
    lengthKnown_ = reader_.lengthKnown();
    path_ = path;
    source_ = std::to_string(reader_.bits()) + "-bit PCM";
    return true;
  }
  std::size_t Read(std::int16_t* out, std::size_t frames, std::string* error) override {
    return reader_.Read(out, frames, error);
  }
  bool atEnd() const override { return reader_.atEnd(); }

 private:
  WavReader reader_;
};

}  // namespace

std::unique_ptr<SoundInput> OpenWavSound(const std::string& path, std::string* error) {
  auto sound = std::make_unique<WavSound>();
  if (!sound->Open(path, error)) return nullptr;
  return sound;
}

}  // namespace zarn::tools
