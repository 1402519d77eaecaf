#include "player/target_size.h"

#include <algorithm>

#include "format/format.h"
#include "player/stretch.h"

namespace zarn::player {

namespace {

constexpr std::uint32_t kStretchClasses = 0xFF000000u;
constexpr std::uint32_t kDoubleHeight = 1;
constexpr std::uint32_t kDoubleWidth = 3;
constexpr std::uint32_t kDoubleBoth = 4;

// The largest a side is shown at: twice the screen (a window may reach past it), or the
// movie's own size when that is larger, and never more than the largest picture side.
std::uint32_t LargestSide(std::uint32_t movieSide, std::uint32_t screenSide) {
  const std::uint32_t screen = screenSide != 0 ? std::min(2 * screenSide, kMaxPictureSide) : kMaxPictureSide;
  return std::max(movieSide, screen);
}

}  // namespace

TargetSize ResolveTargetSize(const PlayerOptions& o, std::uint32_t width, std::uint32_t height, OpenFlags movieFlags,
                             std::uint32_t& displayFlags) {
  TargetSize t;
  const std::uint32_t screenWidth = o.screenWidth > 0 ? static_cast<std::uint32_t>(o.screenWidth) : 0;
  const std::uint32_t screenHeight = o.screenHeight > 0 ? static_cast<std::uint32_t>(o.screenHeight) : 0;
  const std::uint32_t given = displayFlags;
  t.width = ResolveStretch(o.stretchWidthNumerator, o.stretchWidthDenominator, width, displayFlags, kStretchWidthUnit,
                           screenWidth);
  t.height = ResolveStretch(o.stretchHeightNumerator, o.stretchHeightDenominator, height, displayFlags,
                            kStretchHeightUnit, screenHeight);
  // A target beyond what the screen can show is brought within it (both sides by one
  // factor when both were asked for, so that the shape asked for stays); the classes
  // are then those of the size that is shown.
  const std::uint32_t mostWidth = LargestSide(width, screenWidth), mostHeight = LargestSide(height, screenHeight);
  if (t.width > mostWidth || t.height > mostHeight) {
    if (o.stretchWidthNumerator != 0 && o.stretchHeightNumerator != 0) {
      const double scale =
          std::min(static_cast<double>(mostWidth) / t.width, static_cast<double>(mostHeight) / t.height);
      t.width = std::max(1u, static_cast<std::uint32_t>(t.width * scale));
      t.height = std::max(1u, static_cast<std::uint32_t>(t.height * scale));
    }
    t.width = std::min(t.width, mostWidth);
    t.height = std::min(t.height, mostHeight);
    displayFlags = given;
    if (t.width != width) ResolveStretch(static_cast<std::int32_t>(t.width), 1, width, displayFlags, kStretchWidthUnit, screenWidth);
    if (t.height != height) {
      ResolveStretch(static_cast<std::int32_t>(t.height), 1, height, displayFlags, kStretchHeightUnit, screenHeight);
    }
  }
  if (ScalingModeOf(movieFlags) != 0) return t;
  const std::uint64_t twiceWidth = std::uint64_t{width} * 2, twiceHeight = std::uint64_t{height} * 2;
  if (t.width == width && t.height == twiceHeight) {
    t.doublingMode = kDoubleHeight;
  } else if (t.width == twiceWidth && t.height == height) {
    t.doublingMode = kDoubleWidth;
  } else if (t.width == twiceWidth && t.height == twiceHeight) {
    t.doublingMode = kDoubleBoth;
  }
  if (t.doublingMode != 0) displayFlags &= ~kStretchClasses;
  return t;
}

void ApplyDoubling(std::uint32_t mode, std::uint32_t& width, std::uint32_t& height, OpenFlags& movieFlags) {
  if (mode == 0) return;
  if (mode == kDoubleWidth || mode == kDoubleBoth) width *= 2;
  if (mode == kDoubleHeight || mode == kDoubleBoth) height *= 2;
  // The old mode bits go first, since OR-ing alone would mix two modes.
  movieFlags = (movieFlags & ~ScalingModeMask) | (mode << ScalingModeShift);
}

}  // namespace zarn::player
