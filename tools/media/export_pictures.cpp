/*
 * Describes a movie's pictures as plane pointers and pitches, either pointing straight at the
 * library's planes or at buffers filled from a packed copy. Open chooses the path and the size and
 * sets up the buffers, so it must succeed before Take, which refreshes the picture for the current
 * frame. On the direct path nothing is copied, so the pointers lead into memory of the movie
 * itself.
 */
#include "tools/media/export_pictures.h"

#include <algorithm>


namespace zarn::tools {

bool ExportPictures::Open(ZarnMovie* movie, bool stored, std::string* error) {
  ZarnMovieInfo info = ZARN_INIT(ZarnMovieInfo);
  ZarnPicture picture = ZARN_INIT(ZarnPicture);
  if (ZarnGetMovieInfo(movie, &info) != ZARN_OK || ZarnGetPicture(movie, &picture) != ZARN_OK) {
    *error = "the movie's picture cannot be read.";
    return false;
  }
  alpha_ = info.hasAlpha != 0;
  scaled_ = !stored && info.scalingMode != ZARN_SCALE_NONE;
  width_ = scaled_ ? info.width : picture.width;
  height_ = scaled_ ? info.height : picture.height;
  const std::uint32_t chromaWidth = (width_ + 1) / 2, chromaHeight = (height_ + 1) / 2;
  // The neutral plane may stand in for cr alone while chromaPitch stays the movie's own, so its
  // rows must be as long as the wider of the two pitches.
  picture_.neutralPitch = std::max(chromaWidth, picture.chromaPitch);
  neutral_.assign(std::size_t{picture_.neutralPitch} * chromaHeight, 128);
  picture_.neutral = neutral_.data();
  if (scaled_) {
    // Rows the scaling leaves untouched stay black (and opaque): luma 16, chroma 128.
    const std::uint32_t pairs = (width_ + 1) / 2;
    packed_.resize(std::size_t{pairs} * 4 * height_);
    // YUY2 orders its bytes Y, Cb, Y, Cr, so even bytes are luma and odd ones chroma.
    for (std::size_t i = 0; i < packed_.size(); i += 2) {
      packed_[i] = 16;
      packed_[i + 1] = 128;
    }
    rgba_.assign(alpha_ ? std::size_t{width_} * height_ * 4 : 0, 255);
    converted_.Resize(width_, height_, alpha_);
    // These pointers are set once for the scaled path, so converted_ must not be resized after
    // this.
    picture_.y = converted_.y.data();
    picture_.cb = converted_.cb.data();
    picture_.cr = converted_.cr.data();
    picture_.alpha = alpha_ ? converted_.alpha.data() : nullptr;
    picture_.yPitch = width_;
    picture_.chromaPitch = chromaWidth;
  }
  return true;
}

const ExportPicture& ExportPictures::Take(ZarnMovie* movie) {
  if (scaled_) {
    // Always the whole picture; a tool's conversion is never late (no sound plays).
    constexpr std::uint32_t kWhole = ZARN_COPY_WHOLE_FRAME | ZARN_NEVER_SKIP;
    // Two pixels share four bytes and an odd width is rounded up: 5 pixels make 3 pairs, 12 bytes
    // a row.
    const std::size_t pitch = std::size_t{(width_ + 1) / 2} * 4;
    ZarnCopyToSurface(movie, packed_.data(), static_cast<std::ptrdiff_t>(pitch), height_, 0, 0, ZARN_YUY2 | kWhole);
    const std::uint32_t chromaWidth = converted_.chromaWidth;
    for (std::uint32_t y = 0; y < height_; ++y) {
      const std::uint8_t* row = packed_.data() + y * pitch;
      std::uint8_t* luma = converted_.y.data() + std::size_t{y} * width_;
      for (std::uint32_t x = 0; x < width_; ++x) luma[x] = row[2 * x];
      // Odd rows give luma only. With height 5, rows 0, 2 and 4 fill chroma rows 0, 1 and 2.
      if (y % 2) continue;
      std::uint8_t* cb = converted_.cb.data() + std::size_t{y / 2} * chromaWidth;
      std::uint8_t* cr = converted_.cr.data() + std::size_t{y / 2} * chromaWidth;
      for (std::uint32_t x = 0; x < chromaWidth; ++x) {
        cb[x] = row[4 * x + 1];
        cr[x] = row[4 * x + 3];
      }
    }
    if (alpha_) {
      ZarnCopyToSurface(movie, rgba_.data(), static_cast<std::ptrdiff_t>(std::size_t{width_} * 4), height_, 0, 0,
                        ZARN_RGBA32 | kWhole);
      for (std::size_t i = 0; i < converted_.alpha.size(); ++i) converted_.alpha[i] = rgba_[4 * i + 3];
    }
    return picture_;
  }
  ZarnPicture p = ZARN_INIT(ZarnPicture);
  ZarnGetPicture(movie, &p);
  picture_.y = p.luma;
  // A gray movie has no chroma planes, and 128 is the value for no colour.
  picture_.cb = p.cb ? p.cb : neutral_.data();
  picture_.cr = p.cr ? p.cr : neutral_.data();
  picture_.chromaPitch = p.cb ? p.chromaPitch : picture_.neutralPitch;
  picture_.alpha = alpha_ ? p.alpha : nullptr;
  picture_.yPitch = p.lumaPitch;
  return picture_;
}

}  // namespace zarn::tools
