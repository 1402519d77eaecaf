// The movie writer: every header field and table against an independent reading, the
// sound's lead of three quarters of a second, the index room, and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "format/format.h"
#include "format/movie_writer.h"
#include "tests/format/format_writer_movies.h"

namespace zarn {
namespace {

using test::ReadWrittenMovie;
using test::WrittenMovie;

// A stand-in block: whole words that name its track and number.
std::vector<std::uint8_t> FakeBlock(std::uint32_t track, std::uint32_t number) {
  std::vector<std::uint8_t> block(8);
  for (int i = 0; i < 4; ++i) block[i] = static_cast<std::uint8_t>(number >> (8 * i));
  block[4] = static_cast<std::uint8_t>(track);
  return block;
}

struct Feed {
  std::uint64_t samples = 0;  // sample frames of sound per track, in all
  std::uint32_t given = 0;    // blocks given so far
  std::uint64_t pcmGiven = 0;
};

// Gives a track's blocks up to `upTo` sample frames, the last one short.
bool FeedTrack(MovieWriter& writer, std::uint32_t track, const MovieWriterTrack& info, Feed& feed,
               std::uint64_t upTo) {
  const std::uint32_t full = FullBlockPcmBytes(info.rate, info.channels);
  const std::uint64_t total = feed.samples * 2 * info.channels;
  const std::uint64_t wanted = std::min(total, upTo * 2 * info.channels);
  while (feed.pcmGiven < wanted) {
    const auto pcm = static_cast<std::uint32_t>(std::min<std::uint64_t>(full, total - feed.pcmGiven));
    const std::vector<std::uint8_t> block = FakeBlock(track, feed.given++);
    if (!writer.AddAudioBlock(track, block.data(), static_cast<std::uint32_t>(block.size()), pcm)) return false;
    feed.pcmGiven += pcm;
  }
  return true;
}

// Writes `frames` frames, giving each frame's sound (`seconds` of it in all per track)
// with its picture; picture k is k % 7 + 1 bytes of value k, a key frame every 10.
std::vector<std::uint8_t> WriteMovie(const MovieWriterSettings& settings, std::uint32_t frames, double seconds,
                                     std::uint32_t* mostWaiting = nullptr) {
  MemoryMovieOutput output;
  MovieWriter writer;
  EXPECT_TRUE(writer.Start(output, settings)) << writer.error();
  std::vector<Feed> feeds(settings.tracks.size());
  for (std::size_t t = 0; t < feeds.size(); ++t) {
    feeds[t].samples = static_cast<std::uint64_t>(seconds * settings.tracks[t].rate);
  }
  std::uint32_t waiting = 0;
  for (std::uint32_t k = 0; k < frames; ++k) {
    for (std::uint32_t t = 0; t < feeds.size(); ++t) {
      const std::uint64_t upTo = std::uint64_t{k + 1} * settings.tracks[t].rate * settings.rateDenominator /
                                 settings.rateNumerator;
      EXPECT_TRUE(FeedTrack(writer, t, settings.tracks[t], feeds[t], upTo)) << writer.error();
    }
    const std::vector<std::uint8_t> picture(k % 7 + 1, static_cast<std::uint8_t>(k));
    EXPECT_TRUE(writer.AddFrame(picture.data(), static_cast<std::uint32_t>(picture.size()), k % 10 == 0))
        << writer.error();
    waiting = std::max(waiting, writer.framesWaiting());
  }
  for (std::uint32_t t = 0; t < feeds.size(); ++t) {
    EXPECT_TRUE(FeedTrack(writer, t, settings.tracks[t], feeds[t], feeds[t].samples));
  }
  EXPECT_TRUE(writer.Finish()) << writer.error();
  if (mostWaiting) *mostWaiting = waiting;
  return std::move(output.bytes());
}

MovieWriterSettings OneTrack() {
  MovieWriterSettings s;
  s.width = 640;
  s.height = 480;
  s.rateNumerator = 15;
  s.rateDenominator = 1;
  s.tracks.push_back(MovieWriterTrack{0, 44100, 1, false, true});
  return s;
}

// The layout's own sums: the largest packet, the biggest audio part, the index entries.
void ExpectSizesAgree(const WrittenMovie& m) {
  std::uint32_t largest = 0;
  for (const auto& p : m.packets) largest = std::max(largest, p.size);
  EXPECT_EQ(m.largestPacket, largest);
  for (std::uint32_t t = 0; t < m.trackCount; ++t) {
    std::uint32_t most = 0;
    for (const auto& p : m.packets) most = std::max(most, p.pcmBytes[t]);
    EXPECT_EQ(m.bufferSizes[t], most) << "track " << t;
  }
}

// 15 frames a second with 44100 Hz mono sound, as the representative movie: the first
// packet holds 18 blocks (69120 PCM bytes, 0.78 s), later ones 3840 or 7680 bytes, the
// sound stays 0.75 s ahead, and the last packets carry the rest and then none.
TEST(MovieWriterOutput, SoundRunsThreeQuartersOfASecondAhead) {
  std::uint32_t waiting = 0;
  const std::vector<std::uint8_t> bytes = WriteMovie(OneTrack(), 100, 100 / 15.0, &waiting);
  const WrittenMovie m = ReadWrittenMovie(bytes);
  ASSERT_EQ(m.frameCount, 100u);
  EXPECT_EQ(m.indexedFrames, 100u);
  EXPECT_EQ(m.bufferSizes, std::vector<std::uint32_t>{69120});
  EXPECT_EQ(m.formats, std::vector<std::uint32_t>{44100u | 1u << 30 | 1u << 31});
  EXPECT_EQ(m.ids, std::vector<std::uint32_t>{0});
  EXPECT_EQ(m.packets[0].pcmBytes[0], 69120u);
  ExpectSizesAgree(m);
  std::uint64_t delivered = 0;
  const std::uint64_t total = 2 * (100 * 44100 / 15);
  for (std::uint32_t k = 0; k < 100; ++k) {
    const std::uint32_t pcm = m.packets[k].pcmBytes[0];
    delivered += pcm;
    // 3/4 s plus k frames of sound, in whole sample frames, rounded up.
    const std::uint64_t owed = 2 * ((3 * 44100 * 15 + 4 * std::uint64_t{k} * 44100 + 4 * 15 - 1) / (4 * 15));
    if (owed < total) {
      EXPECT_GE(delivered, owed) << k;
      EXPECT_LT(delivered, owed + 3840) << k;
      if (k > 0) {
        EXPECT_TRUE(pcm == 3840 || pcm == 7680) << k << ": " << pcm;
      }
    }
    EXPECT_EQ(m.packets[k].partLengths[0] == 0, pcm == 0) << k;
    EXPECT_EQ(m.packets[k].key, k % 10 == 0) << k;
  }
  EXPECT_EQ(delivered, total);
  EXPECT_EQ(m.packets.back().pcmBytes[0], 0u);  // all of it went out 0.75 s before the end
  // The pictures waited only for the sound running ahead of them.
  EXPECT_LE(waiting, 13u);
}

// Two tracks of other kinds, a fractional rate, odd pictures, the header's flags and
// revision; the index room may be short, exact or too long, and the packets are the
// same whichever.
TEST(MovieWriterOutput, TracksFlagsAndIndexRoom) {
  MovieWriterSettings s;
  s.revision = 'h';
  s.width = 33;
  s.height = 17;
  s.rateNumerator = 30000;
  s.rateDenominator = 1001;
  s.flags = 0x20000u | (2u << 28);
  s.tracks.push_back(MovieWriterTrack{9, 22050, 2, true, true});
  s.tracks.push_back(MovieWriterTrack{4, 8000, 1, false, false});
  std::vector<WrittenMovie> movies;
  for (const std::uint32_t room : {0u, 61u, 200u}) {
    s.expectedFrames = room;
    movies.push_back(ReadWrittenMovie(WriteMovie(s, 61, 1.9)));
    const WrittenMovie& m = movies.back();
    EXPECT_EQ(m.revision, 'h');
    EXPECT_EQ(m.width, 33u);
    EXPECT_EQ(m.height, 17u);
    EXPECT_EQ(m.rateNumerator, 30000u);
    EXPECT_EQ(m.rateDenominator, 1001u);
    EXPECT_EQ(m.flags, 0x20000u | (2u << 28));
    EXPECT_EQ(m.frameCount, 61u);
    EXPECT_EQ(m.indexedFrames, std::max(room, 61u));
    EXPECT_EQ(m.formats, (std::vector<std::uint32_t>{22050u | 1u << 29 | 1u << 31, 8000u | 1u << 30}));
    EXPECT_EQ(m.ids, (std::vector<std::uint32_t>{9, 4}));
    ExpectSizesAgree(m);
    for (std::uint32_t k = 0; k < 61; ++k) {
      std::vector<std::uint8_t> picture(k % 7 + 1, static_cast<std::uint8_t>(k));
      if (picture.size() % 2 == 1) picture.push_back(0);  // the padding to an even size
      ASSERT_EQ(m.packets[k].picture, picture) << k;
    }
    // The whole sound of each track, block by block in order.
    for (std::uint32_t t = 0; t < 2; ++t) {
      std::uint64_t pcm = 0;
      std::uint32_t number = 0;
      for (const auto& p : m.packets) {
        pcm += p.pcmBytes[t];
        for (std::size_t at = 0; at < p.blocks[t].size(); at += 8, ++number) {
          EXPECT_EQ(std::vector<std::uint8_t>(p.blocks[t].begin() + at, p.blocks[t].begin() + at + 8),
                    FakeBlock(t, number));
        }
      }
      EXPECT_EQ(pcm, static_cast<std::uint64_t>(1.9 * s.tracks[t].rate) * 2 * s.tracks[t].channels) << t;
    }
  }
  for (std::size_t i = 1; i < movies.size(); ++i) {
    for (std::uint32_t k = 0; k < 61; ++k) {
      EXPECT_EQ(movies[i].packets[k].pcmBytes, movies[0].packets[k].pcmBytes);
      EXPECT_EQ(movies[i].packets[k].blocks, movies[0].packets[k].blocks);
    }
  }
}

// The format's own checks accept what the writer makes, with and without tracks.
TEST(MovieWriterOutput, PassesTheFormatChecks) {
  MovieWriterSettings none = OneTrack();
  none.tracks.clear();
  for (const MovieWriterSettings& s : {OneTrack(), none}) {
    const std::vector<std::uint8_t> bytes = WriteMovie(s, 40, 40 / 15.0);
    MovieHeader header{};
    ASSERT_EQ(ReadMovieHeader(bytes.data(), 44, &header), FormatProblem::None);
    ASSERT_EQ(CheckMovieHeader(header, bytes.size()), FormatProblem::None);
    const MovieLayout layout = GetMovieLayout(header);
    std::vector<std::uint32_t> entries(layout.indexEntries);
    for (std::uint32_t k = 0; k < layout.indexEntries; ++k) {
      entries[k] = bytes[layout.indexOffset + 4 * k] | bytes[layout.indexOffset + 4 * k + 1] << 8 |
                   bytes[layout.indexOffset + 4 * k + 2] << 16 |
                   static_cast<std::uint32_t>(bytes[layout.indexOffset + 4 * k + 3]) << 24;
    }
    const FrameIndex index{entries.data(), header.indexedFrames};
    EXPECT_EQ(CheckFrameIndex(header, index), FormatProblem::None);
    EXPECT_EQ(PacketOffset(index, 0), layout.dataOffset);
    const MovieFigures figures = ComputeMovieFigures(header, index);
    EXPECT_EQ(figures.biggestPacket, header.largestPacket);
    EXPECT_EQ(figures.keyFrames, 4u);
    if (s.tracks.empty()) {
      const WrittenMovie m = ReadWrittenMovie(bytes);
      EXPECT_EQ(m.packets[3].picture, std::vector<std::uint8_t>(4, 3));
    }
  }
}

// A track that gives no sound does not keep pictures waiting without end.
TEST(MovieWriterOutput, WaitingFramesStayBounded) {
  MemoryMovieOutput output;
  MovieWriter writer;
  ASSERT_TRUE(writer.Start(output, OneTrack()));
  const std::uint8_t picture[4] = {1, 2, 3, 4};
  std::uint32_t most = 0;
  for (int k = 0; k < 300; ++k) {
    ASSERT_TRUE(writer.AddFrame(picture, 4, k == 0));
    most = std::max(most, writer.framesWaiting());
  }
  EXPECT_LE(most, 23u);  // 1.5 s at 15 frames a second, and one more
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(ReadWrittenMovie(output.bytes()).frameCount, 300u);
}

// An output that fails after a number of bytes: the failure is reported where it
// happens and sticks, whatever the writer was doing.
class FailingOutput : public MemoryMovieOutput {
 public:
  explicit FailingOutput(std::uint64_t limit) : limit_(limit) {}
  bool WriteAt(std::uint64_t position, const void* bytes, std::uint32_t size) override {
    if (position + size > limit_) return false;
    return MemoryMovieOutput::WriteAt(position, bytes, size);
  }

