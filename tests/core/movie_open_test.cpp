// Opening and closing: geometry, working flags, picture buffers, the one-shot settings,
// preloading, memory images, reader factories, track choice and the sound output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "format/format.h"
#include "core/frame_schedule.h"
#include "base/memory.h"
#include "core/movie.h"
#include "core/movie_plan.h"
#include "io/service.h"
#include "sound/sound_driver.h"
#include "tests/core/core_test_movies.h"
#include "tests/support/sound_test_driver.h"

namespace zarn {
namespace {

using test::BuildCoreMovie;
using test::CoreMovie;
using test::OpenBytes;
using test::PictureMovie;
using test::SoundMovie;
using test::TempFile;

// Opens movie bytes from a file and closes the movie with the fixture.
class OpenTest : public ::testing::Test {
 protected:
  // Each open gets a TempFile of its own, kept in files_ until the fixture is destroyed, because a
  // movie that plays through a ring goes on reading from its file after the open has returned.
  Movie* Open(const std::vector<std::uint8_t>& bytes, OpenFlags flags = 0) {
    files_.push_back(std::make_unique<TempFile>("open"));
    Movie* m = OpenBytes(bytes, flags, *files_.back());
    // A refused open returns null and is not recorded, so a test can check the failure itself and
    // TearDown has only opened movies to close.
    if (m) movies_.push_back(m);
    return m;
  }
  // The movies are closed here, before the fixture's members are destroyed, so every reader lets
  // go of its file while the TempFile still exists. A test that closes a recorded movie itself has
  // to clear movies_ first, or that movie would be closed twice.
  void TearDown() override {
    for (Movie* m : movies_) CloseMovie(m);
    movies_.clear();
  }
  std::vector<std::unique_ptr<TempFile>> files_;
  std::vector<Movie*> movies_;
};

// The picture size comes first, then what the open derives from it. The cells are squares of 16 x
// 16 luma samples, so stride is lumaPitch / 16 and cells is stride times lumaRows / 16.
struct GeometryCase {
  std::uint32_t width, height;
  std::uint32_t lumaPitch, lumaRows, chromaPitch, chromaRows, stride, cells;
};

TEST_F(OpenTest, PlaneGeometryFollowsThePictureSize) {
  // Both sides round up to a multiple of 16 and chroma takes half of each. 33 x 17 becomes 48 x 32
  // luma and 24 x 16 chroma, with 3 x 2 = 6 cells; even 1 x 1 takes one whole cell.
  const GeometryCase cases[] = {
      {640, 480, 640, 480, 320, 240, 40, 1200},
      {641, 480, 656, 480, 328, 240, 41, 1230},
      {224, 252, 224, 256, 112, 128, 14, 224},
      {1, 1, 16, 16, 8, 8, 1, 1},
      {33, 17, 48, 32, 24, 16, 3, 6},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Movie* m = Open(BuildCoreMovie(PictureMovie(c.width, c.height, 2)));
    ASSERT_NE(m, nullptr) << GetLastErrorText();
    EXPECT_EQ(m->picture.lumaPitch, c.lumaPitch);
    EXPECT_EQ(m->picture.lumaRows, c.lumaRows);
    EXPECT_EQ(m->picture.chromaPitch, c.chromaPitch);
    EXPECT_EQ(m->picture.chromaRows, c.chromaRows);
    EXPECT_EQ(m->picture.changedBlocksStride, c.stride);
    EXPECT_EQ(m->picture.changedBlocksCount, c.cells);
    // The map holds one byte more than it has cells. That byte stays 0, so the index one past the
    // last cell is valid to read here.
    EXPECT_EQ(m->picture.changedBlocks[c.cells], 0);
    EXPECT_EQ(m->picture.width, c.width);
    EXPECT_EQ(m->picture.height, c.height);
    EXPECT_EQ(m->file.frameWidth, c.width);
    EXPECT_EQ(m->schedule.currentFrame, 1u);
    // Opening loads frame 1 but shows nothing yet, which is why currentFrame is already 1 while
    // shownFrame still has no value.
    EXPECT_EQ(m->schedule.shownFrame, kNotSet);
    EXPECT_EQ(m->schedule.videoOn, 1u);
    EXPECT_STREQ(GetLastErrorText(), "");
  }
}

TEST_F(OpenTest, RevisionsAndHeaderFlagsMakeTheWorkingFlags) {
  // Only the bits named in a row are compared: all of expectSet must be present and none of
  // expectClear. Other working flags may be set without failing the row.
  struct Case {
    char revision;
    std::uint32_t headerFlags;
    OpenFlags open;
    OpenFlags expectSet;
    OpenFlags expectClear;
  };
  // The revision letter alone decides two flags: f and g get both EarlyRevision and ChromaSwapped,
  // h gets only the first, i gets neither. Alpha needs the header and the caller to agree, while
  // gray-scale needs the header alone.
  const Case cases[] = {
      {'f', 0, 0, EarlyRevision | ChromaSwapped, 0},
      {'g', 0, 0, EarlyRevision | ChromaSwapped, 0},
      {'h', 0, 0, EarlyRevision, ChromaSwapped},
      {'i', 0, 0, 0, EarlyRevision | ChromaSwapped},
      {'i', Grayscale, 0, Grayscale, 0},
      {'i', 0, HasAlpha, 0, HasAlpha},                // kept only when the header has it
      {'i', HasAlpha, HasAlpha, HasAlpha, 0},
      {'i', HasAlpha, 0, 0, HasAlpha},                // alpha in the file, not asked for
      {'i', 0, NeverSkip | NoPrefill, NeverSkip | NoPrefill, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.revision) + " flags " + std::to_string(c.headerFlags));
    CoreMovie movie = PictureMovie(40, 24, 2, c.revision);
    movie.params.flags = c.headerFlags;
    Movie* m = Open(BuildCoreMovie(movie), c.open);
    ASSERT_NE(m, nullptr) << GetLastErrorText();
    EXPECT_EQ(m->openFlags & c.expectSet, c.expectSet);
    EXPECT_EQ(m->openFlags & c.expectClear, 0u);
    // The header's flags are kept as stored, even where the working flags differ, as with alpha
    // that is in the file but was not asked for.
    EXPECT_EQ(m->file.headerFlags, c.headerFlags);
    // Alpha planes exist exactly when HasAlpha survives into the working flags. Code that uses
    // them can therefore test either the flag or the pointer.
    EXPECT_EQ(m->picture.alphaPlanes[0] != nullptr, (m->openFlags & HasAlpha) != 0);
  }
}

TEST_F(OpenTest, ScalingModeComesFromTheOpenOrTheHeader) {
  // The mode is a number from 0 to 7, given once by the header and once by the caller; width and
  // height are the picture size expected after scaling.
  struct Case {
    std::uint32_t headerMode, openMode;
    std::uint32_t mode, width, height;
  };
  // An open mode of 0 leaves the choice to the header, and any other value overrides it. Open mode
  // 7 is the way to ask for no scaling: with header mode 1 it gives mode 0 and 40 x 24. A 7 in the
  // header is not translated and stays 7.
  const Case cases[] = {
      {1, 0, 1, 40, 48}, {1, 7, 0, 40, 24}, {0, 3, 3, 80, 24}, {2, 4, 4, 80, 48},
      {0, 5, 5, 80, 48}, {0, 6, 6, 40, 24}, {7, 0, 7, 40, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("header " + std::to_string(c.headerMode) + " open " + std::to_string(c.openMode));
    CoreMovie movie = PictureMovie(40, 24, 2);
    // The mode sits in the flag bits from 28 up, so the largest value, 7 << 28 = 0x70000000, still
    // fits the 32-bit word.
    movie.params.flags = c.headerMode << 28;
    Movie* m = Open(BuildCoreMovie(movie), c.openMode << 28);
    ASSERT_NE(m, nullptr) << GetLastErrorText();
    EXPECT_EQ(ScalingModeOf(m->openFlags), c.mode);
    EXPECT_EQ(m->picture.width, c.width);
    EXPECT_EQ(m->picture.height, c.height);
    // Scaling changes only the picture size reported to the caller. The frame size stays that of
    // the coded picture, which the planes are laid out for.
    EXPECT_EQ(m->file.frameWidth, 40u);
    EXPECT_EQ(m->file.frameHeight, 24u);
  }
}

TEST_F(OpenTest, AllKeyMoviesKeepOnePictureBuffer) {
  // All four combinations run because the luma and chroma buffers and the alpha planes must each
  // follow the same rule about sharing.
  for (bool allKey : {false, true}) {
    for (bool alpha : {false, true}) {
      SCOPED_TRACE(std::string(allKey ? "all key" : "one key") + (alpha ? " alpha" : ""));
      CoreMovie movie = PictureMovie(48, 32, 3);
      movie.allKey = allKey;
      if (alpha) movie.params.flags = HasAlpha;
      Movie* m = Open(BuildCoreMovie(movie), alpha ? HasAlpha : 0);
      ASSERT_NE(m, nullptr) << GetLastErrorText();
      EXPECT_EQ(m->file.allKeyFrames, allKey ? 1u : 0u);
      // A key frame needs no earlier picture, so a movie made only of them can decode over its
      // last one. Both entries then hold the same pointer, and code that alternates between index
      // 0 and 1 works unchanged.
      EXPECT_EQ(m->picture.planeSets[0] == m->picture.planeSets[1], allKey);
      if (alpha) {
        ASSERT_NE(m->picture.alphaPlanes[0], nullptr);
        EXPECT_EQ(m->picture.alphaPlanes[0] == m->picture.alphaPlanes[1], allKey);
      } else {
        EXPECT_EQ(m->picture.alphaPlanes[0], nullptr);
        EXPECT_EQ(m->picture.alphaPlanes[1], nullptr);
      }
      // The buffers live in the picture memory and do not overlap.
      const std::uint64_t setBytes = PlaneSetBytes(m->picture.lumaPitch, m->picture.lumaRows);
      // With a shared buffer the two pointers are equal and the check below could not hold. For
      // separate buffers either may come first, so both orders are accepted.
      if (!allKey) {
        const std::uint8_t* a = m->picture.planeSets[0];
        const std::uint8_t* b = m->picture.planeSets[1];
        EXPECT_TRUE(a + setBytes <= b || b + setBytes <= a);
      }
    }
  }
}

TEST(MemoryPlan, BlocksAreStaggeredAcrossTheCache) {
  // In the sums below T is the total before the call and r the size rounded up to a multiple of
  // 16, both divided by 32 with the remainder dropped. The modulo wraps upward, so 0 - 2 + 1 = -1
  // counts as 31, and 31 x 32 = 992. The pad follows the block, so it moves the start of the next
  // one.
  MemoryPlan plan;
  // T = 0, r = 64: pad = ((0 - 2 + 1) mod 32) x 32 = 992.
  EXPECT_EQ(plan.Add(64), 0u);
  EXPECT_EQ(plan.total(), 64u + 992u);
  // T = 1056, r = 64: pad = ((33 - 2 + 1) mod 32) x 32 = 0.
  EXPECT_EQ(plan.Add(50), 1056u);  // 50 rounds up to 64
  EXPECT_EQ(plan.total(), 1120u);
  // T = 1120, r = 16: pad = ((35 - 0 + 1) mod 32) x 32 = 128.
  EXPECT_EQ(plan.Add(1), 1120u);
  EXPECT_EQ(plan.total(), 1120u + 16 + 128);
  // A block of no bytes still gets the next start, here 1120 + 16 + 128 = 1264.
  EXPECT_EQ(plan.Add(0), 1264u);
}

TEST_F(OpenTest, TheFirstPlanLiesInTheMovieAllocation) {
  Movie* m = Open(BuildCoreMovie(PictureMovie(64, 48, 4)));
  ASSERT_NE(m, nullptr);
  // The Movie structure stands at the front of its own allocation, and memoryUsed counts from
  // there, so the two give the range every planned block must lie in.
  const auto* begin = reinterpret_cast<const std::uint8_t*>(m);
  const std::uint8_t* end = begin + m->accounts.memoryUsed;
  // A block passes if it starts behind the Movie structure and its last byte is within the used
  // memory. Testing only the start would miss a block that runs over the end.
  auto inside = [&](const void* p, std::uint64_t bytes) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return b >= begin + sizeof(Movie) && b + bytes <= end;
  };
  // The map is checked with 16 bytes beyond its cells, which covers the zero byte that follows the
  // last cell.
  EXPECT_TRUE(inside(m->picture.changedBlocks, m->picture.changedBlocksCount + 16));
  for (std::uint32_t i = 0; i < kHistoryCount; ++i)
    EXPECT_TRUE(inside(m->accounts.history[i], 4 * m->accounts.roundedFps));
  // The capacities depend on the luma pitch alone. They are computed again here, so the plan and
  // the recorded capacities are both held to the same figures.
  const ValueStreamSizes caps = ValueStreamCapacities(m->picture.lumaPitch);
  for (int k = 0; k < ValueStreamCount; ++k) {
    EXPECT_EQ(m->picture.valueStreamBuffers.capacity[k], caps.bytes[k]);
    EXPECT_TRUE(inside(m->picture.valueStreamBuffers.data[k], caps.bytes[k]));
    // Rounded sizes and pads are all multiples of 16, so each planned offset keeps the 16-byte
    // alignment of the address it is counted from.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m->picture.valueStreamBuffers.data[k]) % 16, 0u);
  }
  // The index has one entry more than there are indexed frames, at four bytes each; leaving out
  // the + 1 would let the last entry fall outside unnoticed.
  EXPECT_TRUE(inside(m->file.frameIndex, 4 * (m->file.indexedFrames + 1)));
  EXPECT_EQ(m->accounts.roundedFps, 15u);
  // At 15 frames a second a history takes 4 x 15 = 60 bytes, and historyBytes is one entry less: 4
  // x 14 = 56.
  EXPECT_EQ(m->accounts.historyBytes, 56u);
}

// The rate goes through four states in turn: set but not asked for, taken, already used up, and
// withdrawn. The order of the opens matters, since each depends on what the one before left
// behind.
TEST_F(OpenTest, OneShotFrameRateIsTakenOnlyByAnOpenThatNamesIt) {
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(32, 32, 3));
  SetPlaybackFrameRate(30, 1);
  Movie* a = Open(bytes);  // does not name it: the rate waits
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->schedule.rateNumerator, 15u);
  // The tolerance is two frame periods in milliseconds, truncated: 2000 / 15 = 133 here and 2000 /
  // 30 = 66 for the next movie.
  EXPECT_EQ(a->schedule.skipTolerance, 133u);
  Movie* b = Open(bytes, UseFrameRate);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->schedule.rateNumerator, 30u);
  EXPECT_EQ(b->schedule.rateDenominator, 1u);
  // The override changes only the schedule. The header's own rate is kept beside it, since the
  // sound output's rate depends on how the two compare.
  EXPECT_EQ(b->file.headerRateNumerator, 15u);
  EXPECT_EQ(b->schedule.skipTolerance, 66u);
  Movie* c = Open(bytes, UseFrameRate);  // forgotten: the header's rate
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->schedule.rateNumerator, 15u);
  SetPlaybackFrameRate(0, 0);  // as fast as possible
  Movie* d = Open(bytes, UseFrameRate);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->schedule.rateNumerator, 0u);
  // A numerator of 0 leaves no period to compute, and the tolerance is then a flat 2000 ms.
  EXPECT_EQ(d->schedule.skipTolerance, 2000u);
  // kNotSet differs from 0: it withdraws the setting, so an open that asks for a rate falls back
  // to the header's, while 0 asks for playback without waiting.
  SetPlaybackFrameRate(kNotSet, 0);  // not set
  Movie* e = Open(bytes, UseFrameRate);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->schedule.rateNumerator, 15u);
}

