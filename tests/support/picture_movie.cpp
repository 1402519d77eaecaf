/*
 * Builds a Movie by hand around one synthetic picture with chroma at half size both ways. One
 * buffer holds the luma plane, then Cr, then Cb, and the Movie's fields point into it and into the
 * cell map; PictureMovie owns both, so the Movie must not be used after it is gone.
 */
#include "tests/support/picture_movie.h"

#include <random>

namespace zarn::test {

PictureMovie::PictureMovie(std::uint32_t width, std::uint32_t height, std::uint32_t seed)
    : width_(width), height_(height), movie_(std::make_unique<Movie>()) {
  // Rounded up to whole 16-pixel cells: 100 by 50 gives a pitch of 112 and 64 rows.
  const std::uint32_t pitch = (width + 15) & ~15u, rows = (height + 15) & ~15u;
  planes_.resize(std::size_t{pitch} * rows * 3 / 2);
  std::mt19937 random(seed);
  // The sum reaches at most 32 + 159 + 31 + 7 = 229, so it fits a byte.
  for (std::uint32_t r = 0; r < rows; ++r)
    for (std::uint32_t c = 0; c < pitch; ++c)
      planes_[r * pitch + c] = static_cast<std::uint8_t>(32 + (r * 160 / rows + c * 32 / pitch) + (random() & 7));
  // Cr rises to the right, Cb downwards: every hue appears, with no sharp edges.
  const std::uint32_t chromaPitch = pitch / 2, chromaRows = rows / 2;
  std::uint8_t* cr = planes_.data() + std::size_t{pitch} * rows;
  std::uint8_t* cb = cr + std::size_t{chromaPitch} * chromaRows;
  for (std::uint32_t r = 0; r < chromaRows; ++r) {
    for (std::uint32_t c = 0; c < chromaPitch; ++c) {
      cr[r * chromaPitch + c] = static_cast<std::uint8_t>(64 + c * 128 / chromaPitch);
      cb[r * chromaPitch + c] = static_cast<std::uint8_t>(64 + r * 128 / chromaRows);
    }
  }
  const std::uint32_t cells = (pitch / 16) * (rows / 16);
  // One byte per cell, plus a final 0 that changedBlocksCount leaves out.
  map_.assign(cells + 1, 1);
  map_[cells] = 0;
  Movie& m = *movie_;
  m.file.frameWidth = m.picture.width = width;
  m.file.frameHeight = m.picture.height = height;
  m.picture.lumaPitch = pitch;
  m.picture.lumaRows = rows;
  m.picture.chromaPitch = chromaPitch;
  m.picture.chromaRows = chromaRows;
  m.picture.planeSets[0] = m.picture.planeSets[1] = planes_.data();
  m.picture.changedBlocks = map_.data();
  m.picture.changedBlocksStride = pitch / 16;
  m.picture.changedBlocksCount = cells;
  m.audio.soundTrack = -1;
  m.audio.sound.speedFactor = 0x10000;
  m.reading.memoryData = planes_.data();
}

void PictureMovie::MarkCells(bool all) {
  const std::uint32_t cells = movie_->picture.changedBlocksCount;
  // When not all, cells 0, 4, 8 and so on are marked.
  for (std::uint32_t i = 0; i < cells; ++i) map_[i] = (all || i % 4 == 0) ? 1 : 0;
}

}  // namespace zarn::test
