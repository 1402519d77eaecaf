// A picture as a PNG file without a compression library: 8-bit RGB rows in a zlib stream
// of stored (uncompressed) blocks, written as they are made (no copy of the picture is
// held). Any reader of the format reads it; it is as large as the picture's bytes.
#pragma once
#include <cstdint>
#include <cstdio>

namespace zarn::player {

// Writes 0x00RRGGBB pixels (`pitch` pixels a row) to file; false when a write fails or
// the picture is empty or too large for one PNG data chunk (2 GB).
bool WriteStoredPng(std::FILE* file, const std::uint32_t* pixels, std::int32_t pitch, std::int32_t width,
                    std::int32_t height);

}  // namespace zarn::player