// A movie of `frames` frames with `padding` bytes more in each packet.
std::vector<std::uint8_t> PaddedMovie(std::uint32_t frames, std::uint32_t padding) {
  CoreMovie movie = PictureMovie(64, 48, frames);
  // Padding makes the packets larger without changing the pictures, so a test can set the movie's
  // size against a ring size and still know what each frame decodes to.
  movie.padding = padding;
  return BuildCoreMovie(movie);
}

TEST_F(OpenTest, ARingAtLeastNineTenthsOfTheMovieBecomesAPreload) {
  const std::vector<std::uint8_t> bytes = PaddedMovie(6, 3000);
  const std::uint32_t remaining = test::GetWord(bytes, 4);
  // A small ring: frames come through the ring; the reader stays open.
  SetReadBufferSize(4096);
  // Six packets with 3000 bytes of padding are over 18000 bytes, so a ring of 4096 is far below
  // nine tenths. It is one whole block already and is not rounded.
  Movie* ring = Open(bytes, UseBufferSize);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->openFlags & Preload, 0u);
  EXPECT_EQ(ring->reading.memoryData, nullptr);
  EXPECT_NE(ring->reading.readBuffer, nullptr);
  EXPECT_EQ(ring->reading.readBufferSize, 4096u);
  EXPECT_EQ(ring->reading.reader.bufferSize, 4096u);
  // The file stays open because later packets still have to come from it.
  EXPECT_NE(ring->reading.reader.file, platform::kNoFile);
  EXPECT_EQ(ring->reading.usesReadingService, 1u);
  EXPECT_EQ(SharedService(SharedServiceKind::Reading) != nullptr, true);

  // Ring size = 90 % of the movie rounded up to whole blocks: preloaded.
  SetReadBufferSize(remaining * 9 / 10);
  // The division truncates, so the size asked for can fall just short of nine tenths; rounding up
  // to whole 4096-byte blocks carries it over. With 20000 bytes, for instance, 18000 is asked for
  // and 20480 is used.
  Movie* pre = Open(bytes, UseBufferSize);
  ASSERT_NE(pre, nullptr);
  EXPECT_NE(pre->openFlags & Preload, 0u);
  ASSERT_NE(pre->reading.memoryData, nullptr);
  EXPECT_EQ(pre->reading.readBuffer, nullptr);
  EXPECT_EQ(pre->reading.reader.file, platform::kNoFile);  // closed before the open returned
  EXPECT_EQ(pre->reading.reader.foregroundTime, 0u);
  EXPECT_EQ(pre->reading.usesReadingService, 0u);
  // The preloaded copy begins at the first packet, not at the start of the file, so a file offset
  // has to be reduced by this amount before it is used with memoryData.
  const std::uint32_t first = EntryOffset(test::GetWord(bytes, 44));
  EXPECT_EQ(std::memcmp(pre->reading.memoryData, bytes.data() + first, bytes.size() - first), 0);
  // The first packet is used where it lies in the preloaded data, without a copy.
  EXPECT_EQ(pre->reading.packet, pre->reading.memoryData);

  // The default ring is the peak one-second rate, in whole blocks.
  Movie* def = Open(bytes);
  ASSERT_NE(def, nullptr);
  // Adding 4095 before the division rounds up: a peak of 5000 bytes becomes 2 blocks, or 8192.
  EXPECT_EQ(def->reading.readBufferSize, (def->file.peakRate + 4095) / 4096 * 4096);
}

