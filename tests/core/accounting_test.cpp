// Playback accounting: settling, the summary, the one-second figures and the changed
// rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/accounting.h"
#include "format/format.h"
#include "core/frame_schedule.h"
#include "core/movie.h"
#include "tests/core/core_test_movies.h"
#include "tests/support/fake_clock.h"

namespace zarn {

// Declared in zarn and not in the unnamed namespace, so that argument-dependent lookup finds it
// from inside std::vector and GoogleTest comparisons.
bool operator==(const ChangedRect& a, const ChangedRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
void PrintTo(const ChangedRect& r, std::ostream* os) {
  *os << "{" << r.x << "," << r.y << " " << r.width << "x" << r.height << "}";
}

namespace {

using test::BuildCoreMovie;
using test::PictureMovie;

// Runs one movie image under a clock that the test advances by hand, so times can be checked
// exactly. TearDown closes the movie while bytes_, the memory it was opened from, still exists.
class AccountingTest : public ::testing::Test {
 protected:
  void SetUp() override { clock_.Set(1000); }
  void TearDown() override { CloseMovie(movie_); }
  // Call it once in a test: a second call would replace bytes_ under the open movie and lose the
  // pointer that TearDown closes.
  Movie* OpenImage(const test::CoreMovie& movie, OpenFlags flags = 0) {
    bytes_ = BuildCoreMovie(movie);
    movie_ = OpenMovie(bytes_.data(), flags | FromMemory);
    return movie_;
  }
  test::FakeClock clock_;
  std::vector<std::uint8_t> bytes_;
  Movie* movie_ = nullptr;
};

TEST_F(AccountingTest, SettlingChargesBlitTimeAndKeepsTheTwoSlowestFrames) {
  Movie* m = OpenImage(PictureMovie(32, 32, 10));
  ASSERT_NE(m, nullptr);
  // Frame k takes d[k] from its decode to the next wait; the conversion 3 ms of it.
  const std::uint32_t d[] = {10, 50, 20, 70, 30, 60};
  for (std::uint32_t k = 0; k < 6; ++k) {
    ASSERT_EQ(DecodeFrame(m), 0u);
    clock_.Advance(3);
    NextFrame(m);  // 3 ms of conversion settled here
    clock_.Advance(d[k] - 3);
    ShouldWait(m);  // the frame's time settled with the frame now current
  }
  EXPECT_EQ(m->accounts.blitTime, 6u * 3);  // the time after NextFrame is the next frame's, not the conversion's
  // The 70 ms come at k = 3, the fourth frame, but NextFrame has moved on by the time they are
  // settled, so frame 5 is recorded. At k = 5 the 60 ms replace 50 as the second slowest, recorded
  // as frame 7.
  EXPECT_EQ(m->accounts.slowestTime, 70u);
  EXPECT_EQ(m->accounts.slowestFrame, 5u);
  EXPECT_EQ(m->accounts.secondSlowestTime, 60u);
  EXPECT_EQ(m->accounts.secondSlowestFrame, 7u);
  EXPECT_EQ(m->accounts.decodeEnd, 0u);
  EXPECT_EQ(m->accounts.frameStartTime, 0u);
}

TEST_F(AccountingTest, TheSummaryReportsTheRun) {
  test::CoreMovie movie = PictureMovie(48, 32, 20);
  movie.padding = 100;
  SetPlaybackFrameRate(25, 1);
  // UseFrameRate asks for the 25 per second set above in place of the movie's own 15. Mode 4 in
  // the top bits doubles both sides, 48 x 32 to 96 x 64.
  Movie* m = OpenImage(movie, UseFrameRate | (4u << 28));
  ASSERT_NE(m, nullptr);
  for (int f = 0; f < 5; ++f) {
    ASSERT_EQ(DecodeFrame(m), 0u);
    clock_.Advance(40);
    NextFrame(m);
  }
  m->accounts.skippedCopies = 2;
  PlaybackSummary s;
  // The fill makes a field that GetSummary leaves unset show up, even where zero is expected.
  std::memset(&s, 0xAB, sizeof s);
  GetSummary(m, &s);
  EXPECT_EQ(s.width, 96u);
  EXPECT_EQ(s.height, 64u);
  EXPECT_EQ(s.totalTime, 200u);
  EXPECT_EQ(s.movieRateNumerator, 15u);
  EXPECT_EQ(s.movieRateDenominator, 1u);
  EXPECT_EQ(s.playRateNumerator, 25u);
  EXPECT_EQ(s.playRateDenominator, 1u);
  EXPECT_EQ(s.frameCount, 20u);
  EXPECT_EQ(s.framesPlayed, 5u);
  EXPECT_EQ(s.skippedFrames, 0u);
  EXPECT_EQ(s.skippedCopies, 2u);
  EXPECT_EQ(s.blitTime, 200u);
  EXPECT_EQ(s.memoryUsed, m->accounts.memoryUsed);
  EXPECT_GT(s.memoryUsed, 0u);
  const std::uint32_t first = EntryOffset(m->file.frameIndex[0]);
  // Only frame data counts, from the first frame's offset to the end. The averages use the whole
  // movie's 20 frames at its own 15 per second, not the five played or the playback rate of 25.
  const std::uint64_t data = m->file.remainingSize - first;
  EXPECT_EQ(s.averageDataRate, static_cast<std::uint32_t>(data * 15 / 20));
  EXPECT_EQ(s.averageFrameSize, static_cast<std::uint32_t>(data / 20));
  EXPECT_EQ(s.peakRate, m->file.peakRate);
  EXPECT_EQ(s.peakFrame, m->file.peakFrame + 1);
  GetSummary(nullptr, &s);
  GetSummary(m, nullptr);
}

TEST(AccountingDevice, APreloadedMovieCountsOnlyThePreload) {
  test::CoreMovie movie = PictureMovie(48, 32, 8);
  movie.padding = 500;
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(movie);
  test::TempFile file("summary");
  Movie* m = test::OpenBytes(bytes, 0, file);  // short: the peak second covers it all
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->openFlags & Preload, 0u);
  for (int f = 0; f < 8; ++f) {
    ASSERT_EQ(DecodeFrame(m), 0u);
    NextFrame(m);
  }
  PlaybackSummary s;
  GetSummary(m, &s);
  const std::uint64_t preload = bytes.size() - EntryOffset(m->file.frameIndex[0]);
  // The eight frames have been played by now, so an equal count shows that playback read nothing
  // more from the file.
  EXPECT_EQ(m->reading.reader.bytesRead.load(), preload);
  // The + 1 keeps a preload timed at 0 ms from dividing by zero; 9000 bytes would then give
  // 9000000 per second.
  EXPECT_EQ(s.deviceSpeed, static_cast<std::uint32_t>(preload * 1000 / (m->reading.reader.readTime.load() + 1)));
  EXPECT_EQ(s.readTime, 0u);  // the preload's foreground time is not playback reading
  EXPECT_EQ(s.inputMemory, 0u);
  CloseMovie(m);
}

TEST_F(AccountingTest, TheOneSecondWindowGrowsWithTheFramesPlayed) {
  test::CoreMovie movie = PictureMovie(32, 32, 20);
  for (std::uint32_t f = 0; f < 20; ++f) movie.pictures[f].changed = f == 0 || f % 3 != 0;
  Movie* m = OpenImage(movie);
  ASSERT_NE(m, nullptr);
  struct Expect {
    std::uint32_t frame, window;
  };
  // The window is the frame number less one, at least 1 and at most 14, one under the 15 frames of
  // a second.
  const Expect expect[] = {{1, 1}, {2, 1}, {3, 2}, {10, 9}, {15, 14}, {20, 14}};
  std::size_t next = 0;
  for (std::uint32_t f = 1; f <= 20; ++f) {
    ASSERT_EQ(DecodeFrame(m), 0u);
    clock_.Advance(4);  // conversion, settled by the report
    RealtimeStats r;
    GetRealtimeStats(m, &r, 0);
    // The table is walked once alongside the frames, so its entries must stay in rising frame
    // order or the later ones would not be checked.
    if (next < std::size(expect) && expect[next].frame == f) {
      SCOPED_TRACE(f);
      const std::uint32_t w = expect[next].window;
      EXPECT_EQ(r.window, w);
      EXPECT_EQ(r.frame, f);
      EXPECT_EQ(r.playRateNumerator, 15u);
      // Decodes start 10 ms apart; before the first one the window reaches back one
      // frame period.
      EXPECT_EQ(r.elapsed, f == 1 ? 66u : 10 * w);
      EXPECT_EQ(r.blitTime, f == 1 ? 0u : 4 * w);
      // f counts from 1, so index entry f is where the frame after the current one starts, and the
      // difference spans the last w frames. At f = 10 with w = 9 it is entry 10 less entry 1.
      const std::uint64_t bytes = m->file.frameIndex[f] - m->file.frameIndex[f - w];
      EXPECT_EQ(r.dataRate, static_cast<std::uint32_t>(bytes * 15 / w));
      // A window asked for explicitly, when shorter.
      GetRealtimeStats(m, &r, 1);
      EXPECT_EQ(r.window, 1u);
      ++next;
    }
    // Comes after the report has settled the conversion, so it lengthens the step between decodes
    // to 10 ms without adding to blitTime.
    clock_.Advance(6);
    NextFrame(m);
  }
}

// Changed-rectangle search on hand-made maps.
class RectsTest : public AccountingTest {
 protected:
  // A 128 x 96 picture: 8 x 6 cells.
  Movie* Picture(std::uint32_t width = 128, std::uint32_t height = 96, OpenFlags flags = 0) {
    Movie* m = OpenImage(PictureMovie(width, height, 3), flags);
    // Clears the marks the decode made, so a test starts from an empty map.
    if (m && DecodeFrame(m) == 0) Mark(m, {});
    return m;
  }
  static void Mark(Movie* m, std::initializer_list<std::pair<int, int>> cells) {
    std::memset(m->picture.changedBlocks, 0, m->picture.changedBlocksCount);
    for (auto [x, y] : cells) m->picture.changedBlocks[y * m->picture.changedBlocksStride + x] = 1;
    // -1 means not worked out yet; without it the next request would return the rectangles of the
    // old marks.
    m->picture.changedRectCount = -1;
  }
  static std::vector<ChangedRect> Rects(Movie* m, std::uint32_t flags = 0) {
    const std::uint32_t n = GetChangedRects(m, flags);
    return std::vector<ChangedRect>(m->picture.changedRects, m->picture.changedRects + n);
  }
};

TEST_F(RectsTest, TwoDistantBlobsGetARectangleEach) {
  Movie* m = Picture();
  ASSERT_NE(m, nullptr);
  Mark(m, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {6, 4}, {7, 4}, {6, 5}, {7, 5}});
  EXPECT_EQ(Rects(m), (std::vector<ChangedRect>{{0, 0, 32, 32}, {96, 64, 32, 32}}));
  // Presentation that stretches takes the bounding box.
  m->picture.changedRectCount = -1;
  EXPECT_EQ(Rects(m, PresentStretches), (std::vector<ChangedRect>{{0, 0, 128, 96}}));
}

TEST_F(RectsTest, NoChangeAndSkippedConversionsGiveNoRectangles) {
  Movie* m = Picture();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetChangedRects(m, 0), 0u);
  EXPECT_EQ(m->picture.changedRectCount, 0);
  Mark(m, {{3, 3}});
  m->picture.copySkipped = 1;
  EXPECT_EQ(GetChangedRects(m, 0), 0u);
  // Leaving the count at -1 lets the NeverSkip request below still search the map.
  EXPECT_EQ(m->picture.changedRectCount, -1);  // not worked out
  EXPECT_EQ(Rects(m, NeverSkip), (std::vector<ChangedRect>{{48, 48, 16, 16}}));
  // DrawsInPlace wins over NeverSkip, even with a rectangle already worked out.
  EXPECT_EQ(GetChangedRects(m, DrawsInPlace | NeverSkip), 0u);
  EXPECT_EQ(GetChangedRects(nullptr, 0), 0u);
}

