/*
 * Pulls sound from an input in chunks and pushes it through an encoder into one track of the
 * movie. The calls go in order: Open, WriterTrack to describe the track to the writer, Attach,
 * then FeedUntil with rising positions, and End. Coding needs the sink that Attach makes.
 * summary_.frames is both the reported figure and the position reached, and finished_ keeps the
 * encoder from being finished twice.
 */
#include "tools/commands/sound_track.h"

#include <algorithm>
#include <span>

namespace zarn::tools {

namespace {
constexpr std::size_t kChunkFrames = 4096;
}

bool SoundTrack::Open(std::unique_ptr<SoundInput> input, std::uint32_t id, const encoder::AudioEncoderSettings& rates,
                      std::string* error) {
  reader_ = std::move(input);
  // An input of unknown length passes here even if it turns out empty.
  if (reader_->lengthKnown() && reader_->frames() == 0) {
    *error = "'" + reader_->path() + "' holds no sound.";
    return false;
  }
  encoder::AudioEncoderSettings settings = rates;
  // The input decides rate and channels, whatever the caller's settings say.
  settings.rate = reader_->rate();
  settings.channels = reader_->channels();
  if (!encoder_.Open(settings)) {
    *error = "'" + reader_->path() + "': " + encoder_.error();
    return false;
  }
  // Samples are counted per channel: stereo needs 8192 for 4096 frames.
  samples_.resize(kChunkFrames * reader_->channels());
  summary_.id = id;
  summary_.rate = reader_->rate();
  summary_.channels = reader_->channels();
  summary_.source = reader_->source();
  return true;
}

MovieWriterTrack SoundTrack::WriterTrack() const {
  MovieWriterTrack track;
  track.id = summary_.id;
  track.rate = reader_->rate();
  track.channels = reader_->channels();
  return track;
}

void SoundTrack::Attach(MovieWriter& writer, std::uint32_t index) {
  writer_ = &writer;
  sink_ = std::make_unique<encoder::MovieTrackSink>(writer, index);
}

bool SoundTrack::Finish(std::string* error) {
  // Set before the attempt, so a failed finish is not tried again.
  finished_ = true;
  if (!encoder_.Finish(*sink_)) {
    *error = std::string("coding the sound of '") + reader_->path() + "' failed: " +
             (writer_->error()[0] ? writer_->error() : encoder_.error());
    return false;
  }
  // Read again because finishing can put out a last block.
  summary_.codedBytes = encoder_.bytesMade();
  return true;
}

bool SoundTrack::FeedUntil(std::uint64_t until, std::string* error) {
  while (!finished_ && summary_.frames < until) {
    // From 0 to 10000 the reads are 4096, 4096 and 1808 frames.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkFrames, until - summary_.frames));
    // Read reports failure through this text, so an old message would look like a new error.
    error->clear();
    const std::size_t got = reader_->Read(samples_.data(), want, error);
    if (!error->empty()) return false;
    if (got > 0) {
      if (!encoder_.Encode(std::span<const std::int16_t>(samples_.data(), got * reader_->channels()), *sink_)) {
        *error = std::string("coding the sound of '") + reader_->path() + "' failed: " +
                 (writer_->error()[0] ? writer_->error() : encoder_.error());
        return false;
      }
      summary_.frames += got;
      summary_.codedBytes = encoder_.bytesMade();
    }
    // The input's end: the track's last block goes out now.
    if (got < want || reader_->atEnd()) return Finish(error);
  }
  return true;
}

bool SoundTrack::End(std::uint64_t end, std::string* error) {
  if (!FeedUntil(end, error)) return false;
  if (finished_) return true;
  // An input of 100000 frames ended at 96000 gives 4000 cut; with unknown length the count stays
  // 0.
  if (reader_->lengthKnown() && reader_->frames() > summary_.frames) summary_.framesCut = reader_->frames() - summary_.frames;
  return Finish(error);
}

}  // namespace zarn::tools
