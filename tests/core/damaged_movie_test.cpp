// Movies are untrusted: damaged ones are refused with a text or played as damaged
// pictures and sound, never read or written out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "core/accounting.h"
#include "core/frame_schedule.h"
#include "base/memory.h"
#include "core/movie.h"
#include "tests/core/core_test_movies.h"
#include "tests/support/sound_test_driver.h"

namespace zarn {
namespace {

// Plays every frame of whatever opened, with all reports asked for.
void PlayThrough(Movie* m) {
  for (std::uint32_t f = 0; f < m->file.frameCount + 1; ++f) {
    ShouldWait(m);
    if (DecodeFrame(m) != 0) break;
    GetChangedRects(m, 0);
    RealtimeStats r;
    GetRealtimeStats(m, &r, 0);
    NextFrame(m);
  }
  PlaybackSummary s;
  GetSummary(m, &s);
}

test::CoreMovie Victim() {
  test::CoreMovie movie = test::SoundMovie(20, 11025, 1, 3);
  movie.params.width = 40;
  movie.params.height = 24;
  movie.params.flags = HasAlpha;
  movie.params.tracks.push_back({4000, test::TrackFormatWord(22050, 2, 8), 3});
  for (auto& s : movie.sound) s.push_back(test::FrameSound{1, 0, 700});
  movie.pictures = test::PictureMovie(40, 24, 20).pictures;
  return movie;
}

// Each decode says whether its picture data drew the whole picture: a movie's own
// frames do, a header that declares a larger picture than the data describes, a cut
// plane and a damaged packet do not.
TEST(DamagedMovies, APictureItsDataCannotFillIsMarked) {
  const std::vector<std::uint8_t> good = test::BuildCoreMovie(test::PictureMovie(40, 24, 3));
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    std::uint32_t first, second;  // pictureWhole after the decodes of frames 1 and 2
  };
  const auto packet = [](const std::vector<std::uint8_t>& b, std::uint32_t k) {
    return test::GetWord(b, 44 + 12 * test::GetWord(b, 40) + 4 * k) & ~1u;
  };
  const Case cases[] = {
      {"as written", [](std::vector<std::uint8_t>&) {}, 1, 1},
      {"a larger picture declared", [](std::vector<std::uint8_t>& b) { test::PutWord(b, 20, 400); }, 0, 0},
      {"the luma section's length cut", [&](std::vector<std::uint8_t>& b) { test::PutWord(b, packet(b, 1), 8); }, 1,
       0},
      {"the luma section past the data",
       [&](std::vector<std::uint8_t>& b) { test::PutWord(b, packet(b, 1), 0x10000); }, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    test::TempFile file("whole");
    Movie* m = test::OpenBytes(bytes, NoThreads, file);
    ASSERT_NE(m, nullptr) << GetLastErrorText();
    ASSERT_EQ(DecodeFrame(m), 0u);
    EXPECT_EQ(m->picture.pictureWhole, c.first);
    NextFrame(m);
    ASSERT_EQ(DecodeFrame(m), 0u);
    EXPECT_EQ(m->picture.pictureWhole, c.second);
    CloseMovie(m);
  }
}

TEST(DamagedMovies, ChangedBytesNeverBreakTheOpenOrThePlay) {
  test::ScriptedSoundDriver driver;
  ASSERT_TRUE(driver.Install());
  const std::vector<std::uint8_t> good = test::BuildCoreMovie(Victim());
  const std::uint32_t dataStart = test::GetWord(good, 44 + 12 * 2) & ~1u;  // the first packet
  std::mt19937 random(1234);
  int opened = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<std::uint8_t> bytes = good;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int c = 0; c < changes; ++c) {
      // Every other round damages the header and tables, the others the packets.
      const std::size_t at = round % 2 ? dataStart + random() % (bytes.size() - dataStart) : random() % dataStart;
      bytes[at] = static_cast<std::uint8_t>(random());
    }
    if (round % 7 == 0) bytes.resize(random() % bytes.size());
    SetMemoryImageSize(static_cast<std::uint32_t>(bytes.size()));
    Movie* m = OpenMovie(bytes.empty() ? nullptr : bytes.data(), FromMemory | HasAlpha | UseTrack);
    if (!m) {
      EXPECT_NE(GetLastErrorText()[0], '\0');
      continue;
    }
    ++opened;
    PlayThrough(m);
    CloseMovie(m);
  }
  EXPECT_GT(opened, 150);  // damage inside packets still opens
}