TEST_F(RectsTest, AMovieOpenedWithNeverSkipAlwaysGetsItsRectangles) {
  Movie* m = Picture(128, 96, NeverSkip);
  ASSERT_NE(m, nullptr);
  Mark(m, {{2, 1}});
  m->picture.copySkipped = 1;
  EXPECT_EQ(Rects(m), (std::vector<ChangedRect>{{32, 16, 16, 16}}));
}

TEST_F(RectsTest, RectanglesAreWorkedOutOncePerPicture) {
  Movie* m = Picture();
  ASSERT_NE(m, nullptr);
  Mark(m, {{1, 1}});
  EXPECT_EQ(GetChangedRects(m, 0), 1u);
  std::memset(m->picture.changedBlocks, 1, m->picture.changedBlocksCount);  // later marks do not count
  EXPECT_EQ(GetChangedRects(m, 0), 1u);
  EXPECT_EQ(m->picture.changedRects[0], (ChangedRect{16, 16, 16, 16}));
  NextFrame(m);
  ASSERT_EQ(DecodeFrame(m), 0u);  // the next picture: worked out afresh
  EXPECT_EQ(Rects(m), (std::vector<ChangedRect>{{0, 0, 128, 96}}));
}

TEST_F(RectsTest, AtMostEightRectanglesInReadingOrder) {
  Movie* m = Picture();
  ASSERT_NE(m, nullptr);
  // Twelve cells, none touching another, would need more than the eight rectangles allowed, so
  // some have to be merged.
  Mark(m, {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {1, 2}, {3, 2}, {5, 2}, {7, 2}, {0, 4}, {2, 4}, {4, 4}, {6, 4}});
  const std::vector<ChangedRect> rects = Rects(m);
  ASSERT_EQ(rects.size(), 8u);
  std::uint64_t covered = 0;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    covered += std::uint64_t{rects[i].width} * rects[i].height;
    if (i) {
      // Puts row above column in one number, so the strict comparison checks reading order and
      // also rules out two rectangles with the same corner.
      const std::uint64_t a = std::uint64_t{rects[i - 1].y} * 65536 + rects[i - 1].x;
      const std::uint64_t b = std::uint64_t{rects[i].y} * 65536 + rects[i].x;
      EXPECT_LT(a, b);
    }
  }
  // Every changed cell is covered, with far less area than the bounding box.
  for (std::uint32_t cy = 0; cy < 6; ++cy) {
    for (std::uint32_t cx = 0; cx < 8; ++cx) {
      if (!m->picture.changedBlocks[cy * 8 + cx]) continue;
      bool in = false;
      for (const ChangedRect& r : rects) {
        in |= cx * 16 >= r.x && cx * 16 < r.x + r.width && cy * 16 >= r.y && cy * 16 < r.y + r.height;
      }
      EXPECT_TRUE(in) << cx << "," << cy;
    }
  }
  // The marked cells alone are 12 * 256 = 3072 pixels, so the merged rectangles must stay below
  // double that, 6144.
  EXPECT_LT(covered, 128u * 96 / 2);
}

