// Pictures to pixels: converts a decoded picture, given as its planes, into memory the
// caller owns, in one of fifteen SurfaceFormats, whole or only its changed 16x16 cells.
// Nothing here knows about movies; the movie's copy (core/copy_to_surface.h) decides
// lateness and the reader's turn and then converts through this.
#pragma once
#include <cstddef>
#include <cstdint>

#include "convert/surface_format.h"

namespace zarn {

// The conversion state (colour tables, cursors, scratch lines, tuning votes, the
// vector forms in use). Conversions on one context must not run at the same time;
// conversions on different contexts may run on different threads. A null context
// means the process-wide one. A context of one's own (for an encoder, a tool or a test)
// starts fresh and builds its tables at first use; Create answers null when the memory
// cannot be had, Destroy gives back its scratch lines and itself. A context made with
// an allocator takes itself and its scratch lines from it; the allocator must outlive
// the context.
struct Allocator;
struct ConversionContext;
ConversionContext* CreateConversionContext(const Allocator* allocator = nullptr);
void DestroyConversionContext(ConversionContext* context);

// A decoded picture as the video decoder leaves it (video/plane_set.h).
struct Picture {
  // One block: the luma plane (lumaPitch x lumaRows), then the Cr and the Cb plane,
  // (lumaPitch / 2) x (lumaRows / 2) each. lumaPitch and lumaRows are multiples of 16.
  const std::uint8_t* planeSet;
  std::uint32_t lumaPitch;
  std::uint32_t lumaRows;
  // The picture's size, at most lumaPitch x lumaRows.
  std::uint32_t width;
  std::uint32_t height;
  // lumaPitch x lumaRows alpha samples, or null when the picture has none.
  const std::uint8_t* alphaPlane;
  // The changed cells: one byte per 16x16 luma cell, row-major, mapStride bytes per
  // row, mapCount in all, followed by one byte that is 0; nonzero = changed. Null, or a
  // map that does not cover the planes (mapStride other than lumaPitch / 16), converts
  // the whole picture.
  const std::uint8_t* changedMap;
  std::uint32_t mapStride;
  std::uint32_t mapCount;
  // Copy flag bits that always apply to this picture: its ScalingMode (bits 28-30),
  // CopyGrayscale and CopyChromaSwapped; other bits are ignored.
  CopyFlags pictureFlags;
};

// The copy flag bits a Picture carries.
inline constexpr CopyFlags PictureCopyBits = 0x70030000u;

// Builds the context's shared tables on first use and the per-format tables when the
// format differs from the previous conversion on the context. ConvertPicture does it
// too; a caller that wants the work done ahead of its own checks calls it first.
void PrepareConversion(ConversionContext* context, CopyFlags flags);

// Converts picture to destination in the SurfaceFormat of the low flag bits, with its
// top-left corner at column x, row y. pitch is the signed distance from one row to the
// next one down; for a negative pitch (a bottom-up surface) destination is the
// buffer's lowest address, and destinationRows turns it around (it also places the
// chroma planes of a Yv12 destination). The picture's flags are merged into flags.
// Converts only the changed cells unless CopyWholeFrame is set, every cell changed or
// the format is Yv12. A null destination, a format outside 1..15 or a picture that
// does not fit its planes converts nothing. The caller guarantees that the destination
// area of the scaling mode lies inside the destination memory.
void ConvertPicture(ConversionContext* context, const Picture& picture, void* destination, std::ptrdiff_t pitch,
                    std::uint32_t destinationRows, std::uint32_t x, std::uint32_t y, CopyFlags flags);

}  // namespace zarn
