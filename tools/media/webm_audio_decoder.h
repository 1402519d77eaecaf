// Decodes the sound of a WebM or Matroska audio track, Opus (libopus) or Vorbis
// (libvorbis), into interleaved float samples at the codec's rate, with the codec's
// delay (Opus pre-skip) and each frame's discarded end already dropped.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/media/webm_reader.h"

namespace zarn::tools {

class WebmAudioDecoder {
 public:
  WebmAudioDecoder();
  ~WebmAudioDecoder();
  WebmAudioDecoder(const WebmAudioDecoder&) = delete;
  WebmAudioDecoder& operator=(const WebmAudioDecoder&) = delete;

  // False with *error for a codec other than A_OPUS and A_VORBIS or a bad setup.
  bool Open(const WebmTrack& track, std::string* error);
  static bool Knows(const std::string& codecId);

  // Decodes one frame, appending its samples to *out. A frame that does not decode is
  // an error.
  bool Decode(const WebmFrame& frame, std::vector<float>* out, std::string* error);

  // The first frame decoded is not the track's first (frames were skipped): the codec's
  // delay is then not dropped from it.
  void StartingLater() { skip_ = 0; }

  std::uint32_t rate() const { return rate_; }
  // The rate the sound had before it was coded, where the setup says (Opus keeps it in
  // its header; Vorbis codes at it); 0 when not known.
  std::uint32_t sourceRate() const { return sourceRate_; }
  std::uint32_t channels() const { return channels_; }
  const char* name() const;

 private:
  struct Codec;
  std::unique_ptr<Codec> codec_;
  std::uint32_t rate_ = 0, channels_ = 0, sourceRate_ = 0;
  std::uint64_t skip_ = 0;  // sample frames still to drop at the start
};

}  // namespace zarn::tools
