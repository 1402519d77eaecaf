// Draws the on-screen display's scene (player/osd.h) into the pictures of a display
// layer: the message and details block in the top left corner, the seek bar along the
// lower edge. Drawn anew only when the scene or the window's size changes; a fade only
// changes the layer's opacity.
#pragma once
#include <cstdint>
#include <vector>

#include "display/display_device.h"
#include "player/osd.h"
#include "player/osd_canvas.h"

namespace zarn::player {

class OsdPainter {
 public:
  explicit OsdPainter(OsdFont& face) : face_(face) {}

  // The layer that shows the scene at that opacity over a client area of that size;
  // null when nothing shows.
  const DisplayLayer* Paint(const OsdScene& scene, std::uint8_t opacity, std::int32_t clientWidth,
                            std::int32_t clientHeight);

 private:
  void PaintText(const OsdScene& scene, std::int32_t clientHeight, LayerImage& image);
  void PaintBar(const OsdScene& scene, std::int32_t clientWidth, std::int32_t clientHeight, LayerImage& image);

  OsdFont& face_;
  std::vector<std::uint32_t> text_, bar_;
  LayerImage images_[2] = {};
  DisplayLayer layer_ = {};
  std::uint32_t paintedRevision_ = 0;
  std::int32_t paintedWidth_ = -1, paintedHeight_ = -1;
  std::uint32_t revision_ = 0;
};

}  // namespace zarn::player
