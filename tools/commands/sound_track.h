// One sound track of zrn encode: a sound input (a WAV file, a track of a WebM file)
// read as the pictures need it, coded by an audio encoder straight into a track of the
// movie writer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "encoder/audio/audio_encoder.h"
#include "encoder/audio/movie_track_sink.h"
#include "format/movie_writer.h"
#include "tools/commands/encode_summary.h"
#include "tools/media/sound_input.h"

namespace zarn::tools {

class SoundTrack {
 public:
  // Takes the input and opens the encoder; false with *error for bad input or settings.
  bool Open(std::unique_ptr<SoundInput> input, std::uint32_t id, const encoder::AudioEncoderSettings& rates,
            std::string* error);
  MovieWriterTrack WriterTrack() const;
  // Where the blocks go: track `index` of writer.
  void Attach(MovieWriter& writer, std::uint32_t index);

  // Codes the sound up to sample frame `until` (or the input's end, after which the
  // track is finished at once). False with *error on bad input or a refused block.
  bool FeedUntil(std::uint64_t until, std::string* error);
  // The movie ends at sample frame `end`: codes up to it, finishes the track, and counts
  // what was left out.
  bool End(std::uint64_t end, std::string* error);

  const TrackSummary& summary() const { return summary_; }
  const std::string& path() const { return reader_->path(); }

 private:
  bool Finish(std::string* error);

  std::unique_ptr<SoundInput> reader_;
  encoder::AudioEncoder encoder_;
  std::unique_ptr<encoder::MovieTrackSink> sink_;
  MovieWriter* writer_ = nullptr;
  std::vector<std::int16_t> samples_;
  bool finished_ = false;
  TrackSummary summary_;
};

}  // namespace zarn::tools
