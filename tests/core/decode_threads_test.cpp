// Large pictures decode their planes on threads of the movie's own: the same pictures as
// a movie opened without threads, frame after frame; small pictures and NoThreads
// decode plane after plane.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/frame_schedule.h"
#include "core/movie.h"
#include "platform/threads.h"
#include "tests/support/movie_writer.h"
#include "tests/support/video_frame_maker.h"
#include "video/plane_set.h"

namespace zarn {
namespace {

std::vector<std::uint8_t> MakeMovie(std::uint32_t width, std::uint32_t height, std::uint32_t frames) {
  test::MovieParams params;
  params.width = width;
  params.height = height;
  std::mt19937 random(3);
  std::vector<test::MovieFrame> list;
  for (std::uint32_t k = 0; k < frames; ++k) {
    test::MovieFrame frame;
    frame.key = k == 0;
    frame.picture = test::MakeVideoFrame(width, height, k == 0 ? test::IntraTransformMix() : test::TypicalMix(), false,
                                         false, false, random);
    list.push_back(std::move(frame));
  }
  return test::BuildMovie(params, list);
}

std::vector<std::uint8_t> Picture(const Movie* m) {
  const std::uint8_t* p = m->picture.planeSets[m->picture.currentPlaneSet & 1];
  return {p, p + PlaneSetBytes(m->picture.lumaPitch, m->picture.lumaRows)};
}

TEST(DecodeThreads, LargePicturesDecodeOnThreadsToTheSamePictures) {
  constexpr std::uint32_t kFrames = 5;
  const std::vector<std::uint8_t> bytes = MakeMovie(1280, 720, kFrames);
  Movie* threaded = OpenMovie(bytes.data(), FromMemory);
  Movie* plain = OpenMovie(bytes.data(), FromMemory | NoThreads);
  ASSERT_NE(threaded, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(threaded->picture.decodeWorkers != nullptr, platform::ProcessorCount() >= 2);
  EXPECT_EQ(plain->picture.decodeWorkers, nullptr);
  for (std::uint32_t f = 1; f <= kFrames; ++f) {
    if (f > 1) {
      NextFrame(threaded);
      NextFrame(plain);
    }
    DecodeFrame(threaded);
    DecodeFrame(plain);
    ASSERT_EQ(Picture(threaded), Picture(plain)) << "frame " << f;
    ASSERT_EQ(std::vector<std::uint8_t>(threaded->picture.changedBlocks, threaded->picture.changedBlocks + threaded->picture.changedBlocksCount),
              std::vector<std::uint8_t>(plain->picture.changedBlocks, plain->picture.changedBlocks + plain->picture.changedBlocksCount));
  }
  CloseMovie(threaded);
  CloseMovie(plain);
}

TEST(DecodeThreads, SmallPicturesHaveNone) {
  const std::vector<std::uint8_t> bytes = MakeMovie(640, 480, 2);
  Movie* m = OpenMovie(bytes.data(), FromMemory);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->picture.decodeWorkers, nullptr);
  CloseMovie(m);
}

}  // namespace
}  // namespace zarn