TEST_F(OpenTest, NoThreadsKeepsTheMovieOutOfTheReadingService) {
  // A one-second ring holds about 15 of the 40 frames, well short of nine tenths, so the movie is
  // not preloaded and its packets really do pass through the ring.
  Movie* m = Open(PaddedMovie(40, 1000), NoThreads);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->reading.usesReadingService, 0u);
  EXPECT_EQ(m->reading.ioClient.lock, nullptr);
  // The hooks still work: a client without a lock is always taken.
  for (int f = 0; f < 40; ++f) {
    EXPECT_EQ(DecodeFrame(m), 0u);
    NextFrame(m);
  }
  // All 40 packets were fetched on the calling thread, since no service was there to read ahead.
  EXPECT_EQ(m->reading.readFailed, 0u);
}

TEST_F(OpenTest, PrefillFillsTheRingUnlessTold) {
  const std::vector<std::uint8_t> bytes = PaddedMovie(30, 2000);
  SetReadBufferSize(8192);
  // NoThreads makes both checks exact. No background thread can add to the ring, so whatever is
  // buffered when the open returns was put there by the open itself.
  Movie* filled = Open(bytes, UseBufferSize | NoThreads);
  ASSERT_NE(filled, nullptr);
  EXPECT_GT(filled->reading.reader.buffered.load(), 0u);
  // The first open used up the ring size, so it is set again to make NoPrefill the only difference
  // between the two.
  SetReadBufferSize(8192);
  Movie* empty = Open(bytes, UseBufferSize | NoThreads | NoPrefill);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->reading.reader.buffered.load(), 0u);
}

