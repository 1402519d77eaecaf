/*
 * Turns a scene into two pixel pictures, a text block and a seek bar strip, and hands them out as
 * one layer. Paint compares the scene's revision and the client size with those last painted and
 * redraws both pictures only on a difference; opacity is passed on with each call, so a fade alone
 * costs no drawing. The layer and its images point into the painter's own members, so a later
 * Paint can change what an earlier result shows.
 */
#include "player/osd_painter.h"

#include <algorithm>
#include <string_view>

namespace zarn::player {

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kAccent = 0xFFFFD21E;      // the icon's yellow
constexpr std::uint32_t kTrack = 0xA0303030;       // the bar's unplayed part
constexpr std::uint32_t kDetailsBack = 0x78000000; // behind the details' lines

ArgbImage Sized(std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height) {
  // Assigning zeros also clears what an earlier painting left, which would otherwise show through,
  // since all later drawing blends with what is there.
  pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  return {pixels.data(), width, width, height};
}

}  // namespace

const DisplayLayer* OsdPainter::Paint(const OsdScene& scene, std::uint8_t opacity, std::int32_t clientWidth,
                                      std::int32_t clientHeight) {
  if (opacity == 0 || !face_.usable() || clientWidth <= 0 || clientHeight <= 0) return nullptr;
  if (scene.revision != paintedRevision_ || clientWidth != paintedWidth_ || clientHeight != paintedHeight_) {
    // PaintText and PaintBar both read lineHeight(), so the size has to be set before them.
    face_.SetLineHeight(OsdTextHeight(clientHeight));
    PaintText(scene, clientHeight, images_[0]);
    PaintBar(scene, clientWidth, clientHeight, images_[1]);
    paintedRevision_ = scene.revision;
    paintedWidth_ = clientWidth;
    paintedHeight_ = clientHeight;
    ++revision_;
  }
  layer_.images = images_;
  layer_.count = 2;
  layer_.revision = revision_;
  layer_.opacity = opacity;
  return &layer_;
}

void OsdPainter::PaintText(const OsdScene& scene, std::int32_t clientHeight, LayerImage& image) {
  std::vector<std::string_view> lines;
  if (!scene.message.empty()) lines.emplace_back(scene.message);
  for (const std::string& line : scene.details) lines.emplace_back(line);
  if (!scene.details.empty()) lines.emplace_back(scene.position);
  // Reset before the early return so that an empty scene leaves no stale block in the layer, whose
  // count stays 2.
  image = LayerImage{};
  if (lines.empty()) return;
  const std::int32_t lineHeight = face_.lineHeight(), pad = std::max(2, lineHeight / 4);
  const std::int32_t margin = OsdMargin(clientHeight);
  std::int32_t width = 0;
  for (std::string_view line : lines) width = std::max(width, face_.Measure(line));
  // Leaves room for the shadow on the right: with a line height of 24 and a widest line of 200,
  // pad is 6 and the width 200 + 12 + 2 + 1 = 215.
  width += 2 * pad + lineHeight / 12 + 1;
  const std::int32_t height = static_cast<std::int32_t>(lines.size()) * lineHeight + 2 * pad;
  const ArgbImage canvas = Sized(text_, width, height);
  const bool details = !scene.details.empty();
  if (details) FillBlended(canvas, 0, 0, width, height, kDetailsBack);
  std::int32_t y = pad;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The message stands out from the details under it.
    const bool message = i == 0 && !scene.message.empty();
    face_.DrawShadowed(canvas, pad, y, lines[i], message && details ? kAccent : kWhite);
    y += lineHeight;
  }
  image = LayerImage{text_.data(), width, margin, margin, width, height};
}

void OsdPainter::PaintBar(const OsdScene& scene, std::int32_t clientWidth, std::int32_t clientHeight,
                          LayerImage& image) {
  image = LayerImage{};
  if (!scene.bar) return;
  const OsdBox zone = OsdBarZone(clientWidth, clientHeight);
  const OsdBox track = OsdBarTrack(clientWidth, clientHeight);
  const ArgbImage canvas = Sized(bar_, zone.width, zone.height);
  // A shade that deepens towards the edge keeps the time readable over a bright picture.
  for (std::int32_t row = 0; row < zone.height; ++row) {
    // In a zone 48 rows high, row 0 gets alpha 0, row 24 gets 72 and the last row 141.
    const std::uint32_t alpha = static_cast<std::uint32_t>(row) * 0x90 / static_cast<std::uint32_t>(zone.height);
    FillBlended(canvas, 0, row, zone.width, 1, alpha << 24);
  }
  // The canvas covers just the zone, so the track's client row becomes one counted from the zone's
  // top.
  const std::int32_t top = track.y - zone.y;
  // A track 600 wide at 250 permille fills 150 pixels; the product is taken in 64 bits to keep it
  // from overflowing.
  const std::int32_t filled = static_cast<std::int32_t>(std::int64_t{track.width} * scene.barPermille / 1000);
  FillBlended(canvas, track.x, top, track.width, track.height, kTrack);
  FillBlended(canvas, track.x, top, filled, track.height, kAccent);
  // The knob where the movie is: a round dot a little larger than the bar is thick.
  const std::int32_t radius = track.height, cx = track.x + filled, cy = top + track.height / 2;
  for (std::int32_t dy = -radius; dy <= radius; ++dy) {
    for (std::int32_t dx = -radius; dx <= radius; ++dx) {
      const std::int32_t d2 = dx * dx + dy * dy, px = cx + dx, py = cy + dy;
      // BlendPixel checks no bounds, so parts of the dot outside the canvas have to be dropped
      // here.
      if (d2 > radius * radius || px < 0 || py < 0 || px >= canvas.width || py >= canvas.height) continue;
      BlendPixel(canvas.pixels[static_cast<std::ptrdiff_t>(py) * canvas.pitch + px], kWhite, 255);
    }
  }
  const std::int32_t lineHeight = face_.lineHeight();
  face_.DrawShadowed(canvas, track.x, top - lineHeight - std::max(2, lineHeight / 5), scene.barTime, kWhite);
  image = LayerImage{bar_.data(), zone.width, zone.x, zone.y, zone.width, zone.height};
}

}  // namespace zarn::player