 private:
  std::uint64_t limit_;
};

TEST(MovieWriterOutput, WriteFailuresAreReported) {
  const std::vector<std::uint8_t> whole = WriteMovie(OneTrack(), 30, 2);
  for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{100}, std::uint64_t{whole.size() / 2},
                                    std::uint64_t{whole.size() - 1}}) {
    FailingOutput output(limit);
    MovieWriter writer;
    ASSERT_TRUE(writer.Start(output, OneTrack()));
    bool ok = true;
    for (std::uint32_t k = 0; k < 30 && ok; ++k) {
      for (std::uint32_t b = 0; b < 2 && ok; ++b) {
        const std::vector<std::uint8_t> block = FakeBlock(0, 2 * k + b);
        ok = writer.AddAudioBlock(0, block.data(), 8, 3840);
      }
      const std::uint8_t picture[2] = {7, 7};
      ok = ok && writer.AddFrame(picture, 2, k == 0);
    }
    ok = ok && writer.Finish();
    EXPECT_FALSE(ok) << limit;
    EXPECT_STRNE(writer.error(), "") << limit;
    const std::uint8_t picture[2] = {7, 7};
    EXPECT_FALSE(writer.AddFrame(picture, 2, false));
  }
}

TEST(MovieWriterOutput, RefusesWhatNoMovieCanHold) {
  MemoryMovieOutput output;
  MovieWriter writer;
  MovieWriterSettings s = OneTrack();
  s.revision = 'j';
  EXPECT_FALSE(writer.Start(output, s));
  s = OneTrack();
  s.rateDenominator = 0;
  EXPECT_FALSE(writer.Start(output, s));
  s = OneTrack();
  s.width = 0;
  EXPECT_FALSE(writer.Start(output, s));
  s = OneTrack();
  s.tracks[0].channels = 3;
  EXPECT_FALSE(writer.Start(output, s));
  EXPECT_STRNE(writer.error(), "");

  ASSERT_TRUE(writer.Start(output, OneTrack()));
  const std::vector<std::uint8_t> block = FakeBlock(0, 0);
  EXPECT_FALSE(writer.AddAudioBlock(0, block.data(), 8, 3842));  // more than one block yields
  ASSERT_TRUE(writer.Start(output, OneTrack()));
  EXPECT_FALSE(writer.AddAudioBlock(1, block.data(), 8, 3840));  // no such track
  ASSERT_TRUE(writer.Start(output, OneTrack()));
  EXPECT_FALSE(writer.AddAudioBlock(0, block.data(), 6, 3840));  // not whole words
  ASSERT_TRUE(writer.Start(output, OneTrack()));
  ASSERT_TRUE(writer.AddAudioBlock(0, block.data(), 8, 100));
  EXPECT_FALSE(writer.AddAudioBlock(0, block.data(), 8, 3840));  // after the last, short block
  ASSERT_TRUE(writer.Start(output, OneTrack()));
  EXPECT_FALSE(writer.Finish());  // no frame
  EXPECT_STRNE(writer.error(), "");
}

}  // namespace
}  // namespace zarn
