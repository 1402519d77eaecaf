// The encoder's settings and frame control: refusals, the order of frames through the
// lookahead, forced key frames and key frames at cuts only (not in fades or flashes),
// the same output whatever the number of threads, and a bit rate that is kept.
#include <gtest/gtest.h>

#include <vector>

#include "encoder/video/block_choice.h"
#include "tests/encoder/video/encoder_test_util.h"

namespace zarn::test {
namespace {

using namespace encoder;
TEST(VideoEncoderSettings, RefusesWhatCannotBeCoded) {
  VideoEncoderSettings s = VideoEncoderPreset(VideoPreset::Default, 0, 16);
  EXPECT_FALSE(VideoEncoder(s).Ready());
  s = VideoEncoderPreset(VideoPreset::Default, 16, 16);
  s.revision = 'j';
  EXPECT_FALSE(VideoEncoder(s).Ready());
  s.revision = 'i';
  s.rateDenominator = 0;
  EXPECT_FALSE(VideoEncoder(s).Ready());
  s.rateDenominator = 1;
  s.lookahead = 61;
  EXPECT_FALSE(VideoEncoder(s).Ready());
  s.lookahead = 4;
  s.pass = 2;  // a second pass without a rate or without notes
  EXPECT_FALSE(VideoEncoder(s).Ready());
  s.bitRateKbps = 100;
  EXPECT_FALSE(VideoEncoder(s).Ready());
  s.pass = 0;
  s.allowedBlockTypes = (1u << 0) | (1u << 2);  // nothing draws a key frame
  VideoEncoder copiesOnly(s);
  EXPECT_FALSE(copiesOnly.Ready());
  EXPECT_STRNE(copiesOnly.Error(), "");
}

TEST(VideoEncoder, PicturesAreRefusedWithoutAPlaneOrWhileFramesWait) {
  VideoEncoderSettings s = VideoEncoderPreset(VideoPreset::Fast, 16, 16);
  s.alpha = true;
  s.lookahead = 1;
  VideoEncoder encoder(s);
  TestPicture picture(16, 16, Content::Flat, 0);
  VideoPicture view = picture.View();
  view.alpha = nullptr;
  EXPECT_FALSE(encoder.SendPicture(view));
  view = picture.View();
  view.cb = nullptr;
  EXPECT_FALSE(encoder.SendPicture(view));
  EncodedVideoFrame out;
  EXPECT_TRUE(encoder.SendPicture(picture.View()));
  EXPECT_FALSE(encoder.ReceiveFrame(out));  // the lookahead waits for one more
  EXPECT_TRUE(encoder.SendPicture(picture.View()));
  EXPECT_FALSE(encoder.SendPicture(picture.View()));  // a frame is ready and not received
  EXPECT_TRUE(encoder.ReceiveFrame(out));
  EXPECT_EQ(out.number, 0u);
  EXPECT_FALSE(encoder.ReceiveFrame(out));
  encoder.EndPictures();
  EXPECT_FALSE(encoder.SendPicture(picture.View()));
  EXPECT_TRUE(encoder.ReceiveFrame(out));
  EXPECT_EQ(out.number, 1u);
  EXPECT_FALSE(encoder.ReceiveFrame(out));
}

TEST(VideoEncoder, KeyFramesUseNoTypeThatReadsThePreviousPicture) {
  VideoEncoderSettings s = VideoEncoderPreset(VideoPreset::Default, 48, 32);
  s.keyInterval = 3;
  VideoEncoder encoder(s);
  std::vector<bool> keys;
  EncodeAll(
      encoder, 7, [](int f) { return TestPicture(48, 32, Content::Smooth, f); },
      [&](const EncodedVideoFrame& out) {
        keys.push_back(out.keyFrame);
        if (out.keyFrame) {
          for (std::uint8_t t : {0, 2, 4, 7}) EXPECT_EQ(out.stats.blockTypes[t], 0u) << "frame " << out.number;
        }
      },
      [](int f) { return f == 5; });
  EXPECT_EQ(keys, (std::vector<bool>{true, false, false, true, false, true, false}));
}

// A picture of one of two scenes, or a cross-fade between them (mix 0..1), each scene
// moving on a little from picture to picture.
TestPicture Scene(int frame, double mix) {
  const TestPicture a(64, 48, Content::Smooth, frame), b(64, 48, Content::Cartoon, frame, 9);
  TestPicture out = a;
  auto blend = [&](std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& x, const std::vector<std::uint8_t>& y) {
    for (std::size_t k = 0; k < to.size(); ++k) to[k] = static_cast<std::uint8_t>(x[k] * (1 - mix) + y[k] * mix + 0.5);
  };
  blend(out.y, a.y, b.y);
  blend(out.cb, a.cb, b.cb);
  blend(out.cr, a.cr, b.cr);
  return out;
}

std::vector<bool> KeysOf(const std::vector<double>& mixes) {
  VideoEncoderSettings s = VideoEncoderPreset(VideoPreset::Fast, 64, 48);
  s.lookahead = 4;
  VideoEncoder encoder(s);
  std::vector<bool> keys;
  EncodeAll(
      encoder, static_cast<int>(mixes.size()), [&](int f) { return Scene(f, mixes[f]); },
      [&](const EncodedVideoFrame& out) {
        keys.push_back(out.keyFrame);
        EXPECT_EQ(out.stats.sceneCut, out.keyFrame && out.number != 0) << "frame " << out.number;
      });
  return keys;
}

TEST(VideoEncoder, KeyFramesComeAtCutsButNotInFadesOrFlashes) {
  const std::vector<bool> none(8, false);
  std::vector<bool> first = none;
  first[0] = true;
  // A cut at frame 4.
  std::vector<bool> cut = first;
  cut[4] = true;
  EXPECT_EQ(KeysOf({0, 0, 0, 0, 1, 1, 1, 1}), cut);
  // A cross-fade from frame 2 to frame 6.
  EXPECT_EQ(KeysOf({0, 0, 0.2, 0.4, 0.6, 0.8, 1, 1}), first);
  // A flash: one picture of the other scene.
  EXPECT_EQ(KeysOf({0, 0, 0, 1, 0, 0, 0, 0}), first);
}

// Tall enough that every plane is written in parts of rows (colour contexts and type
// runs carried over their joins), with part counts that do not divide the rows.
TEST(VideoEncoder, OutputDoesNotDependOnTheThreads) {
  for (const Content content : {Content::Cartoon, Content::Noise}) {
    std::vector<std::vector<std::uint8_t>> outputs[3];
    const std::uint32_t threads[3] = {1, 4, 7};
    for (int k = 0; k < 3; ++k) {
      VideoEncoderSettings s = VideoEncoderPreset(VideoPreset::Default, 80, 136);
      s.threads = threads[k];
      s.bitRateKbps = 400;
      VideoEncoder encoder(s);
      EncodeAll(
          encoder, 6, [&](int f) { return TestPicture(80, 136, content, f); },
          [&](const EncodedVideoFrame& out) { outputs[k].emplace_back(out.data, out.data + out.size); });
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
  }
}

TEST(VideoEncoder, BitRateIsKeptOverASecond) {
  for (std::uint32_t kbps : {60u, 250u}) {
    VideoEncoderSettings s = VideoEncoderPreset(VideoPreset::Fast, 64, 48);
    s.bitRateKbps = kbps;
    VideoEncoder encoder(s);
    std::uint64_t bytes = 0;
    EncodeAll(
        encoder, 60, [](int f) { return TestPicture(64, 48, Content::Noise, f); },
        [&](const EncodedVideoFrame& out) {
          if (out.number >= 30) bytes += out.size;  // the second second
        });
    const double rate = static_cast<double>(bytes) * 8 / 1000.0;
    EXPECT_GT(rate, 0.7 * kbps) << kbps;
    EXPECT_LT(rate, 1.3 * kbps) << kbps;
  }
}

}  // namespace
}  // namespace zarn::test