TEST(OpenFailure, EachFailureLeavesItsText) {
  TempFile file("fail");
  EXPECT_EQ(OpenMovie(file.c_str(), 0), nullptr);  // does not exist
  EXPECT_STREQ(GetLastErrorText(), "Error opening file.");
  EXPECT_EQ(OpenMovie(nullptr, 0), nullptr);
  EXPECT_STREQ(GetLastErrorText(), "Error opening file.");

  const std::vector<std::uint8_t> good = BuildCoreMovie(PictureMovie(32, 32, 3));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* text;
  };
  std::vector<Case> cases;
  {
    std::vector<std::uint8_t> b = good;
    // The fourth byte is the revision letter, and e comes just before f, the earliest one the
    // tests open.
    b[3] = 'e';
    cases.push_back({"revision e", b, "Not a Zarn file."});
  }
  {
    std::vector<std::uint8_t> b = good;
    b[0] = 'X';
    cases.push_back({"signature", b, "Not a Zarn file."});
  }
  {
    std::vector<std::uint8_t> b = good;
    // The word at 8 is the frame count. A count of zero has its own message, distinct from damage.
    test::PutWord(b, 8, 0);
    cases.push_back({"no frames", b, "The file doesn't contain any compressed frames yet."});
  }
  // An empty file fails already at the signature, while the 30-byte one below passes the signature
  // and ends before the index at 44, so it counts as damaged.
  cases.push_back({"empty file", {}, "Not a Zarn file."});
  // Only the end of the last packet is missing here, yet the open refuses it at once, because a
  // file's real size is known. The test with a short device below shows what happens when it is
  // not.
  cases.push_back({"truncated", std::vector<std::uint8_t>(good.begin(), good.end() - 10), "The file is damaged."});
  cases.push_back({"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 30), "The file is damaged."});
  {
    std::vector<std::uint8_t> b = good;
    // Frames count from zero in this note: entry 1 is at 48 and entry 2 at 52. Entry 1 is given
    // entry 2's value plus 2, so the offsets no longer rise.
    test::PutWord(b, 44 + 4, test::GetWord(b, 44 + 8) + 2);  // frame 1 starts after frame 2
    cases.push_back({"index decreases", b, "The file is damaged."});
  }
  {
    std::vector<std::uint8_t> b = good;
    test::PutWord(b, 8, 4);  // more frames than the index lists
    cases.push_back({"frame count above index", b, "The file is damaged."});
  }
  {
    std::vector<std::uint8_t> b = good;
    // The width is at 20. 100000 x 32 is 3.2 million pixels, fewer than the 4096 x 4096 that open
    // by default, so a separate limit on the size catches this and the text is the one for damage.
    test::PutWord(b, 20, 100000);  // an absurd picture
    cases.push_back({"picture size", b, "The file is damaged."});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case overwrites the same path, so nothing of the previous image is left when the next
    // one is opened.
    ASSERT_TRUE(test::WriteBytesFile(file.path(), c.bytes));
    EXPECT_EQ(OpenMovie(file.c_str(), 0), nullptr);
    EXPECT_STREQ(GetLastErrorText(), c.text);
  }
  // A good open clears the text of the failure before it.
  ASSERT_TRUE(test::WriteBytesFile(file.path(), good));
  Movie* m = OpenMovie(file.c_str(), 0);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(GetLastErrorText(), "");
  CloseMovie(m);
}

// The memory an open takes, counted through its allocator.
struct CountingAllocator {
  // now is what is held at the moment and most the highest it has been. The peak matters because
  // an open that fails gives its memory back before the test can look.
  std::size_t most = 0, now = 0;
  static void* Take(void* context, std::size_t bytes) {
    auto* self = static_cast<CountingAllocator*>(context);
    // The size is stored in front of the block so that Give can subtract it later. A whole
    // max_align_t is reserved for it, which keeps the returned address aligned for any ordinary
    // type.
    auto* block = static_cast<std::size_t*>(std::malloc(bytes + sizeof(std::max_align_t)));
    if (!block) return nullptr;
    *block = bytes;
    self->now += bytes;
    self->most = std::max(self->most, self->now);
    return reinterpret_cast<std::uint8_t*>(block) + sizeof(std::max_align_t);
  }
  static void Give(void* context, void* memory) {
    // This steps back over the reserved space to the address malloc returned; freeing the pointer
    // the movie held would not match the allocation.
    auto* block = reinterpret_cast<std::size_t*>(static_cast<std::uint8_t*>(memory) - sizeof(std::max_align_t));
    static_cast<CountingAllocator*>(context)->now -= *block;
    std::free(block);
  }
};

// A picture larger than the open's limit is refused from its header alone, before the
// memory its size asks for is taken; the limit is the default, the open's setting or
// the one-shot that only the next open takes.
TEST(OpenFailure, APictureBeyondTheLimitIsRefusedBeforeItsMemoryIsTaken) {
  TempFile file("limit");
  // With oneShot the limit goes through SetMaxPicturePixels, otherwise through the open's
  // settings. A limit of 0 sets neither, and the default applies.
  struct Case {
    std::uint32_t width, height;
    std::uint32_t limit;  // 0: the default
    bool oneShot;
    bool opens;
  };
  // The limit itself is still allowed: 100 x 100 meets 10000 and opens, while 101 x 100 = 10100
  // does not. The last row shows that the one-shot can also raise the limit above the default.
  const Case cases[] = {
      {4096, 4096, 0, false, true},        {4097, 4096, 0, false, false},     {16384, 16384, 0, false, false},
      {16384, 16384, 0, true, false},      {100, 100, 10000, false, true},    {101, 100, 10000, false, false},
      {101, 100, 10000, true, false},      {8192, 4096, 8192 * 4096, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " limit " + std::to_string(c.limit));
    std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(32, 32, 2));
    // Only the header's width and height are changed; the packets still hold 32 x 32 pictures.
    // That is enough because the movie is opened and closed but never decoded.
    test::PutWord(bytes, 20, c.width);
    test::PutWord(bytes, 24, c.height);
    ASSERT_TRUE(test::WriteBytesFile(file.path(), bytes));
    CountingAllocator counter;
    const Allocator allocator{&CountingAllocator::Take, &CountingAllocator::Give, &counter};
    Movie* m = nullptr;
    // This branch passes no allocator, so the counter stays at zero and the memory check further
    // down is left to the other branch.
    if (c.oneShot) {
      if (c.limit != 0) SetMaxPicturePixels(c.limit);
      m = OpenMovie(file.c_str(), 0);
    } else {
      OpenSettings settings;
      settings.allocator = &allocator;
      if (c.limit != 0) settings.maxPicturePixels = c.limit;
      m = OpenMovie(file.c_str(), 0, settings);
    }
    EXPECT_EQ(m != nullptr, c.opens) << GetLastErrorText();
    if (!c.opens) {
      const std::string text = GetLastErrorText();
      const std::string limit = std::to_string(c.limit != 0 ? c.limit : kDefaultMaxPicturePixels);
      // The text names the size found and the limit in force, such as 101 x 100 pixels against
      // 10000, so a caller can see which limit to raise.
      EXPECT_EQ(text, std::string(kPictureTooLargeText) + " " + std::to_string(c.width) + " x " +
                          std::to_string(c.height) + " pixels, more than the " + limit + " this open takes.");
      if (!c.oneShot) {
        // The luma plane of a 4097 x 4096 picture alone would take over 16 MB, so a peak under 64
        // KB shows that no picture memory was requested.
        EXPECT_LT(counter.most, 64u * 1024);
      }
    }
    // The close belongs inside the loop: the movie's memory goes back through counter, which ends
    // with this pass. For the refused cases m is null, which CloseMovie accepts.
    CloseMovie(m);
  }
  // The one-shot served one open: the next has the default again.
  ASSERT_TRUE(test::WriteBytesFile(file.path(), BuildCoreMovie(PictureMovie(32, 32, 2))));
  // 32 x 32 = 1024 pixels exceed 16, so the first open is refused, and that refusal uses up the
  // one-shot as a success would.
  SetMaxPicturePixels(16);
  EXPECT_EQ(OpenMovie(file.c_str(), 0), nullptr);
  Movie* m = OpenMovie(file.c_str(), 0);
  EXPECT_NE(m, nullptr) << GetLastErrorText();
  CloseMovie(m);
}

