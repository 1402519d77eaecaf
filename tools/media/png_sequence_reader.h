// Reads a numbered sequence of PNG pictures (or every PNG picture of a folder, in name
// order) as 4:2:0 pictures: each is decoded to 8-bit RGB or RGBA (gray, palette and
// 16-bit pictures included) and converted with RgbToYuv420. All must have the first
// one's size. The sequence has alpha when its first picture has an alpha channel (or
// transparency); a later picture without one is opaque. Needs libpng (ZARN_HAVE_PNG).
#pragma once
#include <string>
#include <vector>

#include "tools/media/video_input.h"

namespace zarn::tools {

class PngSequenceReader : public VideoInput {
 public:
  // `name`: a folder, or a picture whose name ends in a number before ".png" (the
  // sequence then goes on through the following numbers, as long as the files exist),
  // or a single picture. asAlpha: the pictures are an alpha source, read as their alpha
  // channel (or gray level) into the luma plane.
  bool Open(const std::string& name, bool asAlpha, std::string* error);
  bool Next(InputPicture& picture, std::string* error) override;

 private:
  bool Decode(const std::string& path, std::string* error);

  bool asAlpha_ = false;
  std::size_t next_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::uint32_t pictureWidth_ = 0, pictureHeight_ = 0;
};

}  // namespace zarn::tools