TEST(DamagedMovies, DamagedFilesPlayThroughTheRing) {
  test::ScriptedSoundDriver driver;
  ASSERT_TRUE(driver.Install());
  test::CoreMovie movie = Victim();
  movie.padding = 3000;
  const std::vector<std::uint8_t> good = test::BuildCoreMovie(movie);
  test::TempFile file("damaged");
  std::mt19937 random(99);
  for (int round = 0; round < 40; ++round) {
    std::vector<std::uint8_t> bytes = good;
    for (int c = 0; c < 20; ++c) bytes[200 + random() % (bytes.size() - 200)] = static_cast<std::uint8_t>(random());
    SetReadBufferSize(8192);
    Movie* m = test::OpenBytes(bytes, UseBufferSize | HasAlpha, file);
    ASSERT_NE(m, nullptr) << GetLastErrorText();
    PlayThrough(m);
    CloseMovie(m);
  }
}

// A file cut short (an unfinished download) is damaged, unless the open salvages it: it
// then plays the frames it holds whole, their pictures as the whole file's, from a file
// or from memory; one cut inside its tables, or before its first whole frame, is still
// refused.
TEST(DamagedMovies, AFileCutShortIsSalvagedUpToItsLastWholeFrame) {
  test::CoreMovie movie = Victim();
  const std::vector<std::uint8_t> whole = test::BuildCoreMovie(movie);
  test::TempFile file("cut");
  Movie* full = test::OpenBytes(whole, HasAlpha, file);
  ASSERT_NE(full, nullptr) << GetLastErrorText();
  const std::uint32_t frames = full->file.frameCount;
  std::vector<std::uint32_t> ends;  // each frame's end in the file
  for (std::uint32_t f = 1; f <= frames; ++f) ends.push_back(full->file.frameIndex[f] & ~1u);
  CloseMovie(full);

  struct Case {
    std::size_t size;
    std::uint32_t frames;  // 0: refused
  };
  const Case cases[] = {
      {ends[11] + 5, 12}, {ends[11], 12}, {ends[0], 1}, {ends[0] - 1, 0}, {30, 0}, {whole.size(), frames}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.size));
    Movie* refused = test::OpenBytes(cut, HasAlpha, file);
    if (c.size < whole.size()) {
      EXPECT_EQ(refused, nullptr);
      EXPECT_STREQ(GetLastErrorText(), "The file is damaged.");
    }
    CloseMovie(refused);
    for (const bool fromMemory : {false, true}) {
      SetSalvage(true);
      Movie* m = nullptr;
      if (fromMemory) {
        SetMemoryImageSize(static_cast<std::uint32_t>(cut.size()));
        m = OpenMovie(cut.data(), FromMemory | HasAlpha);
      } else {
        m = test::OpenBytes(cut, HasAlpha, file);
      }
      if (c.frames == 0) {
        EXPECT_EQ(m, nullptr);
        continue;
      }
      ASSERT_NE(m, nullptr) << GetLastErrorText();
      EXPECT_EQ(m->file.frameCount, c.frames);
      EXPECT_EQ(m->file.declaredFrames, frames);
      std::uint32_t played = 0;
      for (std::uint32_t f = 1; f <= m->file.frameCount; ++f) {
        ASSERT_EQ(DecodeFrame(m), 0u) << f;
        EXPECT_EQ(m->picture.pictureWhole, 1u) << f;
        ++played;
        if (f < m->file.frameCount) NextFrame(m);
      }
      EXPECT_EQ(played, c.frames);
      // The way back is open too.
      EXPECT_TRUE(SeekToFrame(m, 1));
      CloseMovie(m);
    }
  }
  // Forgotten by the open that took it.
  EXPECT_EQ(test::OpenBytes(std::vector<std::uint8_t>(whole.begin(), whole.begin() + ends[5]), HasAlpha, file), nullptr);
}

}  // namespace
}  // namespace zarn