TEST(OpenFromMemory, TheImageIsUsedInPlace) {
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(48, 32, 5));
  // The movie keeps pointers into bytes, so the vector must stay alive and unchanged until
  // CloseMovie.
  Movie* m = OpenMovie(bytes.data(), FromMemory);
  ASSERT_NE(m, nullptr) << GetLastErrorText();
  const std::uint8_t* image = bytes.data();
  // The index follows the 44 bytes of header and is read where it stands; no copy is made when the
  // image is aligned.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(m->file.frameIndex), image + 44);
  EXPECT_EQ(m->reading.memoryData, image + EntryOffset(test::GetWord(bytes, 44)));
  EXPECT_EQ(m->reading.packet, m->reading.memoryData);
  // The whole movie is in memory already, so there is nothing for the reading service to do.
  EXPECT_EQ(m->reading.usesReadingService, 0u);
  for (int f = 0; f < 5; ++f) {
    ASSERT_EQ(DecodeFrame(m), 0u);
    EXPECT_EQ(m->picture.planeSets[m->picture.currentPlaneSet][0], 20 + 7 * f);
    NextFrame(m);
  }
  CloseMovie(m);
}

TEST(OpenFromMemory, AnUnalignedImageHasItsTablesCopied) {
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(48, 32, 3));
  // One extra byte at the front puts the image at an odd address, where its 32-bit index entries
  // cannot be read in place through an ordinary pointer.
  std::vector<std::uint8_t> shifted(bytes.size() + 1);
  std::memcpy(shifted.data() + 1, bytes.data(), bytes.size());
  const std::uint8_t* image = shifted.data() + 1;
  Movie* m = OpenMovie(image, FromMemory);
  ASSERT_NE(m, nullptr) << GetLastErrorText();
  const auto* index = reinterpret_cast<const std::uint8_t*>(m->file.frameIndex);
  // An index pointer outside the image shows that the table was copied. Its contents are compared
  // next, with entry 1 at 44 + 4 = 48.
  EXPECT_FALSE(index >= image && index < image + bytes.size());
  EXPECT_EQ(m->file.frameIndex[1], test::GetWord(bytes, 48));
  ASSERT_EQ(DecodeFrame(m), 0u);
  EXPECT_EQ(m->picture.planeSets[m->picture.currentPlaneSet][0], 20);
  CloseMovie(m);
}

TEST(OpenFromMemory, AKnownImageSizeIsChecked) {
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(48, 32, 3));
  // All the bytes are really there, but the open goes by the size it was told, and one byte too
  // few cuts the last packet short.
  SetMemoryImageSize(static_cast<std::uint32_t>(bytes.size() - 1));
  EXPECT_EQ(OpenMovie(bytes.data(), FromMemory), nullptr);
  EXPECT_STREQ(GetLastErrorText(), "The file is damaged.");
  // 20 bytes end inside the header, before the index at 44, so this size has to be caught before
  // the later header fields are used.
  SetMemoryImageSize(20);
  EXPECT_EQ(OpenMovie(bytes.data(), FromMemory), nullptr);
  EXPECT_STREQ(GetLastErrorText(), "The file is damaged.");
  // Forgotten by the open that used it.
  SetMemoryImageSize(static_cast<std::uint32_t>(bytes.size()));
  Movie* m = OpenMovie(bytes.data(), FromMemory);
  ASSERT_NE(m, nullptr);
  CloseMovie(m);
}

