// Movies from the writer, with sound from the audio encoder, played by the movie core
// through a scripted sound driver: every PCM byte of the chosen track comes out in
// order, the sound is three quarters of a second ahead of the pictures until the
// closing frames, and nothing is dropped from the sound ring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "audio/audio_decoder.h"
#include "base/memory.h"
#include "core/frame_schedule.h"
#include "core/movie.h"
#include "encoder/audio/audio_encoder.h"
#include "encoder/audio/movie_track_sink.h"
#include "format/movie_writer.h"
#include "tests/support/movie_writer.h"
#include "tests/support/sound_test_driver.h"
#include "tests/support/video_frame_maker.h"

namespace zarn {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Keeps what the decoder makes of every block the encoder gives the writer.
class DecodingTee : public encoder::AudioBlockSink {
 public:
  DecodingTee(encoder::AudioBlockSink& next, std::uint32_t rate, std::uint32_t channels)
      : next_(next), decoder_(OpenAudioDecoder(rate, channels)) {}
  ~DecodingTee() override { CloseAudioDecoder(decoder_); }
  bool TakeBlock(const encoder::EncodedAudioBlock& block) override {
    const std::int16_t* samples = nullptr;
    std::uint32_t bytes = 0;
    DecodeAudioBlock(decoder_, block.bytes, block.bytes + block.size, &samples, &bytes, nullptr);
    bytes = std::min(bytes, block.pcmBytes);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(samples);
    pcm.insert(pcm.end(), raw, raw + bytes);
    return next_.TakeBlock(block);
  }
  std::vector<std::uint8_t> pcm;

 private:
  encoder::AudioBlockSink& next_;
  AudioDecoder* decoder_;
};

struct TrackPlan {
  MovieWriterTrack info;
  double frequency;
};

struct WrittenSound {
  std::vector<std::vector<std::uint8_t>> pcm;  // per track, what the decoder makes of it
  std::vector<std::uint64_t> samples;          // per track, interleaved samples given
};

// `frames` frames of 16 x 16 pictures at 15 fps, each track a tone of `seconds`, its
// samples given to the encoder frame by frame as the pictures come.
WrittenSound WriteToFile(const std::string& path, const std::vector<TrackPlan>& plans, std::uint32_t frames,
                         double seconds) {
  WrittenSound sound;
  MovieWriterSettings settings;
  settings.width = settings.height = 16;
  settings.rateNumerator = 15;
  settings.rateDenominator = 1;
  for (const TrackPlan& plan : plans) settings.tracks.push_back(plan.info);
  std::FILE* file = std::fopen(path.c_str(), "w+b");
  EXPECT_NE(file, nullptr);
  if (!file) return sound;
  FileMovieOutput output(file);
  MovieWriter writer;
  EXPECT_TRUE(writer.Start(output, settings)) << writer.error();

  std::vector<encoder::AudioEncoder> coders(plans.size());
  std::vector<encoder::MovieTrackSink> sinks;
  std::vector<std::unique_ptr<DecodingTee>> tees;
  for (std::uint32_t t = 0; t < plans.size(); ++t) {
    encoder::AudioEncoderSettings s;
    s.rate = plans[t].info.rate;
    s.channels = plans[t].info.channels;
    EXPECT_TRUE(coders[t].Open(s)) << coders[t].error();
    sinks.emplace_back(writer, t);
  }
  for (std::uint32_t t = 0; t < plans.size(); ++t) {
    tees.push_back(std::make_unique<DecodingTee>(sinks[t], plans[t].info.rate, plans[t].info.channels));
  }
  sound.samples.assign(plans.size(), 0);
  std::mt19937 random(3);
  for (std::uint32_t k = 0; k < frames; ++k) {
    for (std::uint32_t t = 0; t < plans.size(); ++t) {
      const TrackPlan& plan = plans[t];
      const auto total = static_cast<std::uint64_t>(seconds * plan.info.rate);
      const std::uint64_t upTo = std::min<std::uint64_t>(total, std::uint64_t{k + 1} * plan.info.rate / 15);
      std::vector<std::int16_t> pcm;
      for (std::uint64_t i = sound.samples[t] / plan.info.channels; i < upTo; ++i) {
        for (std::uint32_t c = 0; c < plan.info.channels; ++c) {
          const double at = static_cast<double>(i) / plan.info.rate;
          pcm.push_back(static_cast<std::int16_t>(9000 * std::sin(2 * kPi * plan.frequency * (c + 1) * at)));
        }
      }
      const bool ends = !pcm.empty() && upTo == total;
      sound.samples[t] += pcm.size();
      EXPECT_TRUE(coders[t].Encode(pcm, *tees[t])) << writer.error();
      // The sound's end is known when it comes: the encoder gives its last block then.
      if (ends) {
        EXPECT_TRUE(coders[t].Finish(*tees[t])) << writer.error();
      }
    }
    const std::vector<std::uint8_t> picture =
        test::MakeVideoFrame(16, 16, test::IntraTransformMix(), false, false, false, random);
    EXPECT_TRUE(writer.AddFrame(picture.data(), static_cast<std::uint32_t>(picture.size()), true)) << writer.error();
  }
  EXPECT_TRUE(writer.Finish()) << writer.error();
  EXPECT_TRUE(output.Flush());
  EXPECT_EQ(std::fclose(file), 0);
  for (const auto& tee : tees) sound.pcm.push_back(tee->pcm);
  return sound;
}

std::string TempPath(const char* stem) {
  static int counter = 0;
  char name[64];
  std::snprintf(name, sizeof name, "zarn_writer_%s_%d_%d.zrn", stem, static_cast<int>(std::random_device{}() & 0xFFFF),
                counter++);
  return (std::filesystem::temp_directory_path() / name).string();
}

class WrittenMoviePlays : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(driver_.Install()); }
  void TearDown() override {
    CloseMovie(movie_);
    std::remove(path_.c_str());
  }

  // Plays the movie once with the track of `id`, checking the lead of the sound before
  // each frame outside the closing ones (as far as the track has sound: `total` PCM
  // bytes); returns every byte the driver was given.
  std::vector<std::uint8_t> Play(std::uint32_t id, std::uint32_t bytesPerFrame, std::uint64_t total) {
    SetSoundTrackId(id);
    movie_ = OpenMovie(path_.c_str(), UseTrack);
    EXPECT_NE(movie_, nullptr) << GetLastErrorText();
    if (!movie_) return {};
    const std::size_t output = driver_.OutputCount() - 1;
    EXPECT_GE(movie_->audio.soundTrack, 0);
    for (std::uint32_t f = 1; f <= movie_->file.frameCount; ++f) {
      EXPECT_EQ(DecodeFrame(movie_), 0u);
      LockSound(movie_);
      const std::uint64_t given = driver_.Snapshot(output).committed.size() * (movie_->audio.eightBitOutput ? 2 : 1) +
                                  movie_->audio.soundRingFilled;
      UnlockSound(movie_);
      if (f <= movie_->schedule.closingFrame) {
        const std::uint64_t lead = movie_->audio.prebufferBytes + std::uint64_t{f - 1} * bytesPerFrame;
        EXPECT_GE(given, std::min(total, lead)) << "frame " << f;
      }
      if (f < movie_->file.frameCount) NextFrame(movie_);
    }
    PumpSound(movie_);
    EXPECT_EQ(movie_->audio.soundRingFilled, 0u);
    const std::vector<std::uint8_t> committed = driver_.Snapshot(output).committed;
    CloseMovie(movie_);
    movie_ = nullptr;
    return committed;
  }

  test::ScriptedSoundDriver driver_;
  std::string path_ = TempPath("play");
  Movie* movie_ = nullptr;
};

