// The read-ahead ring: sizes, fills, the copy across the ring's end, seeks and the fill
// target, against files of known bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "io/stream_reader.h"
#include "tests/io/io_test_files.h"

namespace zarn {
namespace {

using test::CountingHooks;
using test::Pattern;
using test::TempMovieFile;

// A reader on a pattern file of `movieSize` bytes, with a ring of `ringSize` bytes.
class RingTest : public ::testing::Test {
 protected:
  void Open(std::uint32_t movieSize, std::uint32_t ringSize, std::uint32_t fileSize = 0) {
    file_ = std::make_unique<TempMovieFile>(fileSize ? fileSize : movieSize);
    ASSERT_TRUE(OpenFileReader(&r, file_->name(), 0));
    hooks.InstallOn(r);
    ring.assign(ringSize, 0);
    r.SetBuffer(&r, ring.empty() ? nullptr : ring.data(), ringSize, movieSize, 0);
  }
  void TearDown() override {
    if (r.CloseReader) r.CloseReader(&r);
    EXPECT_EQ(hooks.Held(), 0);
  }
  std::vector<unsigned char> Read(std::uint32_t offset, std::uint32_t size) {
    std::vector<unsigned char> out(size);
    std::uint32_t got = r.ReadFrame(&r, 7, offset, out.data(), size);
    out.resize(got);
    return out;
  }
  void ExpectRingConsistent() {
    EXPECT_EQ(r.buffered + r.freeSpace, r.bufferSize);
    EXPECT_EQ(r.buffered, r.filePosition - r.logicalPosition);
    if (r.bufferSize) {
      EXPECT_GE(r.readPointer, r.ringStart);
      EXPECT_LT(r.readPointer, r.ringEnd);
      EXPECT_GE(r.writePointer, r.ringStart);
      EXPECT_LT(r.writePointer, r.ringEnd);
      auto ahead = static_cast<std::uint32_t>((r.writePointer - r.readPointer + r.bufferSize) % r.bufferSize);
      EXPECT_EQ(ahead, r.buffered % r.bufferSize);
    }
  }
  std::uint32_t At(const unsigned char* p) const { return static_cast<std::uint32_t>(p - r.ringStart); }

