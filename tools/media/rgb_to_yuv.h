// Turns RGB pictures into the studio-range 4:2:0 samples that the decoder's colour
// conversion turns back into the same colours: luma 16..235, chroma 16..240, the
// inverse of the conversion's matrix (luma 1.1644, Cr to red 1.5960, Cb to green
// 0.3918, Cr to green 0.8130, Cb to blue 2.0172, in 1/32768 units as it has them).
//
// Chroma is the mean over each 2 x 2 square; the chroma pair and the four luma samples
// are then chosen, next to those first values, as the ones whose colours in the
// player's integer arithmetic lie nearest the pixels'.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tools/media/video_input.h"

namespace zarn::tools {

// The decoder's colour for one sample triple (its portable integer arithmetic).
struct Rgb {
  int r, g, b;
};
Rgb DecodedColour(int y, int cb, int cr);

// width x height pixels of `bytesPerPixel` (3: R G B, 4: R G B A) bytes, rows `pitch`
// apart, into picture (sized here). With 4 bytes a pixel and picture.hasAlpha asked
// for, the alpha bytes become the alpha plane unchanged.
void RgbToYuv420(const std::uint8_t* pixels, std::size_t pitch, std::uint32_t bytesPerPixel, std::uint32_t width,
                 std::uint32_t height, bool keepAlpha, InputPicture& picture);

}  // namespace zarn::tools
