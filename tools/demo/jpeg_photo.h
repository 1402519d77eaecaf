// Photographs read from JPEG files, as 8-bit RGB at half their size (plenty for
// 640 x 480 views, and twice as quick to read). The demo and the encoder benchmark
// share this reader.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zarn::demo {

struct Photo {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // three bytes a pixel, rows packed
};

// Reads a JPEG file at half its size; false with *error when it cannot (a missing
// file, a damaged picture, one smaller than 2 x 2).
bool LoadPhoto(const std::string& path, Photo& photo, std::string* error);

}  // namespace zarn::demo
