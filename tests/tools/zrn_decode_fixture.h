// What the end-to-end tests of zrn decode share: running the command, reading its
// files back, and the movies they decode.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/core/core_test_movies.h"
#include "tests/support/movie_writer.h"
#include "tests/support/run_command.h"

namespace zarn {

#ifdef ZRN_EXECUTABLE

using test::CoreMovie;

using ZrnRun = test::CommandRun;

// Takes the arguments by value because the subcommand is put in front of them. A test of another
// subcommand has to call RunCommand itself.
inline ZrnRun Zrn(std::vector<std::string> args) {
  args.insert(args.begin(), "decode");
  return test::RunCommand(test::HostProgramPath(ZRN_EXECUTABLE), args);
}

// A file that can't be opened reads as empty rather than failing here, so callers must check the
// size or the contents. Binary mode keeps Windows from translating line ends.
inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian, and unchecked: at + 3 must lie inside b. The top byte is widened to unsigned
// before its shift, since a value of 0x80 or more shifted by 24 would not fit an int.
inline std::uint32_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Every path a test uses should come from Path, which notes it in made_ before anything exists
// there. TearDown then removes them all, also when the test stopped early at a failed assertion.
class ZrnDecode : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info->name();
    for (char& c : test) {
      if (c == '/') c = '_';  // parameterised tests are named "Name/N"
    }
    std::string path = ::testing::TempDir() + "zarn_decode_" + test + "_" + name;
    made_.push_back(path);
    return path;
  }
  std::string Write(const CoreMovie& movie, const std::string& name = "movie.zrn") {
    const std::string path = Path(name);
    EXPECT_TRUE(test::WriteBytesFile(path, test::BuildCoreMovie(movie)));
    return path;
  }
  void TearDown() override {
    // Some paths are folders, and some were never created; remove_all handles both, and a missing
    // path is no error.
    for (const std::string& path : made_) std::filesystem::remove_all(path);
  }
  std::vector<std::string> made_;
};

// Checks a YUV4MPEG2 stream of solid frames: Y, then U, then V, each plane one value.
inline void ExpectY4m(const std::vector<std::uint8_t>& data, const CoreMovie& movie,
               const std::vector<std::array<std::uint8_t, 3>>& yuv) {
  const std::uint32_t w = movie.params.width;
  const std::uint32_t h = movie.params.height;
  const std::string header = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F" +
                             std::to_string(movie.params.rateNumerator) + ":" +
                             std::to_string(movie.params.rateDenominator) + " Ip A1:1 C420jpeg\n";
  // Fatal, because the next line builds a string from the first header.size() bytes.
  ASSERT_GE(data.size(), header.size());
  EXPECT_EQ(std::string(data.begin(), data.begin() + header.size()), header);
  const std::size_t cw = (w + 1) / 2;
  const std::size_t ch = (h + 1) / 2;
  // "FRAME\n" takes 6 bytes, and the chroma sizes above round up: a 33x17 picture has 17x9 chroma
  // planes, so a frame is 6 + 561 + 2 * 153 = 873 bytes.
  const std::size_t frameBytes = 6 + w * h + 2 * cw * ch;
  ASSERT_EQ(data.size(), header.size() + yuv.size() * frameBytes);
  for (std::size_t f = 0; f < yuv.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const std::uint8_t* p = data.data() + header.size() + f * frameBytes;
    EXPECT_EQ(std::string(p, p + 6), "FRAME\n");
    p += 6;
    const std::size_t sizes[3] = {std::size_t{w} * h, cw * ch, cw * ch};
    for (int plane = 0; plane < 3; ++plane) {
      std::size_t wrong = 0;
      // Mismatches are counted so that a wrong plane gives one message, not one for each sample.
      for (std::size_t i = 0; i < sizes[plane]; ++i) wrong += p[i] != yuv[f][plane];
      EXPECT_EQ(wrong, 0u) << "plane " << plane << " should be " << int{yuv[f][plane]} << ", starts with "
                           << int{p[0]};
      p += sizes[plane];
    }
  }
}

// WAV: the 44-byte header and the samples.
inline void ExpectWav(const std::vector<std::uint8_t>& wav, std::uint32_t rate, std::uint32_t channels,
               const std::vector<std::uint8_t>& pcm) {
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Word(wav, 16), 16u);
  // Two 16-bit fields read as one word: format 1, which is PCM, in the low half and the channels
  // in the high half.
  EXPECT_EQ(Word(wav, 20), 1u | channels << 16);
  EXPECT_EQ(Word(wav, 24), rate);
  EXPECT_EQ(Word(wav, 28), rate * channels * 2);
  EXPECT_EQ(Word(wav, 32), (channels * 2) | 16u << 16);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(Word(wav, 40), pcm.size());
  // The RIFF size leaves out its own first 8 bytes but counts the pad byte after odd data: 1001
  // bytes of sound give 36 + 1001 + 1 = 1038.
  EXPECT_EQ(Word(wav, 4), 36 + pcm.size() + (pcm.size() & 1));
  ASSERT_GE(wav.size(), 44 + pcm.size());
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + 44));
}

inline CoreMovie TwoTracks() {
  // Track 0: 22050 Hz mono, id 5; track 1: 11025 Hz stereo, id 9. The first frame
  // carries far more sound than the later ones (six blocks of 1920 bytes, then one;
  // two of 1920 for track 1), as a movie runs its sound ahead of its pictures; the
  // buffer sizes say so.
  CoreMovie movie = test::PictureMovie(32, 24, 6);
  movie.params.tracks.push_back({6 * 1920, test::TrackFormatWord(22050, 1, 16), 5});
  movie.params.tracks.push_back({2 * 1920, test::TrackFormatWord(11025, 2, 8), 9});
  for (std::uint32_t f = 0; f < 6; ++f) {
    test::FrameSound a;
    a.blocks = f == 0 ? 6 : 1;
    a.level = static_cast<std::int32_t>(500 + 40 * f);
    test::FrameSound b;
    b.blocks = f == 3 ? 0 : 2;
    b.pcmBytes = f == 1 ? 1001 : 0;  // a packet that stops inside a block
    b.level = static_cast<std::int32_t>(900 - 30 * f);
    movie.sound.push_back({a, b});
  }
  return movie;
}

#endif  // ZRN_EXECUTABLE

}  // namespace zarn