TEST(ReaderFactory, ARegisteredFactoryServesOneOpenThatAsksForIt) {
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(48, 32, 4));
  // The device holds a pointer to this local vector, so it is set back to null before the test
  // ends.
  test::UseMemoryDevice(&bytes);
  // The count of closes runs on from other tests, so its value is noted here and only the
  // difference is compared.
  const std::uint32_t closes = test::MemoryReaderCloses();

  RegisterReaderFactory(test::MemoryReaderFactory);
  // The name belongs to no file, so a successful open can only have come from the factory.
  Movie* m = OpenMovie("no such file", UseReaderFactory | NoThreads);
  ASSERT_NE(m, nullptr) << GetLastErrorText();
  EXPECT_EQ(m->reading.reader.file, platform::kNoFile);
  for (int f = 0; f < 4; ++f) {
    ASSERT_EQ(DecodeFrame(m), 0u);
    EXPECT_EQ(m->picture.planeSets[m->picture.currentPlaneSet][0], 20 + 7 * f);
    NextFrame(m);
  }
  CloseMovie(m);
  EXPECT_EQ(test::MemoryReaderCloses(), closes + 1);

  // Forgotten after that open: the next one goes to the file reader.
  EXPECT_EQ(OpenMovie("no such file", UseReaderFactory), nullptr);
  EXPECT_STREQ(GetLastErrorText(), "Error opening file.");

  // Forgotten also by an open that does not ask for it.
  RegisterReaderFactory(test::MemoryReaderFactory);
  // This differs from the frame rate, which waits through opens that do not name it: here any open
  // uses up the factory, and the next one finds none even though it asks.
  EXPECT_EQ(OpenMovie("no such file", 0), nullptr);
  EXPECT_EQ(OpenMovie("no such file", UseReaderFactory), nullptr);
  test::UseMemoryDevice(nullptr);
}

TEST(ReaderFactory, AFailingFactoryKeepsItsOwnText) {
  RegisterReaderFactory([](StreamReader*, const void*, OpenFlags) {
    // The text is set before the factory returns false, and the open leaves it in place instead of
    // writing its general one over it.
    SetLastErrorText("The tape is not loaded.");
    return false;
  });
  EXPECT_EQ(OpenMovie("x", UseReaderFactory), nullptr);
  EXPECT_STREQ(GetLastErrorText(), "The tape is not loaded.");
  // A factory that fails without a word gets the general text. The message of the open before it
  // does not linger either, so an old reason cannot pass for a new one.
  RegisterReaderFactory([](StreamReader*, const void*, OpenFlags) { return false; });
  EXPECT_EQ(OpenMovie("x", UseReaderFactory), nullptr);
  EXPECT_STREQ(GetLastErrorText(), "Error opening file.");
}

TEST(ReaderFactory, AShortDeviceEndsTheStream) {
  // The device ends inside frame 2; a reader without a known size cannot tell at open.
  CoreMovie movie = PictureMovie(48, 32, 20);  // long enough not to be preloaded
  // At 15 frames a second the default ring holds about 15 of the 20 equal packets, or 75 percent,
  // below the nine tenths that would turn it into a preload.
  movie.padding = 5000;
  std::vector<std::uint8_t> bytes = BuildCoreMovie(movie);
  const std::uint32_t frame2 = EntryOffset(test::GetWord(bytes, 44 + 8));
  // The entry at 52 belongs to the third packet, counted as 2 from zero. The device ends three
  // bytes into it, so two frames decode before the stream runs out.
  bytes.resize(frame2 + 3);
  test::UseMemoryDevice(&bytes);
  RegisterReaderFactory(test::MemoryReaderFactory);
  Movie* m = OpenMovie("x", UseReaderFactory | NoThreads);
  ASSERT_NE(m, nullptr) << GetLastErrorText();
  EXPECT_EQ(DecodeFrame(m), 0u);
  NextFrame(m);
  EXPECT_EQ(DecodeFrame(m), 0u);
  NextFrame(m);  // frame 3 is cut short
  // The failed read happened in NextFrame, which returns nothing; the caller learns of it from
  // DecodeFrame's result and from readFailed.
  EXPECT_EQ(DecodeFrame(m), 1u);
  EXPECT_EQ(m->reading.readFailed, 1u);
  // A movie whose reading has failed reports no wait, so a loop that waits for the next due time
  // does not hang on a frame that cannot come.
  EXPECT_EQ(ShouldWait(m), 0u);
  // Stepping on does not clear the failure, and each later decode reports it again.
  NextFrame(m);
  EXPECT_EQ(DecodeFrame(m), 1u);
  CloseMovie(m);
  test::UseMemoryDevice(nullptr);
}

// Movies with tracks, and the sound output opened for them.
class SoundOpenTest : public OpenTest {
 protected:
  // The driver has to be in place before the first open, because an open with a playable track
  // opens its output at once.
  void SetUp() override { ASSERT_TRUE(driver_.Install()); }
  // TearDown closes the movies before any member is destroyed, so their outputs are closed while
  // this driver still exists.
  test::ScriptedSoundDriver driver_;
};

TEST_F(SoundOpenTest, TheTrackIsChosenByIdOnlyWithUseTrack) {
  CoreMovie movie = SoundMovie(4, 22050, 1, 2);
  // The second track is a copy of the first, so nothing but the id tells the two apart.
  movie.params.tracks.push_back(movie.params.tracks[0]);
  movie.params.tracks[0].id = 11;
  movie.params.tracks[1].id = 22;
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(movie);
  struct Case {
    std::uint32_t id;  // kNotSet: none set
    OpenFlags flags;
    std::int32_t track;
  };
  // Without UseTrack the first track is taken whatever id is set. With it, an id that matches no
  // track, or no id at all, gives -1 and a silent movie, not a fallback to the first track.
  const Case cases[] = {
      {kNotSet, 0, 0}, {22, UseTrack, 1}, {11, UseTrack, 0}, {33, UseTrack, -1}, {kNotSet, UseTrack, -1}, {22, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + (c.flags ? " with UseTrack" : ""));
    // Setting the id in every pass, even to kNotSet, replaces one that an open without UseTrack
    // left waiting.
    SetSoundTrackId(c.id);
    Movie* m = Open(bytes, c.flags);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->audio.soundTrack, c.track);
    EXPECT_EQ(m->audio.soundOn, c.track >= 0 ? 1u : 0u);
  }
  // The id of the last case was left for a later open; this one takes it.
  SetSoundTrackId(22);
  Movie* again = Open(bytes, UseTrack);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->audio.soundTrack, 1);
  // The id went to the open before, so UseTrack now finds none and chooses no track.
  Movie* forgotten = Open(bytes, UseTrack);
  ASSERT_NE(forgotten, nullptr);
  EXPECT_EQ(forgotten->audio.soundTrack, -1);
}

