// The pictures zrn export codes, frame by frame: the movie's own planes as they are
// stored, or the picture as the player shows it under the movie's scaling mode
// (doubled, rows left black). The shown picture comes from the library's conversion
// into packed YUV (4:2:2, the samples copied, never converted), whose chroma of the even
// rows becomes the 4:2:0 chroma; its alpha from the conversion into RGBA.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/media/video_input.h"
#include "zarn/zarn.h"

namespace zarn::tools {

struct ExportPicture {
  const std::uint8_t* y = nullptr;
  const std::uint8_t* cb = nullptr;
  const std::uint8_t* cr = nullptr;
  const std::uint8_t* alpha = nullptr;
  const std::uint8_t* neutral = nullptr;  // a chroma plane of 128, for the alpha stream
  std::uint32_t yPitch = 0, chromaPitch = 0, neutralPitch = 0;
};

class ExportPictures {
 public:
  // stored: the planes as stored, whatever the scaling mode.
  bool Open(ZarnMovie* movie, bool stored, std::string* error);
  // The decoded picture of the loaded frame; valid until the next call.
  const ExportPicture& Take(ZarnMovie* movie);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  bool hasAlpha() const { return alpha_; }
  // The pictures are the shown ones, not the stored ones.
  bool scaled() const { return scaled_; }

 private:
  std::uint32_t width_ = 0, height_ = 0;
  bool alpha_ = false, scaled_ = false;
  ExportPicture picture_;
  std::vector<std::uint8_t> neutral_;  // 128s: chroma of gray movies and of the alpha stream
  std::vector<std::uint8_t> packed_;   // the shown picture as YUY2
  std::vector<std::uint8_t> rgba_;     // and as RGBA, for its alpha
  InputPicture converted_;
};

}  // namespace zarn::tools
