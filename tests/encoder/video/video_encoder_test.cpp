// The encoder's settings and frame control: refusals, forced and scene-cut key frames,
// the same output whatever the number of threads, and a bit rate that is kept.
#include <gtest/gtest.h>

#include <vector>

#include "encoder/video/block_choice.h"
#include "tests/encoder/video/encoder_test_util.h"

namespace zarn::test {
namespace {

TEST(VideoEncoderSettings, RefusesWhatCannotBeCoded) {
  encoder::VideoEncoderSettings s = encoder::VideoEncoderPreset(encoder::VideoPreset::Default, 0, 16);
  EXPECT_FALSE(encoder::VideoEncoder(s).Ready());
  s = encoder::VideoEncoderPreset(encoder::VideoPreset::Default, 16, 16);
  s.revision = 'j';
  EXPECT_FALSE(encoder::VideoEncoder(s).Ready());
  s.revision = 'i';
  s.rateDenominator = 0;
  EXPECT_FALSE(encoder::VideoEncoder(s).Ready());
  s.rateDenominator = 1;
  s.allowedBlockTypes = (1u << 0) | (1u << 2);  // nothing draws a key frame
  encoder::VideoEncoder copiesOnly(s);
  EXPECT_FALSE(copiesOnly.Ready());
  EXPECT_STRNE(copiesOnly.Error(), "");
}

TEST(VideoEncoder, PictureWithoutAPlaneIsRefused) {
  encoder::VideoEncoderSettings s = encoder::VideoEncoderPreset(encoder::VideoPreset::Fast, 16, 16);
  s.alpha = true;
  encoder::VideoEncoder encoder(s);
  TestPicture picture(16, 16, Content::Flat, 0);
  encoder::VideoPicture view = picture.View();
  view.alpha = nullptr;
  encoder::EncodedVideoFrame out;
  EXPECT_FALSE(encoder.EncodeVideoFrame(view, out));
  view = picture.View();
  view.cb = nullptr;
  EXPECT_FALSE(encoder.EncodeVideoFrame(view, out));
  EXPECT_TRUE(encoder.EncodeVideoFrame(picture.View(), out));
}

TEST(VideoEncoder, KeyFramesUseNoTypeThatReadsThePreviousPicture) {
  encoder::VideoEncoderSettings s = encoder::VideoEncoderPreset(encoder::VideoPreset::Default, 48, 32);
  s.keyInterval = 3;
  encoder::VideoEncoder encoder(s);
  std::vector<bool> keys;
  for (int f = 0; f < 7; ++f) {
    const TestPicture picture(48, 32, Content::Smooth, f);
    encoder::EncodedVideoFrame out;
    ASSERT_TRUE(encoder.EncodeVideoFrame(picture.View(), out, f == 5));
    keys.push_back(out.keyFrame);
    if (out.keyFrame) {
      for (std::uint8_t t : {0, 2, 4, 7}) EXPECT_EQ(out.stats.blockTypes[t], 0u) << "frame " << f;
    }
  }
  EXPECT_EQ(keys, (std::vector<bool>{true, false, false, true, false, true, false}));
}

TEST(VideoEncoder, SceneCutBecomesAKeyFrame) {
  encoder::VideoEncoderSettings s = encoder::VideoEncoderPreset(encoder::VideoPreset::Default, 64, 48);
  encoder::VideoEncoder encoder(s);
  encoder::EncodedVideoFrame out;
  const TestPicture smooth(64, 48, Content::Smooth, 0), cartoon(64, 48, Content::Cartoon, 0, 9);
  ASSERT_TRUE(encoder.EncodeVideoFrame(smooth.View(), out));
  ASSERT_TRUE(encoder.EncodeVideoFrame(smooth.View(), out));
  EXPECT_FALSE(out.keyFrame);
  ASSERT_TRUE(encoder.EncodeVideoFrame(cartoon.View(), out));
  EXPECT_TRUE(out.keyFrame);
  EXPECT_TRUE(out.stats.sceneCut);
}

TEST(VideoEncoder, OutputDoesNotDependOnTheThreads) {
  std::vector<std::vector<std::uint8_t>> outputs[2];
  for (int k = 0; k < 2; ++k) {
    encoder::VideoEncoderSettings s = encoder::VideoEncoderPreset(encoder::VideoPreset::Default, 64, 48);
    s.threads = k == 0 ? 1 : 4;
    s.bitRateKbps = 200;
    encoder::VideoEncoder encoder(s);
    for (int f = 0; f < 4; ++f) {
      const TestPicture picture(64, 48, Content::Cartoon, f);
      encoder::EncodedVideoFrame out;
      ASSERT_TRUE(encoder.EncodeVideoFrame(picture.View(), out));
      outputs[k].emplace_back(out.data, out.data + out.size);
    }
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(VideoEncoder, BitRateIsKeptOverASecond) {
  for (std::uint32_t kbps : {60u, 250u}) {
    encoder::VideoEncoderSettings s = encoder::VideoEncoderPreset(encoder::VideoPreset::Fast, 64, 48);
    s.bitRateKbps = kbps;
    encoder::VideoEncoder encoder(s);
    std::uint64_t bytes = 0;
    for (int f = 0; f < 60; ++f) {
      const TestPicture picture(64, 48, Content::Noise, f);
      encoder::EncodedVideoFrame out;
      ASSERT_TRUE(encoder.EncodeVideoFrame(picture.View(), out));
      if (f >= 30) bytes += out.size;  // the second second
    }
    const double rate = bytes * 8 / 1000.0;
    EXPECT_GT(rate, 0.7 * kbps) << kbps;
    EXPECT_LT(rate, 1.3 * kbps) << kbps;
  }
}

}  // namespace
}  // namespace zarn::test
