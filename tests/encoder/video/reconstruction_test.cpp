// The encoder's first promise: what it reconstructs is what the decoder draws from its
// output, sample for sample, and its output never needs a decoder guard.
#include <gtest/gtest.h>

#include <memory>

#include "tests/encoder/video/encoder_test_util.h"
#include "tests/encoder/video/stream_checker.h"

namespace zarn::test {
namespace {

using namespace encoder;
struct Case {
  std::uint32_t width, height;
  char revision;
  bool grayscale, alpha;
  Content content;
  VideoPreset preset;
  std::uint32_t types = 0x3FF;
  std::uint32_t subTypes = (1u << 3) | (1u << 5) | (1u << 6) | (1u << 8) | (1u << 9);
  bool sceneCuts = true;
};

std::string Name(const Case& c) {
  static const char* kContent[] = {"Noise", "Flat", "Edges", "Smooth", "Cartoon"};
  static const char* kPreset[] = {"Fast", "Default", "Best"};
  return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" + c.revision + (c.grayscale ? "_gray" : "") +
         (c.alpha ? "_alpha" : "") + "_" + kContent[static_cast<int>(c.content)] + "_" +
         kPreset[static_cast<int>(c.preset)];
}

// Encodes frames of moving content and follows them with the decoder. Returns the
// summed block-type counts.
VideoFrameStats EncodeAndFollow(const Case& c, int frames, std::uint32_t bitRateKbps = 0, std::uint32_t quality = 60) {
  VideoEncoderSettings s = VideoEncoderPreset(c.preset, c.width, c.height);
  s.revision = c.revision;
  s.grayscale = c.grayscale;
  s.alpha = c.alpha;
  s.allowedBlockTypes = c.types;
  s.allowedDoubledSubTypes = c.subTypes;
  s.threads = 3;
  s.bitRateKbps = bitRateKbps;
  s.quality = quality;
  s.sceneCuts = c.sceneCuts;
  VideoEncoder encoder(s);
  EXPECT_TRUE(encoder.Ready()) << encoder.Error();
  FollowingDecoder decoder(c.width, c.height, encoder.DecoderFlags(), encoder.HeaderFlags());
  VideoFrameStats total;
  EncodeAll(
      encoder, frames, [&](int f) { return TestPicture(c.width, c.height, c.content, f); },
      [&](const EncodedVideoFrame& out) {
        EXPECT_EQ(CheckVideoFrame(out.data, out.size, c.width, c.height, encoder.DecoderFlags(),
                                  encoder.HeaderFlags()),
                  "")
            << "frame " << out.number;
        EXPECT_EQ(decoder.DecodeAndCompare(out), "") << "frame " << out.number;
        for (int t = 0; t < 10; ++t) total.blockTypes[t] += out.stats.blockTypes[t];
        for (int t = 0; t < 16; ++t) total.doubledSubTypes[t] += out.stats.doubledSubTypes[t];
      });
  return total;
}

class Reconstruction : public ::testing::TestWithParam<Case> {};

TEST_P(Reconstruction, DecoderDrawsTheEncodersPicture) {
  const Case& c = GetParam();
  EncodeAndFollow(c, 4);
}

constexpr VideoPreset D = VideoPreset::Default;

INSTANTIATE_TEST_SUITE_P(
    SizesAndRevisions, Reconstruction,
    ::testing::Values(Case{1, 1, 'i', false, false, Content::Noise, D}, Case{8, 8, 'i', false, false, Content::Edges, D},
                      Case{17, 9, 'i', false, false, Content::Noise, D}, Case{16, 16, 'h', false, false, Content::Smooth, D},
                      Case{33, 20, 'g', false, false, Content::Cartoon, D},
                      Case{40, 24, 'f', false, false, Content::Edges, VideoPreset::Fast},
                      Case{64, 48, 'i', false, false, Content::Smooth, VideoPreset::Best},
                      Case{64, 48, 'h', false, false, Content::Cartoon, D}, Case{48, 32, 'i', false, false, Content::Flat, D},
                      Case{48, 40, 'i', true, false, Content::Smooth, D}, Case{48, 40, 'h', true, true, Content::Edges, D},
                      Case{40, 32, 'i', false, true, Content::Cartoon, D}, Case{24, 17, 'f', false, true, Content::Noise, D}),
    [](const ::testing::TestParamInfo<Case>& param) { return Name(param.param); });

// The dearest blocks: noise at the highest quality, coded by transforms alone or by
// every type, and at the lowest; the output stays within its buffers and decodes.
TEST(Reconstruction, ExtremeQualitiesOnNoise) {
  for (std::uint32_t quality : {0u, 100u}) {
    for (std::uint32_t types : {0x3FFu, (1u << 5) | (1u << 7)}) {
      Case c{64, 48, 'i', false, true, Content::Noise, VideoPreset::Default};
      c.types = types;
      EncodeAndFollow(c, 3, 0, quality);
    }
  }
}

// A row of blocks may give a value stream no more than one chunk holds (the chunk
// length field has 15 bits): a wide row of raw pixels or run fills passes that from
// some 4000 pixels on, and is coded within it. Widths from 1 to the largest, noise and
// flat, with every type and with the types that fill the streams alone (Doubled raw
// pixels alone leave the encoder single blocks only).
TEST(Reconstruction, EveryWidthKeepsItsRowsWithinOneChunk) {
  struct Types {
    std::uint32_t types, subTypes;
  };
  const Types all{0x3FFu, (1u << 3) | (1u << 5) | (1u << 6) | (1u << 8) | (1u << 9)};
  const Types fillers[] = {{1u << 9, 0}, {1u << 3, 0}, {(1u << 1) | (1u << 6), 1u << 9}};
  for (std::uint32_t width : {1u, 2u, 7u, 9u, 4088u, 4096u, 5377u, 9216u, 16384u}) {
    for (Content content : {Content::Noise, Content::Flat}) {
      // One row pair, and (for a wide one) a single row of blocks.
      for (std::uint32_t height : {16u, width == 4096 ? 8u : 0u}) {
        if (height == 0) continue;
        Case c{width, height, 'i', false, false, content, D, all.types, all.subTypes};
        SCOPED_TRACE(Name(c));
        EncodeAndFollow(c, 2, 0, 100);
      }
    }
  }
  for (const Types& t : fillers) {
    for (std::uint32_t width : {4096u, 16384u}) {
      Case c{width, 16, 'h', false, false, Content::Noise, D, t.types, t.subTypes};
      c.sceneCuts = false;
      SCOPED_TRACE(Name(c) + " types " + std::to_string(t.types));
      EncodeAndFollow(c, 2, 0, 100);
    }
  }
}

// Each block type, and each drawing sub-type of Doubled blocks, chosen when it is the
// only one allowed (with a solid fill for key frames where the type needs the
// reference), and decoded as the encoder drew it.
struct TypeCase {
  std::uint8_t type;
  std::uint8_t subType;  // for Doubled
  Content content;
};

class EveryType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(EveryType, IsChosenAndDecodedAsDrawn) {
  const TypeCase& t = GetParam();
  Case c{40, 32, 'i', false, false, t.content, VideoPreset::Default};
  const bool needsReference = t.type == 0 || t.type == 2 || t.type == 4 || t.type == 7;
  c.types = (1u << t.type) | (needsReference ? 1u << 6 : 0u);
  if (t.type == 1) c.subTypes = 1u << t.subType;
  c.sceneCuts = false;  // with so few types, frames could well be cut after cut
  for (char revision : {'i', 'h'}) {
    c.revision = revision;
    const VideoFrameStats total = EncodeAndFollow(c, 3);
    EXPECT_GT(total.blockTypes[t.type], 0u) << "revision " << revision;
    if (t.type == 1) {
      EXPECT_GT(total.doubledSubTypes[t.subType], 0u) << "revision " << revision;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Types, EveryType,
    ::testing::Values(TypeCase{0, 0, Content::Flat}, TypeCase{2, 0, Content::Smooth}, TypeCase{3, 0, Content::Cartoon},
                      TypeCase{4, 0, Content::Cartoon}, TypeCase{5, 0, Content::Smooth}, TypeCase{6, 0, Content::Flat},
                      TypeCase{7, 0, Content::Noise}, TypeCase{8, 0, Content::Edges}, TypeCase{9, 0, Content::Noise},
                      TypeCase{1, 3, Content::Cartoon}, TypeCase{1, 5, Content::Smooth}, TypeCase{1, 6, Content::Flat},
                      TypeCase{1, 8, Content::Edges}, TypeCase{1, 9, Content::Noise}),
    [](const ::testing::TestParamInfo<TypeCase>& param) {
      return "Type" + std::to_string(param.param.type) +
             (param.param.type == 1 ? "Sub" + std::to_string(param.param.subType) : std::string{});
    });

}  // namespace
}  // namespace zarn::test
