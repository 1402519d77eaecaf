// The one way pictures leave the library: converts the newest decoded picture of a
// Movie into memory the caller owns. The scheduling half (lateness, the reader's turn,
// what a skipped copy leaves for the next frame) is the movie's; the pixels are done by
// the plain-picture conversion (convert/convert_picture.h) on the movie's conversion
// context (Movie::conversion; the process-wide one when it has none).
#pragma once
#include <cstddef>
#include <cstdint>

#include "convert/surface_format.h"

namespace zarn {

struct Movie;

// Converts the movie's current picture to destination in the SurfaceFormat of the low
// flag bits, with its top-left corner at column x, row y. pitch is the signed distance
// from one row to the next one down; for a negative pitch (a bottom-up surface)
// destination is the buffer's lowest address, and destinationRows turns it around (it
// also places the chroma planes of a Yv12 destination). The movie's scaling mode, gray
// and chroma exchange bits always apply. Converts only the changed 16x16 cells unless
// CopyWholeFrame is set or every cell changed.
//
// A frame found late (beyond the movie's skip tolerance, while a sound track plays) is
// not converted, at most three times in a row, unless NeverSkip is set in the flags or
// the movie's flags. Answers 1 when the frame was found late (converted or not), else 0;
// a null movie or destination answers 0 and does nothing. The caller guarantees that the
// destination area of the scaling mode lies inside the destination memory. Conversions
// on one context must not run on two threads at once.
int CopyToSurface(Movie* movie, void* destination, std::ptrdiff_t pitch, std::uint32_t destinationRows,
                  std::uint32_t x, std::uint32_t y, CopyFlags flags);

}  // namespace zarn
