// The planes of a frame decoded side by side on decode threads give the same pictures,
// alpha planes, ChangedMap and end of data as decoding them one after the other: for
// every mix of block types, both kinds of revision, alpha and gray, and damaged frames.
// (Also run under the thread sanitizer.)
#include "video/decode_workers.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/video_frame_maker.h"
#include "tests/video/video_test_util.h"
#include "video/decode_frame.h"

namespace zarn {
namespace {

using namespace zarn::test;

// A movie's decoding state: two picture buffers used in turn, two alpha planes, the
// ChangedMap, the stream buffers.
class Decoding {
 public:
  Decoding(std::uint32_t width, std::uint32_t height)
      : g_(PlaneGeometryFor(width, height)),
        planes_{Buffer(PlaneSetBytes(g_.lumaPitch, g_.lumaRows)), Buffer(PlaneSetBytes(g_.lumaPitch, g_.lumaRows))},
        alpha_{Buffer(g_.lumaPitch * g_.lumaRows), Buffer(g_.lumaPitch * g_.lumaRows)},
        map_((g_.lumaPitch / 16) * (g_.lumaRows / 16)),
        buffers_(g_.lumaPitch) {}

  // Decodes the next frame; returns the offset of the end the decoder reported.
  std::ptrdiff_t Next(const std::vector<std::uint8_t>& data, std::uint32_t bytes, OpenFlags working,
                      OpenFlags header, DecodeWorkers* workers) {
    const int current = static_cast<int>(frames_ & 1), reference = current ^ 1;
    std::fill(map_.begin(), map_.end(), 0);
    const VideoPictures pictures{PlaneSetAt(planes_[current].data(), g_.lumaPitch, g_.lumaRows),
                                 PlaneSetAt(planes_[reference].data(), g_.lumaPitch, g_.lumaRows),
                                 alpha_[current].data(),
                                 alpha_[reference].data(),
                                 map_.data(),
                                 g_.width,
                                 g_.height,
                                 g_.lumaPitch,
                                 g_.lumaRows};
    const std::uint8_t* end =
        DecodeVideoFrame(pictures, CodedVideoFrame{data.data(), bytes, false, working, header}, buffers_.get(),
                         nullptr, workers);
    ++frames_;
    return end - data.data();
  }

  bool operator==(const Decoding& other) const {
    return planes_[0] == other.planes_[0] && planes_[1] == other.planes_[1] && alpha_[0] == other.alpha_[0] &&
           alpha_[1] == other.alpha_[1] && map_ == other.map_;
  }
  const PlaneGeometry& geometry() const { return g_; }

 private:
  // Contents that differ from buffer to buffer, so that a block drawn from the wrong
  // plane shows.
  std::vector<std::uint8_t> Buffer(std::size_t bytes) {
    std::vector<std::uint8_t> b(bytes);
    for (std::uint8_t& v : b) v = static_cast<std::uint8_t>(random_());
    return b;
  }