TEST_F(RectsTest, DoublingScalesTheRectanglesAndClipsThemToThePicture) {
  // 100 x 60 doubled to 200 x 120; the planes are 112 x 64 (7 x 4 cells).
  Movie* m = Picture(100, 60, 4u << 28);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->picture.width, 200u);
  ASSERT_EQ(m->picture.height, 120u);
  m->picture.lastCopyFlags = m->openFlags;  // as the conversion stores its merged flags
  Mark(m, {{6, 3}, {0, 0}});
  // Cell (6, 3) starts at pixel (96, 48), doubled to (192, 96). Its 32 x 32 is cut to 200 - 192 =
  // 8 by 120 - 96 = 24.
  EXPECT_EQ(Rects(m), (std::vector<ChangedRect>{{0, 0, 32, 32}, {192, 96, 8, 24}}));
  // The last conversion's mode decides the scaling; the clip is to the movie's size.
  struct Case {
    std::uint32_t mode;
    ChangedRect expect;
  };
  // Modes 1 and 2 double the height, 3 the width, 5 both, 0 and 6 neither. In mode 0 the rectangle
  // ends at column 112, past the 100 of the source, yet stays whole because the clip is at 200.
  const Case cases[] = {{0, {96, 48, 16, 16}}, {1, {96, 96, 16, 24}}, {2, {96, 96, 16, 24}},
                        {3, {192, 48, 8, 16}}, {5, {192, 96, 8, 24}}, {6, {96, 48, 16, 16}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    m->picture.lastCopyFlags = c.mode << 28;
    Mark(m, {{6, 3}});
    EXPECT_EQ(Rects(m), std::vector<ChangedRect>{c.expect});
  }
}

