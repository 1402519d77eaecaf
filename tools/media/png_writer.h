// Writes pictures as PNG files for the zrn tool (not part of the library).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zarn {

// Writes width x height pixels into file as an 8-bit PNG: RGB (3 bytes a pixel: red,
// green, blue) or, with alpha, RGBA (4 bytes: red, green, blue, alpha). Row r starts
// at pixels + r * pitch; pitch may be negative for bottom-up rows. False, with a reason
// in *error (when error is not null), when the size is zero or too large or the encoder
// fails. The caller owns the file and closes it.
bool WritePng(std::FILE* file, int width, int height, bool alpha, const std::uint8_t* pixels, std::ptrdiff_t pitch,
              std::string* error);

}  // namespace zarn
