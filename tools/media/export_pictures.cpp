#include "tools/media/export_pictures.h"

#include <algorithm>

#include "tools/media/rgb_to_yuv.h"

namespace zarn::tools {

bool ExportPictures::Open(ZarnMovie* movie, bool stored, std::string* error) {
  ZarnMovieInfo info{};
  ZarnPicture picture{};
  if (!ZarnGetMovieInfo(movie, &info) || !ZarnGetPicture(movie, &picture)) {
    *error = "the movie's picture cannot be read.";
    return false;
  }
  alpha_ = info.hasAlpha != 0;
  scaled_ = !stored && info.scalingMode != ZARN_SCALE_NONE;
  width_ = scaled_ ? info.width : picture.width;
  height_ = scaled_ ? info.height : picture.height;
  const std::uint32_t chromaWidth = (width_ + 1) / 2, chromaHeight = (height_ + 1) / 2;
  picture_.neutralPitch = std::max(chromaWidth, picture.chromaPitch);
  neutral_.assign(std::size_t{picture_.neutralPitch} * chromaHeight, 128);
  picture_.neutral = neutral_.data();
  if (scaled_) {
    // Rows the scaling leaves untouched stay black (and opaque).
    const std::uint32_t bytes = alpha_ ? 4 : 3;
    pixels_.assign(std::size_t{width_} * height_ * bytes, 0);
    if (alpha_) {
      for (std::size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
    }
    converted_.Resize(width_, height_, alpha_);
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
    const std::uint32_t bytes = alpha_ ? 4 : 3;
    const std::uint32_t flags = (alpha_ ? ZARN_RGBA32 : ZARN_RGB24) | ZARN_COPY_WHOLE_FRAME | ZARN_NEVER_SKIP;
    const auto pitch = static_cast<std::ptrdiff_t>(std::size_t{width_} * bytes);
    ZarnCopyToSurface(movie, pixels_.data(), pitch, height_, 0, 0, flags);
    RgbToYuv420(pixels_.data(), static_cast<std::size_t>(pitch), bytes, width_, height_, alpha_, converted_);
    return picture_;
  }
  ZarnPicture p{};
  ZarnGetPicture(movie, &p);
  picture_.y = p.luma;
  picture_.cb = p.cb ? p.cb : neutral_.data();
  picture_.cr = p.cr ? p.cr : neutral_.data();
  picture_.chromaPitch = p.cb ? p.chromaPitch : picture_.neutralPitch;
  picture_.alpha = alpha_ ? p.alpha : nullptr;
  picture_.yPitch = p.lumaPitch;
  return picture_;
}

}  // namespace zarn::tools
