/*
 * Makes repeatable moving pictures, drives them through a video encoder, and decodes the coded
 * frames to compare them with the encoder's own reconstruction. EncodeAll pulls pictures from one
 * callback and hands finished frames to another, which can pass them on to a FollowingDecoder.
 * That decoder keeps two picture sets and swaps them after each frame, so it must see the frames
 * once each and in order. EncodeAll reports trouble as test failures, while DecodeAndCompare
 * returns text that is empty when everything matches.
 */
#include "tests/encoder/video/encoder_test_util.h"

#include <cmath>
#include <cstring>

namespace zarn::test {

using encoder::EncodedVideoFrame;
using encoder::VideoEncoder;
using encoder::VideoPicture;
namespace {

// Apart from Noise, the value depends only on position and plane, so shifted coordinates give a
// shifted picture. Noise takes one draw per call, which makes the order of calls part of the
// picture.
std::uint8_t Sample(Content content, int x, int y, int plane, std::mt19937& random) {
  switch (content) {
    case Content::Noise: return static_cast<std::uint8_t>(random());
    case Content::Flat: return static_cast<std::uint8_t>(plane == 0 ? 90 : 200);
    case Content::Edges: return static_cast<std::uint8_t>(((x / 5 + y / 7) & 1) ? 250 - plane * 40 : 3 + plane * 20);
    case Content::Smooth: return static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.11 + plane) * std::cos(y * 0.07));
    case Content::Cartoon: {
      const int r = ((x - 20) * (x - 20) + (y - 15) * (y - 15)) < 150 ? 1 : 0;
      // Stripes cycle through three levels, with the disc drawn over them. At (50, 0) the band is
      // 50 / 23 % 3 = 2, giving 160 in luma and 170 and 180 in the chroma planes.
      const int band = (x + 2 * y) / 23 % 3;
      return static_cast<std::uint8_t>(r ? 255 : (band == 0 ? 0 : 40 + 60 * band + plane * 10));
    }
  }
  return 0;
}

}  // namespace

// Chroma sizes round up, so a picture 5 wide has 3 chroma columns.
TestPicture::TestPicture(std::uint32_t w, std::uint32_t h, Content content, int frame, std::uint32_t seed)
    : width(w), height(h), chromaWidth((w + 1) / 2), chromaHeight((h + 1) / 2) {
  // The same seed and frame give the same picture again. Seeds stay apart only for frame numbers
  // below 1000.
  std::mt19937 random(seed * 1000 + static_cast<std::uint32_t>(frame));
  // Adding the offset to the coordinates moves the pattern 3 samples left and 2 up with each
  // frame, giving motion between frames.
  const int ox = frame * 3, oy = frame * 2;
  y.resize(std::size_t{w} * h);
  alpha.resize(std::size_t{w} * h);
  cb.resize(std::size_t{chromaWidth} * chromaHeight);
  cr.resize(cb.size());
  for (std::uint32_t r = 0; r < h; ++r) {
    for (std::uint32_t c = 0; c < w; ++c) {
      y[r * w + c] = Sample(content, static_cast<int>(c) + ox, static_cast<int>(r) + oy, 0, random);
      // A ramp from 0 to 255 across the row that does not move with the frame; 5 columns give 0,
      // 63, 127, 191, 255. The divisor falls back to 1 for a single column.
      alpha[r * w + c] = static_cast<std::uint8_t>(c * 255 / (w > 1 ? w - 1 : 1));
    }
  }
  for (std::uint32_t r = 0; r < chromaHeight; ++r) {
    for (std::uint32_t c = 0; c < chromaWidth; ++c) {
      // Doubled coordinates keep the chroma pattern lined up with luma at half the resolution.
      cb[r * chromaWidth + c] = Sample(content, 2 * static_cast<int>(c) + ox, 2 * static_cast<int>(r) + oy, 1, random);
      cr[r * chromaWidth + c] = Sample(content, 2 * static_cast<int>(c) + ox, 2 * static_cast<int>(r) + oy, 2, random);
    }
  }
}

bool EncodeAll(VideoEncoder& encoder, int count, const std::function<TestPicture(int)>& picture,
               const std::function<void(const EncodedVideoFrame&)>& take, const std::function<bool(int)>& forceKey) {
  EncodedVideoFrame out;
  int received = 0;
  // One picture may yield no frame or several, so this takes whatever is ready. ReceiveFrame
  // returning false does not tell an idle encoder from a failed one; the error text does.
  auto drain = [&] {
    while (encoder.ReceiveFrame(out)) {
      EXPECT_EQ(out.number, static_cast<std::uint32_t>(received)) << "frames out of order";
      ++received;
      take(out);
    }
    if (encoder.Error()[0] != '\0') {
      ADD_FAILURE() << "frame " << received << ": " << encoder.Error();
      return false;
    }
    return true;
  };
  for (int k = 0; k < count; ++k) {
    // The view sent below points into p, which is gone at the end of this pass.
    const TestPicture p = picture(k);
    if (!encoder.SendPicture(p.View(), forceKey && forceKey(k))) {
      ADD_FAILURE() << "picture " << k << ": " << encoder.Error();
      return false;
    }
    if (!drain()) return false;
  }
  // Frames still held back come out only after the end is announced, hence the second drain.
  encoder.EndPictures();
  if (!drain()) return false;
  EXPECT_EQ(received, count) << "frames that never came out";
  return received == count;
}