TEST(ChangedCells, ShrinkAndSplit) {
  // 6 x 4 cells:
  //   . X . . . .
  //   . . . . . .
  //   . . . . X X
  //   . . . . . .
  std::vector<std::uint8_t> cells(24, 0);
  cells[1] = cells[2 * 6 + 4] = cells[2 * 6 + 5] = 1;
  const ChangedMapView map{cells.data(), 6, 4};
  ChangedRect r{0, 0, 96, 64};
  // Cuts the rectangle to the marked cells: columns 1 to 5 and rows 0 to 2 give 80 x 48 from (16,
  // 0).
  ASSERT_TRUE(ShrinkToChanged(map, &r));
  EXPECT_EQ(r, (ChangedRect{16, 0, 80, 48}));
  ChangedRect a{};
  ChangedRect b{};
  // Across at 48 pixels: {16,0,16,16} and {64,32,32,16} save 3840 - 256 - 512.
  EXPECT_EQ(BestSplit(map, r, &a, &b), 80u * 48 - 256 - 512);
  EXPECT_EQ(a, (ChangedRect{16, 0, 16, 16}));
  EXPECT_EQ(b, (ChangedRect{64, 32, 32, 16}));
  ChangedRect empty{0, 16, 96, 16};
  EXPECT_FALSE(ShrinkToChanged(map, &empty));
  ChangedRect small{64, 32, 16, 16};
  EXPECT_EQ(BestSplit(map, small, &a, &b), 0u);  // below 32 pixels both ways
}

}  // namespace
}  // namespace zarn
