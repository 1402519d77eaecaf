// Random well-formed frames of every block type, and the same frames damaged in many
// ways: decoding must stay inside every buffer (checked by the sanitizers and by
// exactly sized buffers) and always end.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/video_frame_maker.h"
#include "tests/video/video_test_util.h"
#include "video/decode_frame.h"

namespace zarn {
namespace {

using namespace zarn::test;

struct Picture {
  explicit Picture(std::uint32_t width, std::uint32_t height)
      : g(PlaneGeometryFor(width, height)),
        current(PlaneSetBytes(g.lumaPitch, g.lumaRows)),
        reference(current.size(), 0x40),
        currentAlpha(g.lumaPitch * g.lumaRows),
        referenceAlpha(currentAlpha.size(), 0x40),
        map((g.lumaPitch / 16) * (g.lumaRows / 16)) {}

  const std::uint8_t* Decode(const std::vector<std::uint8_t>& data, const ValueStreamBuffers& buffers,
                             OpenFlags working, OpenFlags header) {
    // An exactly sized copy: any read past the data is an out-of-bounds access.
    packet.assign(data.begin(), data.end());
    const PlaneSet cur = PlaneSetAt(current.data(), g.lumaPitch, g.lumaRows);
    const PlaneSet ref = PlaneSetAt(reference.data(), g.lumaPitch, g.lumaRows);
    return DecodeVideoFrame(VideoPictures{cur, ref, currentAlpha.data(), referenceAlpha.data(), map.data(), g.width,
                                          g.height, g.lumaPitch, g.lumaRows},
                            CodedVideoFrame{packet.empty() ? nullptr : packet.data(),
                                            static_cast<std::uint32_t>(packet.size()), false, working, header},
                            buffers);
  }

  PlaneGeometry g;
  std::vector<std::uint8_t> current, reference, currentAlpha, referenceAlpha, map, packet;
};

OpenFlags WorkingFlags(bool early, bool alpha, bool gray) {
  return (early ? EarlyRevision : 0) | (alpha ? HasAlpha : 0) | (gray ? Grayscale : 0);
}

TEST(WellFormedFrames, EveryPlaneEndsExactlyWhereTheNextBegins) {
  std::mt19937 random(2024);
  const BlockMix mixes[] = {CopyAndMotionMix(), TypicalMix(), IntraTransformMix()};
  for (int trial = 0; trial < 60; ++trial) {
    const std::uint32_t width = static_cast<std::uint32_t>(8 + random() % 120);
    const std::uint32_t height = static_cast<std::uint32_t>(8 + random() % 100);
    const bool early = trial % 2 == 1, alpha = trial % 3 == 0, gray = trial % 5 == 0;
    const auto data = MakeVideoFrame(width, height, mixes[trial % 3], early, alpha, gray, random);
    Picture picture(width, height);
    StreamBuffers buffers(picture.g.lumaPitch);
    const std::uint8_t* end = picture.Decode(data, buffers.get(), WorkingFlags(early, alpha, gray), alpha ? HasAlpha : 0);
    // A disagreement anywhere between the streams and the decoder would leave the
    // reader elsewhere at the end of the last plane.
    EXPECT_EQ(end, picture.packet.data() + picture.packet.size()) << trial;
    for (std::uint8_t m : picture.map) ASSERT_LE(m, 1);
  }
}

// Damage of one kind to a copy of the data.
std::vector<std::uint8_t> Damage(std::vector<std::uint8_t> data, std::mt19937& random) {
  if (data.empty()) return data;
  switch (random() % 6) {
    case 0:  // a few flipped bits
      for (int k = 1 + static_cast<int>(random() % 8); k > 0; --k) data[random() % data.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      break;
    case 1:  // cut short, anywhere (also inside a word)
      data.resize(random() % data.size());
      break;
    case 2:  // a random word
      data[random() % data.size()] = static_cast<std::uint8_t>(random());
      if (data.size() >= 4) {
        const std::size_t at = (random() % (data.size() - 3)) & ~std::size_t{3};
        for (int k = 0; k < 4; ++k) data[at + k] = static_cast<std::uint8_t>(random());
      }
      break;
    case 3:  // a burst of noise
      for (std::size_t at = random() % data.size(), n = random() % 64; n > 0 && at < data.size(); --n, ++at) {
        data[at] = static_cast<std::uint8_t>(random());
      }
      break;
    case 4:  // all ones from some point on
      for (std::size_t at = random() % data.size(); at < data.size(); ++at) data[at] = 0xFF;
      break;
    default:  // noise only
      for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(random());
      break;
  }
  return data;
}

TEST(DamagedFrames, DecodingStaysInsideItsBuffersAndEnds) {
  std::mt19937 random(777);
  const BlockMix mixes[] = {CopyAndMotionMix(), TypicalMix(), IntraTransformMix()};
#ifdef ZARN_SANITIZED
  const int trials = 1500;
#else
  const int trials = 4000;
#endif
  for (int trial = 0; trial < trials; ++trial) {
    const std::uint32_t width = static_cast<std::uint32_t>(1 + random() % 100);
    const std::uint32_t height = static_cast<std::uint32_t>(1 + random() % 80);
    const bool early = random() & 1, alpha = random() % 3 == 0, gray = random() % 4 == 0;
    const auto good = MakeVideoFrame(width, height, mixes[random() % 3], early, alpha, gray, random);
    Picture picture(width, height);
    // Sometimes small buffers, so that chunks overflow them.
    ValueStreamSizes sizes = ValueStreamCapacities(picture.g.lumaPitch);
    if (random() % 4 == 0) {
      for (std::uint32_t& s : sizes.bytes) s = static_cast<std::uint32_t>(random() % (s + 1)) & ~3u;
    }
    StreamBuffers buffers(sizes);
    // Flags that do not match the data are damage too.
    OpenFlags working = WorkingFlags(early, alpha, gray), header = alpha ? HasAlpha : 0;
    if (random() % 8 == 0) working ^= EarlyRevision;
    if (random() % 8 == 0) header ^= HasAlpha;
    const auto data = Damage(good, random);
    const std::uint8_t* end = picture.Decode(data, buffers.get(), working, header);
    const std::uint8_t* base = picture.packet.empty() ? nullptr : picture.packet.data();
    ASSERT_TRUE(end >= base && end <= base + picture.packet.size()) << trial;
    for (std::uint8_t m : picture.map) ASSERT_LE(m, 1) << trial;
  }
}

TEST(DamagedFrames, LargePictureOfNoise) {
  std::mt19937 random(31);
  Picture picture(640, 480);
  StreamBuffers buffers(picture.g.lumaPitch);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<std::uint8_t> noise(random() % 200000);
    for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
    picture.Decode(noise, buffers.get(), trial % 2 ? EarlyRevision : 0, trial % 3 ? 0 : HasAlpha);
  }
}

}  // namespace
}  // namespace zarn
