// Movies on threads of their own, through the public face alone: eight threads each
// open the same movie (from a file or through a reader of the program's, both with the
// reading thread for some, or from memory), play it through converting every frame,
// seek about in it and close it, at the same time; every picture comes out as it does
// on one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/api/memory_reader.h"
#include "tests/core/core_test_movies.h"
#include "tests/support/movie_writer.h"
#include "tests/support/video_frame_maker.h"
#include "zarn/zarn.h"

namespace zarn {
namespace {

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 48;
constexpr std::uint32_t kFrames = 40;
constexpr std::uint32_t kThreads = 8;

// Pictures of many kinds of block, each frame built on the one before it between key
// frames, and a sound track (no driver plays it: the movies' sound rings still fill).
std::vector<std::uint8_t> ThreadMovie() {
  test::MovieParams params;
  params.width = kWidth;
  params.height = kHeight;
  params.tracks.push_back({4096, test::TrackFormatWord(22050, 1, 16), 1});
  std::mt19937 random(11);
  std::vector<test::MovieFrame> frames;
  for (std::uint32_t k = 0; k < kFrames; ++k) {
    test::MovieFrame frame;
    frame.key = k % 10 == 0;
    const test::BlockMix mix = frame.key ? test::IntraTransformMix() : test::PreviousPictureMix();
    frame.picture = test::MakeVideoFrame(kWidth, kHeight, mix, false, false, false, random);
    frame.audio.push_back(test::SoundPart(22050, 1, test::FrameSound{1, 0, 800}));
    frames.push_back(std::move(frame));
  }
  return test::BuildMovie(params, frames);
}

// The loaded frame's picture, doubled in both directions and converted whole into RGB.
std::uint64_t ConvertedHash(ZarnMovie* movie, std::vector<std::uint8_t>& pixels) {
  const std::uint32_t width = 2 * kWidth;
  const std::uint32_t height = 2 * kHeight;
  pixels.assign(std::size_t{width} * height * 3, 0);
  if (ZarnCopyToSurface(movie, pixels.data(), width * 3, height, 0, 0,
                        ZARN_RGB24 | ZARN_COPY_WHOLE_FRAME | ZARN_NEVER_SKIP) < 0) {
    return 0;
  }
  std::uint64_t hash = 1469598103934665603ull;
  for (std::uint8_t byte : pixels) hash = (hash ^ byte) * 1099511628211ull;
  return hash;
}

ZarnOpenSettings Settings(std::uint32_t flags) {
  ZarnOpenSettings settings = ZARN_INIT(ZarnOpenSettings);
  settings.flags = flags | ZARN_AS_FAST_AS_POSSIBLE;
  settings.scalingMode = ZARN_SCALE_DOUBLE;
  return settings;
}

TEST(ZarnApiThreads, EightMoviesOnEightThreadsShowWhatOneThreadShows) {
  const std::vector<std::uint8_t> bytes = ThreadMovie();
  test::TempFile file("threads");
  ASSERT_TRUE(test::WriteBytesFile(file.path(), bytes));

  // What one thread shows.
  std::vector<std::uint64_t> expected;
  {
    const ZarnOpenSettings settings = Settings(ZARN_NO_THREADS);
    ZarnMovie* movie = nullptr;
    ASSERT_EQ(ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), &settings, &movie), ZARN_OK);
    std::vector<std::uint8_t> pixels;
    do {
      ASSERT_EQ(ZarnDecodeFrame(movie), ZARN_OK);
      expected.push_back(ConvertedHash(movie, pixels));
    } while (ZarnNextFrame(movie) == ZARN_OK);
    ZarnCloseMovie(movie);
  }
  ASSERT_EQ(expected.size(), kFrames);

  std::atomic<std::uint32_t> wrong{0};
  std::atomic<std::uint32_t> failed{0};
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::uint8_t> pixels;
      std::mt19937 random(t + 1);
      for (int pass = 0; pass < 2; ++pass) {
        // A file (through the reading thread for some), a reader of the program's (so
        // too), or a memory image.
        ZarnOpenSettings settings = Settings(t % 4 == 3 ? ZARN_NO_THREADS : 0);
        settings.readBufferSize = 8192;
        ZarnMovie* movie = nullptr;
        test::MemoryReader image;
        image.bytes = &bytes;
        const ZarnReader reader = image.Record();
        const ZarnResult opened = t % 2 == 0   ? ZarnOpenMovie(file.c_str(), &settings, &movie)
                                  : t % 4 == 1 ? ZarnOpenMovieWithReader(&reader, &settings, &movie)
                                               : ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), &settings, &movie);
        if (opened != ZARN_OK) {
          failed.fetch_add(1);
          return;
        }
        std::uint32_t frame = 1;
        do {
          if (ZarnDecodeFrame(movie) != ZARN_OK) failed.fetch_add(1);
          if (ConvertedHash(movie, pixels) != expected[frame - 1]) wrong.fetch_add(1);
          ++frame;
        } while (ZarnNextFrame(movie) == ZARN_OK);
        for (int seek = 0; seek < 4; ++seek) {
          const std::uint32_t target = 1 + random() % kFrames;
          if (ZarnSeekToFrame(movie, target) != ZARN_OK) failed.fetch_add(1);
          if (ConvertedHash(movie, pixels) != expected[target - 1]) wrong.fetch_add(1);
        }
        ZarnMovieInfo info = ZARN_INIT(ZarnMovieInfo);
        if (ZarnGetMovieInfo(movie, &info) != ZARN_OK || info.width != 2 * kWidth) failed.fetch_add(1);
        ZarnCloseMovie(movie);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failed.load(), 0u);
  EXPECT_EQ(wrong.load(), 0u);
}

TEST(ZarnApiThreads, AMixerThreadTakesTheSoundWhileAnotherThreadPlays) {
  // The mixer asks for 10 ms at a time as a device's callback would, the library's
  // sound thread fills the queue, and the playing thread decodes as the sound taken
  // tells it to; the movie plays to its end.
  test::CoreMovie made = test::SoundMovie(30, 22050, 1, 6);
  made.params.rateNumerator = 735;  // one block of sound a frame
  made.params.rateDenominator = 32;
  const std::vector<std::uint8_t> bytes = test::BuildCoreMovie(made);
  ZarnOpenSettings settings = ZARN_INIT(ZarnOpenSettings);
  settings.flags = ZARN_PULL_SOUND;
  ZarnMovie* movie = nullptr;
  ASSERT_EQ(ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), &settings, &movie), ZARN_OK);
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> heard{0};
  std::thread mixer([&] {
    std::vector<std::uint8_t> buffer(440);
    while (!done.load()) {
      const ZarnResult given = ZarnReadSound(movie, buffer.data(), 440);
      if (given > 0) heard.fetch_add(static_cast<std::uint64_t>(given));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::uint32_t decoded = 0;
  for (int waits = 0; waits < 20000;) {  // some 20 s at most, for a movie of 1.3 s
    if (ZarnShouldWait(movie)) {
      ++waits;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    ASSERT_EQ(ZarnDecodeFrame(movie), ZARN_OK);
    ++decoded;
    if (ZarnNextFrame(movie) != ZARN_OK) break;
  }
  done.store(true);
  mixer.join();
  ZarnCloseMovie(movie);
  EXPECT_EQ(decoded, 30u);
  EXPECT_GT(heard.load(), 1920u * 20);
}

}  // namespace
}  // namespace zarn