  std::mt19937 random_{17};
  PlaneGeometry g_;
  std::vector<std::uint8_t> planes_[2];
  std::vector<std::uint8_t> alpha_[2];
  std::vector<std::uint8_t> map_;
  StreamBuffers buffers_;
  std::uint64_t frames_ = 0;
};

struct Movie {
  const char* name;
  BlockMix mix;
  bool early, alpha, gray;
};

std::vector<Movie> Movies() {
  return {{"copies and motion", CopyAndMotionMix(), false, false, false},
          {"typical", TypicalMix(), false, false, false},
          {"intra", IntraTransformMix(), false, false, false},
          {"early revision", TypicalMix(), true, false, false},
          {"alpha", TypicalMix(), false, true, false},
          {"early revision with alpha", TypicalMix(), true, true, false},
          {"gray", TypicalMix(), false, false, true},
          {"early gray with alpha", CopyAndMotionMix(), true, true, true}};
}

OpenFlags WorkingFlags(const Movie& m) {
  return (m.early ? EarlyRevision : 0) | (m.alpha ? HasAlpha : 0) | (m.gray ? Grayscale : 0);
}

TEST(DecodeWorkers, PlanesSideBySideGiveThePlaneByPlanePictures) {
  for (const Movie& movie : Movies()) {
    for (std::uint32_t threads : {2u, 3u, 4u}) {
      // A picture whose width and height are not whole cells.
      constexpr std::uint32_t kWidth = 200, kHeight = 118;
      Decoding serial(kWidth, kHeight), parallel(kWidth, kHeight);
      const PlaneGeometry& g = serial.geometry();
      DecodeWorkers* workers = CreateDecodeWorkers(threads, g.lumaPitch, g.lumaRows, movie.alpha);
      ASSERT_NE(workers, nullptr);
      EXPECT_EQ(DecodeWorkerThreads(workers), threads);
      std::mt19937 random(threads);
      for (int frame = 0; frame < 4; ++frame) {
        const std::vector<std::uint8_t> data =
            MakeVideoFrame(kWidth, kHeight, movie.mix, movie.early, movie.alpha, movie.gray, random);
        const auto bytes = static_cast<std::uint32_t>(data.size());
        const OpenFlags header = movie.alpha ? HasAlpha : 0;
        const std::ptrdiff_t a = serial.Next(data, bytes, WorkingFlags(movie), header, nullptr);
        const std::ptrdiff_t b = parallel.Next(data, bytes, WorkingFlags(movie), header, workers);
        ASSERT_EQ(a, b) << movie.name << ", " << threads << " threads, frame " << frame;
        ASSERT_TRUE(serial == parallel) << movie.name << ", " << threads << " threads, frame " << frame;
      }
      DestroyDecodeWorkers(workers);
    }
  }
}

TEST(DecodeWorkers, DamagedFramesGiveThePlaneByPlanePictures) {
  constexpr std::uint32_t kWidth = 96, kHeight = 64;
  for (const Movie& movie : Movies()) {
    Decoding serial(kWidth, kHeight), parallel(kWidth, kHeight);
    const PlaneGeometry& g = serial.geometry();
    DecodeWorkers* workers = CreateDecodeWorkers(3, g.lumaPitch, g.lumaRows, movie.alpha);
    ASSERT_NE(workers, nullptr);
    std::mt19937 random(5);
    for (int frame = 0; frame < 24; ++frame) {
      std::vector<std::uint8_t> data =
          MakeVideoFrame(kWidth, kHeight, movie.mix, movie.early, movie.alpha, movie.gray, random);
      // Cut short, flipped bits, or both; now and then the section words themselves.
      std::uint32_t bytes = static_cast<std::uint32_t>(data.size());
      if (frame % 3 != 1) bytes = static_cast<std::uint32_t>(random() % (bytes + 1));
      for (int flips = frame % 3 == 0 ? 0 : 1 + frame % 5; flips > 0 && !data.empty(); --flips) {
        data[random() % data.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      }
      if (frame % 7 == 3 && data.size() >= 4) data[random() % 4] ^= 0x40;
      const OpenFlags header = movie.alpha ? HasAlpha : 0;
      const std::ptrdiff_t a = serial.Next(data, bytes, WorkingFlags(movie), header, nullptr);
      const std::ptrdiff_t b = parallel.Next(data, bytes, WorkingFlags(movie), header, workers);
      ASSERT_EQ(a, b) << movie.name << ", frame " << frame;
      ASSERT_TRUE(serial == parallel) << movie.name << ", frame " << frame;
    }
    DestroyDecodeWorkers(workers);
  }
}

TEST(DecodeWorkers, SetsThatCannotBeMadeAreRefused) {
  EXPECT_EQ(CreateDecodeWorkers(1, 640, 480, false), nullptr);   // the caller alone
  EXPECT_EQ(CreateDecodeWorkers(64, 640, 480, false), nullptr);  // more than a set takes
  EXPECT_EQ(CreateDecodeWorkers(4, 0, 480, false), nullptr);
  DestroyDecodeWorkers(nullptr);
  EXPECT_EQ(DecodeWorkerThreads(nullptr), 1u);
}

}  // namespace
}  // namespace zarn
