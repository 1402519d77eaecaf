// Hands an audio encoder's blocks straight to one track of a movie writer.
#pragma once
#include <cstdint>

#include "encoder/audio/audio_encoder.h"
#include "format/movie_writer.h"

namespace zarn::encoder {

class MovieTrackSink : public AudioBlockSink {
 public:
  MovieTrackSink(MovieWriter& writer, std::uint32_t track) : writer_(writer), track_(track) {}
  bool TakeBlock(const EncodedAudioBlock& block) override {
    return writer_.AddAudioBlock(track_, block.bytes, block.size, block.pcmBytes);
  }

 private:
  MovieWriter& writer_;
  std::uint32_t track_;
};

}  // namespace zarn::encoder