TEST_F(WrittenMoviePlays, EveryTrackComesBackWhole) {
  const std::vector<TrackPlan> plans = {{MovieWriterTrack{5, 22050, 1, false, true}, 440},
                                        {MovieWriterTrack{8, 44100, 2, false, true}, 330},
                                        {MovieWriterTrack{2, 11025, 1, true, true}, 550}};
  const WrittenSound sound = WriteToFile(path_, plans, 45, 3.0);
  for (std::uint32_t t = 0; t < plans.size(); ++t) {
    const MovieWriterTrack& info = plans[t].info;
    ASSERT_EQ(sound.pcm[t].size(), 2 * sound.samples[t]) << t;
    const std::vector<std::uint8_t> out = Play(info.id, info.rate * info.channels * 2 / 15, sound.pcm[t].size());
    if (!info.eightBitOutput) {
      EXPECT_EQ(out, sound.pcm[t]) << "track " << info.id;
    } else {
      ASSERT_EQ(out.size(), sound.pcm[t].size() / 2);
      for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], static_cast<std::uint8_t>(sound.pcm[t][2 * i + 1] + 128)) << i;
      }
    }
  }
}

// Sound shorter than the pictures, and pictures shorter than the lead: the track still
// comes back whole, and a movie without tracks opens silent.
TEST_F(WrittenMoviePlays, ShortSoundShortMoviesAndNoTracks) {
  const std::vector<TrackPlan> plans = {{MovieWriterTrack{1, 44100, 1, false, true}, 440}};
  for (const auto& [frames, seconds] : {std::pair{30u, 1.0}, std::pair{6u, 0.4}}) {
    const WrittenSound sound = WriteToFile(path_, plans, frames, seconds);
    EXPECT_EQ(Play(1, 44100 * 2 / 15, sound.pcm[0].size()), sound.pcm[0]) << frames;
  }
  WriteToFile(path_, {}, 10, 0);
  movie_ = OpenMovie(path_.c_str(), 0);
  ASSERT_NE(movie_, nullptr) << GetLastErrorText();
  EXPECT_EQ(movie_->audio.soundTrack, -1);
  for (std::uint32_t f = 1; f <= 10; ++f) {
    EXPECT_EQ(DecodeFrame(movie_), 0u);
    if (f < 10) NextFrame(movie_);
  }
}

}  // namespace
}  // namespace zarn
