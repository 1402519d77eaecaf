// A picture written as a PNG file (libpng): the screenshot of the s key.
#pragma once
#include <cstdint>

namespace zarn::player::sdl {

// Writes 0x00RRGGBB pixels (`pitch` pixels a row) as an 8-bit RGB PNG file, through a
// file beside it that takes its place once whole; false (and nothing left) on failure.
bool WritePngFile(const char* path, const std::uint32_t* pixels, std::int32_t pitch, std::int32_t width,
                  std::int32_t height);

}  // namespace zarn::player::sdl
