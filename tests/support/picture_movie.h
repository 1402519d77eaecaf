// A Movie record that holds one decoded picture and nothing else, for converting it
// with CopyToSurface without opening a movie: smooth colour ramps with a little noise,
// every cell marked changed, no sound (so never late), played from memory (so no
// reader turns).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/movie.h"

namespace zarn::test {

class PictureMovie {
 public:
  PictureMovie(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 1);
  Movie* movie() { return movie_.get(); }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // Marks every cell changed, or only every fourth.
  void MarkCells(bool all);

 private:
  std::uint32_t width_, height_;
  std::vector<std::uint8_t> planes_, map_;
  std::unique_ptr<Movie> movie_;
};

}  // namespace zarn::test