TEST_F(SoundOpenTest, ATrackThatIsNotPlayableOpensNoOutput) {
  CoreMovie movie = SoundMovie(3, 22050, 1, 1);
  // Clearing the top bit of the format word marks the track as not playable. The open then never
  // asks the driver for an output, unlike the next test, where the driver is asked and fails.
  movie.params.tracks[0].format &= ~(1u << 31);
  const std::uint32_t opens = driver_.Opens();
  Movie* m = Open(BuildCoreMovie(movie));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(driver_.Opens(), opens);
  EXPECT_EQ(m->audio.soundTrack, -1);
  EXPECT_EQ(m->audio.audioDecoder, nullptr);
  EXPECT_EQ(m->audio.usesSoundService, 0u);
}

TEST_F(SoundOpenTest, AFailedOutputLeavesTheMovieSilent) {
  driver_.SetOpenFails(true);
  Movie* m = Open(BuildCoreMovie(SoundMovie(3, 22050, 1, 1)));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->audio.soundTrack, -1);
  // The output's functions are cleared, so a null Ready marks the movie as having no output to
  // call.
  EXPECT_EQ(m->audio.sound.ops.Ready, nullptr);
  EXPECT_EQ(m->audio.soundRingStart, nullptr);
  // The schedule scales its due times by this factor, and 0x10000 leaves them as they are. A
  // silent movie needs that value to keep its normal speed.
  EXPECT_EQ(m->audio.sound.speedFactor, 0x10000u);
  EXPECT_EQ(DecodeFrame(m), 0u);
}

TEST_F(SoundOpenTest, TheOutputFollowsAChangedFrameRateInPitch) {
  // 15 fps, one 16-bit mono track at 22050 Hz, played at 30 fps.
  const CoreMovie movie = SoundMovie(30, 22050, 1, 4);
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(movie);
  SetPlaybackFrameRate(30, 1);
  const std::uint32_t before = OpenedSoundOutputCount();
  Movie* m = Open(bytes, UseFrameRate);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->audio.soundTrack, 0);
  EXPECT_EQ(OpenedSoundOutputCount(), before + 1);
  const test::ScriptedSoundDriver::Output out = driver_.Snapshot(driver_.OutputCount() - 1);
  // The rate grows with the playback rate: 22050 x 30 / 15 = 44100.
  EXPECT_EQ(out.rate, 44100u);
  EXPECT_EQ(out.bits, 16u);
  EXPECT_EQ(out.channels, 1u);
  // Two seconds of movie played in one: one second at 44100 Hz, 16 bits, mono.
  EXPECT_EQ(out.totalAudioBytes, 44100u * 2);
  // The decoder works at the stored rate: the ring holds what a decoder at 22050 Hz
  // makes of the first frame.
  driver_.SetReady(false);
  ASSERT_EQ(DecodeFrame(m), 0u);
  const std::vector<std::uint8_t> expected = test::ExpectedTrackPcm(movie, 0);
  ASSERT_EQ(m->audio.soundRingFilled, 4u * 1920);
  EXPECT_EQ(std::memcmp(m->audio.soundRingStart, expected.data(), m->audio.soundRingFilled), 0);
  // prebufferBytes at the output's rate: 1 x 44100 x 2 x 0.75, a multiple of 4, at most
  // the ring.
  EXPECT_EQ(m->audio.soundRingSize, (4 * 1920 + 255) / 256 * 256);
  // Three quarters of a second would be 66148 bytes, far more than the ring holds. Without the cap
  // at 7680 the movie would wait for an amount of sound that can never be buffered.
  EXPECT_EQ(m->audio.prebufferBytes, m->audio.soundRingSize);
}

TEST_F(SoundOpenTest, TheOutputIsToldTheMovieAudioLengthAtTheRateItPlays) {
  // 30 frames at 15 fps: two seconds of movie.
  struct Case {
    // The first two fields are passed to SetPlaybackFrameRate as they stand, and the last two are
    // what the driver must then be told.
    std::uint32_t rateNumerator, rateDenominator;  // the playback rate (kNotSet: the header's)
    std::uint32_t sampleRate;
    bool sixteenBit, stereo;
    std::uint32_t outputRate, totalBytes;
  };
  // Rate and duration change in opposite ways, so the byte total of the 16-bit rows stays at
  // 88200. At 15/2 = 7.5 frames a second the 30 frames last 4 seconds, and 11025 x 2 x 4 is again
  // 88200. The 8-bit stereo row has 11025 x 2 channels x 2 seconds = 44100.
  const Case cases[] = {
      {kNotSet, 0, 22050, true, false, 22050, 22050 * 2 * 2},
      {30, 1, 22050, true, false, 44100, 44100 * 2 * 1},    // the sound follows in pitch
      {15, 2, 22050, true, false, 11025, 11025 * 2 * 4},    // and in length
      {0, 0, 22050, true, false, 22050, 22050 * 2 * 2},     // as fast as possible: its own rate
      {kNotSet, 0, 11025, false, true, 11025, 11025 * 2 * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rateNumerator) + "/" + std::to_string(c.rateDenominator));
    const std::vector<std::uint8_t> bytes = BuildCoreMovie(SoundMovie(30, c.sampleRate, 1, 4, c.sixteenBit, c.stereo));
    SetPlaybackFrameRate(c.rateNumerator, c.rateDenominator);
    Movie* m = Open(bytes, UseFrameRate);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->audio.soundTrack, 0);
    const test::ScriptedSoundDriver::Output out = driver_.Snapshot(driver_.OutputCount() - 1);
    EXPECT_EQ(out.rate, c.outputRate);
    EXPECT_EQ(out.totalAudioBytes, c.totalBytes);
  }
}

