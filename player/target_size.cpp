/*
 * Works out the shown size of a movie and decides whether an exact doubling goes to the converters
 * or any stretching stays with the display. ResolveTargetSize only reports the doubling; nothing
 * changes in the movie until its doublingMode is handed to ApplyDoubling.
 */
#include "player/target_size.h"

#include "player/stretch.h"

namespace zarn::player {

namespace {

constexpr std::uint32_t kStretchClasses = 0xFF000000u;
constexpr std::uint32_t kDoubleHeight = 1;
constexpr std::uint32_t kDoubleWidth = 3;
constexpr std::uint32_t kDoubleBoth = 4;

}  // namespace

TargetSize ResolveTargetSize(const PlayerOptions& o, std::uint32_t width, std::uint32_t height, OpenFlags movieFlags,
                             std::uint32_t& displayFlags) {
  TargetSize t;
  t.width = ResolveStretch(o.stretchWidthNumerator, o.stretchWidthDenominator, width, displayFlags, kStretchWidthUnit,
                           static_cast<std::uint32_t>(o.screenWidth));
  t.height = ResolveStretch(o.stretchHeightNumerator, o.stretchHeightDenominator, height, displayFlags,
                            kStretchHeightUnit, static_cast<std::uint32_t>(o.screenHeight));
  // A movie with a scaling mode keeps it, and the display flags set above stay in force.
  if (ScalingModeOf(movieFlags) != 0) return t;
  // In 64 bits, since a doubled width of 0x80000000 would wrap to 0 and could match wrongly.
  const std::uint64_t twiceWidth = std::uint64_t{width} * 2, twiceHeight = std::uint64_t{height} * 2;
  if (t.width == width && t.height == twiceHeight) {
    t.doublingMode = kDoubleHeight;
  } else if (t.width == twiceWidth && t.height == height) {
    t.doublingMode = kDoubleWidth;
  } else if (t.width == twiceWidth && t.height == twiceHeight) {
    t.doublingMode = kDoubleBoth;
  }
  // Clears the classes of both dimensions, or the display would stretch a picture already doubled.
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