  StreamReader r;
  CountingHooks hooks;
  std::vector<unsigned char> ring;
  std::unique_ptr<TempMovieFile> file_;
};

TEST(RingSizes, AdjustRoundsUpAndSetBufferRoundsDown) {
  StreamReader r;
  TempMovieFile file(100);
  ASSERT_TRUE(OpenFileReader(&r, file.name(), 0));
  struct Case {
    std::uint32_t requested, adjusted, installed;
  };
  const Case cases[] = {{0, 0, 0},           {1, 4096, 0},         {4095, 4096, 0},   {4096, 4096, 4096},
                        {4097, 8192, 4096},  {10000, 12288, 8192}, {12288, 12288, 12288},
                        {0xFFFFF000u, 0xFFFFF000u, 0}, {0xFFFFFFFFu, 0xFFFFF000u, 0}};
  std::vector<unsigned char> buffer(16384);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    EXPECT_EQ(r.AdjustBufferSize(&r, c.requested), c.adjusted);
    if (c.requested > buffer.size()) continue;
    r.SetBuffer(&r, buffer.data(), c.requested, 5000, 777);
    EXPECT_EQ(r.bufferSize, c.installed);
    EXPECT_EQ(r.freeSpace, c.installed);
    EXPECT_EQ(r.buffered, 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(r.ringEnd - r.ringStart), c.installed);
    EXPECT_EQ(r.endOffset, 5000u);
    EXPECT_EQ(r.simulatedSpeed, 777u);
  }
  // A null buffer is no ring whatever size comes with it.
  r.SetBuffer(&r, nullptr, 8192, 5000, 0);
  EXPECT_EQ(r.bufferSize, 0u);
  EXPECT_EQ(r.freeSpace, 0u);
  EXPECT_EQ(r.ringStart, nullptr);
  r.CloseReader(&r);
}

TEST_F(RingTest, TenThousandByteMovieFillsTwoBlocksAndReadsTheTailDirectly) {
  Open(10000, 12288);
  ASSERT_EQ(r.AdjustBufferSize(&r, 10000), 12288u);
  ASSERT_EQ(r.bufferSize, 12288u);
  EXPECT_EQ(r.FillStep(&r), 4096);
  EXPECT_EQ(r.FillStep(&r), 4096);
  EXPECT_EQ(r.FillStep(&r), 0);  // 1808 bytes left: less than a block
  EXPECT_EQ(r.fillTarget, 8192u);
  EXPECT_EQ(r.highWater, 8192u);
  EXPECT_EQ(r.bytesRead, 8192u);
  ExpectRingConsistent();

  EXPECT_EQ(Read(0, 10000), Pattern(0, 10000));
  EXPECT_EQ(r.bytesRead, 10000u);  // the last 1808 came straight from the device
  EXPECT_EQ(r.ended, 0u);
  EXPECT_EQ(r.logicalPosition, 10000u);
  EXPECT_EQ(r.fillTarget, 0u);
  EXPECT_EQ(r.FillStep(&r), 0);
  ExpectRingConsistent();
}

TEST_F(RingTest, CopyAcrossTheRingEndComesInTwoPieces) {
  Open(40000, 8192);
  EXPECT_EQ(r.FillStep(&r), 4096);
  EXPECT_EQ(r.FillStep(&r), 4096);
  EXPECT_EQ(r.writePointer, r.ringStart);  // a block that ends at ringEnd wraps the pointer
  EXPECT_EQ(Read(0, 6000), Pattern(0, 6000));
  EXPECT_EQ(At(r.readPointer), 6000u);
  EXPECT_EQ(r.FillStep(&r), 4096);  // lands at the ring's start
  EXPECT_EQ(At(r.writePointer), 4096u);
  EXPECT_EQ(r.buffered, 6288u);
  EXPECT_EQ(r.freeSpace, 1904u);

  // 2192 bytes to the ring's end, then 2808 from its start.
  EXPECT_EQ(Read(kContinueOffset, 5000), Pattern(6000, 5000));
  EXPECT_EQ(At(r.readPointer), 2808u);
  EXPECT_EQ(r.buffered, 1288u);
  EXPECT_EQ(r.freeSpace, 6904u);
  EXPECT_EQ(r.bytesRead, 12288u);  // nothing read directly
  ExpectRingConsistent();
}

TEST_F(RingTest, CopyEndingExactlyAtTheRingEndReturnsToTheStart) {
  Open(40000, 8192);
  r.FillStep(&r);
  r.FillStep(&r);
  EXPECT_EQ(Read(0, 6000), Pattern(0, 6000));
  EXPECT_EQ(Read(kContinueOffset, 2192), Pattern(6000, 2192));
  EXPECT_EQ(r.readPointer, r.ringStart);
  EXPECT_EQ(r.buffered, 0u);
  EXPECT_EQ(r.freeSpace, 8192u);
  EXPECT_EQ(r.bytesRead, 8192u);
  ExpectRingConsistent();
}

TEST_F(RingTest, SeekInsideTheRingSkipsWithoutTheDevice) {
  Open(40000, 8192);
  r.FillStep(&r);
  r.FillStep(&r);
  EXPECT_EQ(Read(0, 6000), Pattern(0, 6000));
  r.FillStep(&r);  // ring: 6000..12288, wrapping
  const int locksBefore = hooks.locks;

  // Forward inside the ring, across its end: 3000 bytes skipped.
  EXPECT_EQ(Read(9000, 100), Pattern(9000, 100));
  EXPECT_EQ(At(r.readPointer), 9100u - 8192u);
  EXPECT_EQ(r.bytesRead, 12288u);
  EXPECT_EQ(hooks.locks, locksBefore + 1);  // the seek takes the lock
  ExpectRingConsistent();

  // Exactly to the end of what the ring holds: the ring empties, the device goes on.
  EXPECT_EQ(Read(12288, 50), Pattern(12288, 50));
  EXPECT_EQ(r.bytesRead, 12288u + 50u);
  EXPECT_EQ(r.buffered, 0u);
  EXPECT_EQ(At(r.writePointer), 4096u);  // skipped, not discarded
  ExpectRingConsistent();
}

TEST_F(RingTest, ANewRingGoesOnFromTheNextByteToDeliver) {
  Open(40000, 8192);
  r.FillStep(&r);
  r.FillStep(&r);
  EXPECT_EQ(Read(0, 1000), Pattern(0, 1000));
  std::vector<unsigned char> other(12288);
  r.SetBuffer(&r, other.data(), other.size(), 40000, 0);
  ExpectRingConsistent();
  EXPECT_EQ(r.filePosition, 1000u);
  EXPECT_EQ(r.FillStep(&r), 4096);
  EXPECT_EQ(Read(kContinueOffset, 5000), Pattern(1000, 5000));
  EXPECT_EQ(Read(3000, 10), Pattern(3000, 10));
  ExpectRingConsistent();
}

TEST_F(RingTest, SeekOutsideTheRingDiscardsIt) {
  struct Case {
    const char* name;
    std::uint32_t offset;
  };
  const Case cases[] = {{"backwards", 3000}, {"one byte back", 5999}, {"beyond the ring", 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(40000, 8192);
    r.FillStep(&r);
    r.FillStep(&r);
    EXPECT_EQ(Read(0, 6000), Pattern(0, 6000));
    const std::uint32_t before = r.bytesRead;
    EXPECT_EQ(Read(c.offset, 500), Pattern(c.offset, 500));
    EXPECT_EQ(r.bytesRead, before + 500);  // straight from the device
    EXPECT_EQ(r.readPointer, r.ringStart);
    EXPECT_EQ(r.writePointer, r.ringStart);
    EXPECT_EQ(r.buffered, 0u);
    EXPECT_EQ(r.freeSpace, 8192u);
    EXPECT_EQ(r.filePosition, c.offset + 500);
    ExpectRingConsistent();
    // The ring fills again from the new place.
    EXPECT_EQ(r.FillStep(&r), 4096);
    EXPECT_EQ(Read(kContinueOffset, 4096), Pattern(c.offset + 500, 4096));
    r.CloseReader(&r);
  }
}

TEST_F(RingTest, LookingAgainUnderTheLockFindsWhatTheFillAdded) {
  Open(40000, 8192);
  // While we wait for the lock, the background fill gets one block in.
  hooks.onLock = [this] {
    hooks.onLock = nullptr;
    EXPECT_EQ(r.FillStep(&r), 4096);
  };
  EXPECT_EQ(Read(0, 3000), Pattern(0, 3000));
  EXPECT_EQ(r.bytesRead, 4096u);  // no direct read: the second look found the block
  EXPECT_EQ(r.buffered, 1096u);
  ExpectRingConsistent();
}

TEST_F(RingTest, NoRingReadsEverythingDirectly) {
  Open(20000, 0);
  EXPECT_EQ(r.FillStep(&r), 0);
  EXPECT_EQ(Read(100, 5000), Pattern(100, 5000));
  EXPECT_EQ(Read(kContinueOffset, 5000), Pattern(5100, 5000));
  EXPECT_EQ(r.bytesRead, 10000u);
  EXPECT_EQ(r.fillTarget, 0u);
}

TEST_F(RingTest, FillTargetRules) {
  Open(100000, 16384);
  std::vector<unsigned char> scratch(200);
  // ReadAt: the rest of the movie, at most the ring.
  r.ReadAt(&r, kContinueOffset, scratch.data(), 44);
  EXPECT_EQ(r.fillTarget, 16384u);
  r.ReadAt(&r, 98000, scratch.data(), 10);
  EXPECT_EQ(r.fillTarget, 1990u);
  EXPECT_EQ(r.bytesRead, 0u);  // ReadAt is not counted

  // ReadFrame near the end: less than a block more could come, so what is there is all.
  Read(97000, 0);
  EXPECT_EQ(r.fillTarget, 0u);

  Read(0, 0);
  EXPECT_EQ(r.fillTarget, 16384u);
  for (int i = 0; i < 3; ++i) r.FillStep(&r);
  Read(kContinueOffset, 0);  // 12288 + 4096 is not above the target
  EXPECT_EQ(r.fillTarget, 16384u);
  Read(kContinueOffset, 1);  // 12287 + 4096 still fits
  EXPECT_EQ(r.fillTarget, 16384u);
  r.FillStep(&r);
  Read(kContinueOffset, 99);  // 16284 buffered: the next block would not fit
  EXPECT_EQ(r.fillTarget, 16284u);

  // A fill step that finds no room takes the ring as full.
  r.fillTarget = 16384;
  EXPECT_EQ(r.FillStep(&r), 0);
  EXPECT_EQ(r.fillTarget, 16284u);
  EXPECT_EQ(r.highWater, 16383u);
}

TEST(FillPercent, IsTheRoundedDownRatioOfBufferedToTarget) {
  struct Case {
    std::uint32_t buffered, target, percent;
  };
  const Case cases[] = {{0, 0, 100},        {0, 16384, 0},          {8191, 16383, 50},
                        {8190, 16383, 49},  {16384, 16384, 100},    {20000, 10000, 199},
                        {0xFFFFFFFFu, 0xFFFFFFFFu, 100}, {0xFFFFFFFFu, 0, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    EXPECT_EQ(FillPercent(c.buffered, c.target), c.percent) << c.buffered << "/" << c.target;
  }
}

TEST_F(RingTest, ShortReadsEndTheStream) {
  // The movie says 20000 bytes; the file has 10000.
  Open(20000, 16384, 10000);
  EXPECT_EQ(r.FillStep(&r), 4096);
  EXPECT_EQ(r.FillStep(&r), 4096);
  EXPECT_EQ(r.FillStep(&r), 1808);
  EXPECT_EQ(r.ended, 1u);
  EXPECT_EQ(r.buffered, 10000u);
  EXPECT_EQ(r.FillStep(&r), 0);
  EXPECT_EQ(r.fillTarget, 10000u);  // nothing more will come: the ring counts as full
  std::vector<unsigned char> out(100);
  EXPECT_EQ(r.ReadFrame(&r, 0, 0, out.data(), 100), 0u);
}

TEST_F(RingTest, ShortDirectReadEndsTheStreamAndReadAtLeavesItAlone) {
  Open(20000, 8192, 10000);
  std::vector<unsigned char> out(3000);
  EXPECT_EQ(r.ReadAt(&r, 9000, out.data(), 3000), 1000u);
  EXPECT_EQ(r.ended, 0u);
  EXPECT_EQ(Read(8000, 3000), Pattern(8000, 2000));
  EXPECT_EQ(r.ended, 1u);
  EXPECT_EQ(r.FillStep(&r), 0);
}

TEST_F(RingTest, FillStepWithoutTheLockYieldsAndAnswersMinusOne) {
  Open(40000, 8192);
  hooks.tryAnswer = false;
  EXPECT_EQ(r.FillStep(&r), -1);
  EXPECT_EQ(hooks.yields, 1);
  EXPECT_EQ(r.buffered, 0u);
  hooks.tryAnswer = true;
  r.TryLockHook = nullptr;  // no lock hook at all: the same
  EXPECT_EQ(r.FillStep(&r), -1);
  EXPECT_EQ(hooks.yields, 2);
  EXPECT_EQ(r.bytesRead, 0u);
}

// Random mixes of fills, continued reads and seeks deliver exactly the file's bytes and
// keep the ring's books straight; under the address sanitizer this also shows that no
// copy leaves the ring or the destination.
TEST_F(RingTest, RandomReadsAndFillsDeliverTheFile) {
  constexpr std::uint32_t kMovie = 60000;
  for (std::uint32_t ringBlocks : {1u, 2u, 3u, 5u}) {
    SCOPED_TRACE(ringBlocks);
    Open(kMovie, ringBlocks * 4096);
    std::mt19937 random(ringBlocks);
    std::uint32_t position = 0;
    for (int step = 0; step < 400; ++step) {
      int what = static_cast<int>(random() % 4);
      if (what == 0) {
        r.FillStep(&r);
      } else {
        std::uint32_t offset = kContinueOffset;
        if (what == 3) {
          // Somewhere near: behind, inside or beyond the ring.
          auto delta = static_cast<std::int32_t>(random() % 30000) - 10000;
          offset = static_cast<std::uint32_t>(std::clamp<std::int64_t>(position + static_cast<std::int64_t>(delta), 0, kMovie - 1));
        }
        std::uint32_t from = offset == kContinueOffset ? position : offset;
        std::uint32_t size = std::min<std::uint32_t>(random() % 9000, kMovie - from);
        ASSERT_EQ(Read(offset, size), Pattern(from, size)) << "step " << step;
        position = from + size;
      }
      ExpectRingConsistent();
      ASSERT_EQ(hooks.Held(), 0);
    }
    EXPECT_EQ(r.ended, 0u);
    r.CloseReader(&r);
  }
}

}  // namespace
}  // namespace zarn