TEST_F(SoundOpenTest, TheSoundRingAndTheOtherFiguresOfARepresentativeTrack) {
  // 15 fps, one 16-bit mono track at 44100 Hz with 69120-byte packets at most.
  CoreMovie movie = SoundMovie(30, 44100, 2, 2);
  // 69120 is 270 x 256, so the ring takes the track's own figure without rounding.
  movie.params.tracks[0].bufferSize = 69120;
  driver_.SetLatency(0);
  Movie* m = Open(BuildCoreMovie(movie));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->audio.soundTrack, 0);
  EXPECT_EQ(m->audio.soundRingSize, 69120u);
  EXPECT_EQ(m->audio.soundRingEnd - m->audio.soundRingStart, 69120);
  EXPECT_EQ(m->audio.soundRingRead, m->audio.soundRingStart);
  EXPECT_EQ(m->audio.soundRingWrite, m->audio.soundRingStart);
  // Read and write positions meet in an empty ring and in a full one, so it is the filled count
  // that tells the two apart.
  EXPECT_EQ(m->audio.soundRingFilled, 0u);
  // With no latency the full 750 ms count: 44100 x 2 x 0.75 = 66150, rounded down to a multiple of
  // 4.
  EXPECT_EQ(m->audio.prebufferBytes, 66148u);
  // Three quarters of a second at 15 frames a second is 45 / 4 = 11 whole frames, so the closing
  // part begins at 30 - 11 = 19.
  EXPECT_EQ(m->schedule.closingFrame, 30u - 45 / 4);
  EXPECT_EQ(m->audio.eightBitOutput, 0u);
  EXPECT_EQ(m->audio.sound.speedFactor, 0x10000u);
  EXPECT_EQ(m->audio.usesSoundService, 1u);
  EXPECT_NE(m->audio.soundClient.lock, nullptr);
}

TEST_F(SoundOpenTest, LatencyEightBitsAndStereoShapeTheOutput) {
  driver_.SetLatency(250);
  driver_.SetSpeedFactor(0x8000);
  CoreMovie movie = SoundMovie(8, 11025, 1, 1, /*sixteenBit=*/false, /*stereo=*/true);
  movie.params.tracks[0].bufferSize = 100000;
  Movie* m = Open(BuildCoreMovie(movie));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->audio.soundTrack, 0);
  const test::ScriptedSoundDriver::Output out = driver_.Snapshot(driver_.OutputCount() - 1);
  EXPECT_EQ(out.bits, 8u);
  EXPECT_EQ(out.channels, 2u);
  EXPECT_EQ(m->audio.eightBitOutput, 1u);
  // 2 x 11025 x 2 x (750 - 250) / 1000 = 22050, rounded down to a multiple of 4.
  EXPECT_EQ(m->audio.prebufferBytes, 22048u);
  // 100000 / 256 is a little over 390, so the ring takes 391 blocks, or 100096 bytes.
  EXPECT_EQ(m->audio.soundRingSize, 100096u);
  EXPECT_EQ(m->audio.sound.speedFactor, 0x8000u);  // the driver's own is kept
  // A movie shorter than three quarters of a second is all closing frames.
  EXPECT_EQ(m->schedule.closingFrame, 0u);
}

TEST_F(SoundOpenTest, ADamagedTrackBufferSizeCannotTakeAllMemory) {
  CoreMovie movie = SoundMovie(3, 22050, 1, 1);
  // The file asks for almost 4 GB. The track still plays, with the ring limited to 16 MB at most.
  movie.params.tracks[0].bufferSize = 0xFFFFFF00u;
  Movie* m = Open(BuildCoreMovie(movie));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->audio.soundTrack, 0);
  EXPECT_LE(m->audio.soundRingSize, 16u << 20);
  movie.params.tracks[0].bufferSize = 0;  // nothing to hold: no sound
  Movie* silent = Open(BuildCoreMovie(movie));
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(silent->audio.soundTrack, -1);
  EXPECT_EQ(driver_.OpenOutputs(), 1u);  // the second output was closed again
}

TEST_F(SoundOpenTest, CloseReleasesTheOutputAfterPausingIt) {
  Movie* m = Open(BuildCoreMovie(SoundMovie(3, 22050, 1, 1)));
  ASSERT_NE(m, nullptr);
  // The new movie's output is the last one so far. Its index is noted now because the snapshot is
  // taken after the movie is gone.
  const std::size_t i = driver_.OutputCount() - 1;
  // The test closes the movie itself, so TearDown must not find it in the list.
  movies_.clear();
  CloseMovie(m);
  const test::ScriptedSoundDriver::Output out = driver_.Snapshot(i);
  EXPECT_EQ(out.sound, nullptr);
  EXPECT_TRUE(out.paused);
  // Exactly one pause is expected, so closing must not pause an output again once it has done so.
  EXPECT_EQ(out.pauseCalls, 1u);
  EXPECT_EQ(SharedService(SharedServiceKind::Sound), nullptr);
}

TEST_F(SoundOpenTest, ManyMoviesPlayAtOnceAndLeaveNothingBehind) {
  CoreMovie pictureMovie = PictureMovie(96, 64, 24);
  pictureMovie.padding = 6000;
  CoreMovie soundMovie = SoundMovie(24, 22050, 1, 3);
  soundMovie.padding = 6000;
  std::vector<std::uint8_t> picture = BuildCoreMovie(pictureMovie);
  std::vector<std::uint8_t> sound = BuildCoreMovie(soundMovie);
  std::vector<Movie*> open;
  for (int i = 0; i < 12; ++i) {
    // Over 12 movies the two remainders give each mix of picture or sound, prefilled or not,
    // twice. The one-second ring holds about 15 of 24 frames, so none is preloaded and all share
    // the reading service.
    Movie* m = Open(i % 2 ? sound : picture, i % 3 == 0 ? NoPrefill : 0);
    ASSERT_NE(m, nullptr) << GetLastErrorText();
    open.push_back(m);
  }
  EXPECT_NE(SharedService(SharedServiceKind::Reading), nullptr);
  EXPECT_NE(SharedService(SharedServiceKind::Sound), nullptr);
  for (int round = 0; round < 12; ++round) {
    for (Movie* m : open) {
      ASSERT_EQ(DecodeFrame(m), 0u);
      // Each movie is stepped once a round, so all stand at the same frame. A packet delivered to
      // the wrong movie or out of order would show as a different luma value.
      EXPECT_EQ(m->picture.planeSets[m->picture.currentPlaneSet][0], 20 + 7 * round);
      NextFrame(m);
    }
  }
  // Only 12 of the 24 frames have been played, so the movies below are closed while their rings
  // may still be filling.
  movies_.clear();
  // Close in a mixed order; the services stop with their last client.
  for (std::size_t i = 0; i < open.size(); i += 2) CloseMovie(open[i]);
  // The even ones were the picture movies. The sound movies still read through the service, so it
  // must not stop yet.
  EXPECT_NE(SharedService(SharedServiceKind::Reading), nullptr);
  for (std::size_t i = 1; i < open.size(); i += 2) CloseMovie(open[i]);
  EXPECT_EQ(SharedService(SharedServiceKind::Reading), nullptr);
  EXPECT_EQ(SharedService(SharedServiceKind::Sound), nullptr);
  // The services are gone, and so is every output; one left open here would still hold memory of a
  // closed movie.
  EXPECT_EQ(driver_.OpenOutputs(), 0u);
}

}  // namespace
}  // namespace zarn