// Nothing is copied: the picture must outlive the view. Rows are packed, so each pitch equals its
// plane's width.
VideoPicture TestPicture::View() const {
  VideoPicture p;
  p.y = y.data();
  p.yPitch = width;
  p.cb = cb.data();
  p.cr = cr.data();
  p.chromaPitch = chromaWidth;
  p.alpha = alpha.data();
  p.alphaPitch = width;
  return p;
}

FollowingDecoder::FollowingDecoder(std::uint32_t width, std::uint32_t height, OpenFlags working, OpenFlags header)
    : g_(PlaneGeometryFor(width, height)), working_(working), header_(header) {
  for (int k = 0; k < 2; ++k) {
    // The 0xEE fill makes samples that decoding never wrote stand out from a plausible zero.
    blocks_[k].assign(PlaneSetBytes(g_.lumaPitch, g_.lumaRows), 0xEE);
    alpha_[k].assign(std::size_t{g_.lumaPitch} * g_.lumaRows, 0xEE);
  }
  map_.assign((g_.lumaPitch / 16) * (g_.lumaRows / 16), 0);
  const ValueStreamSizes sizes = ValueStreamCapacities(g_.lumaPitch);
  for (int k = 0; k < ValueStreamCount; ++k) {
    // The extra element covers the remainder of the division: 10 bytes need 10 / 4 + 1 = 3 words.
    // buffers_ points into these vectors, so they must not be resized later.
    streams_[k].assign(sizes.bytes[k] / 4 + 1, 0);
    buffers_.data[k] = reinterpret_cast<std::uint8_t*>(streams_[k].data());
    buffers_.capacity[k] = sizes.bytes[k];
  }
}

std::string FollowingDecoder::DecodeAndCompare(const EncodedVideoFrame& frame) {
  data_.assign(frame.data, frame.data + frame.size);
  // Flips between 0 and 1, so the new frame never overwrites the one it refers to.
  const int write = latest_ ^ 1;
  const PlaneSet current = PlaneSetAt(blocks_[write].data(), g_.lumaPitch, g_.lumaRows);
  const PlaneSet reference = PlaneSetAt(blocks_[latest_].data(), g_.lumaPitch, g_.lumaRows);
  std::fill(map_.begin(), map_.end(), 0);
  VideoChecks checks{};
  DecodeVideoFrame(
      VideoPictures{current, reference, alpha_[write].data(), alpha_[latest_].data(), map_.data(), g_.width, g_.height,
                    g_.lumaPitch, g_.lumaRows},
      CodedVideoFrame{data_.data(), static_cast<std::uint32_t>(data_.size()), frame.keyFrame, working_, header_},
      buffers_, &checks);
  // The decoder's own output becomes the next reference even after a mismatch, so an error can
  // carry on into later frames as it would in playback.
  latest_ = write;
  std::string differences;
  if (checks.Total() != 0) differences += "the decoder's guards fired " + std::to_string(checks.Total()) + " times; ";
  // Stops at the first differing row of a plane to keep the report short. One pitch serves both
  // sides, so the two buffers must share a layout.
  auto compare = [&](const char* name, const std::uint8_t* decoded, const std::uint8_t* encoded, std::uint32_t pitch,
                     std::uint32_t w, std::uint32_t h) {
    for (std::uint32_t r = 0; r < h; ++r) {
      if (std::memcmp(decoded + std::size_t{r} * pitch, encoded + std::size_t{r} * pitch, w) != 0) {
        differences += std::string(name) + " row " + std::to_string(r) + "; ";
        return;
      }
    }
  };
  // Rounds up to whole 8-sample blocks, so 50 becomes 56 and the coded margin beyond the picture
  // is compared too.
  const std::uint32_t lw = (g_.width + 7) & ~7u, lh = (g_.height + 7) & ~7u;
  compare("luma", current.luma, frame.reconstruction.luma, g_.lumaPitch, lw, lh);
  if (!(working_ & Grayscale)) {
    compare("first chroma", current.firstChroma, frame.reconstruction.firstChroma, g_.chromaPitch, g_.chromaPitch,
            g_.chromaRows);
    compare("second chroma", current.secondChroma, frame.reconstruction.secondChroma, g_.chromaPitch, g_.chromaPitch,
            g_.chromaRows);
  }
  if ((working_ & HasAlpha) && frame.reconstructionAlpha != nullptr) {
    compare("alpha", alpha_[write].data(), frame.reconstructionAlpha, g_.lumaPitch, lw, lh);
  }
  return differences;
}

}  // namespace zarn::test
