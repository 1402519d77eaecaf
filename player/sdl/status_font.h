// A small bitmap font of our own for the status line: 5 x 7 glyphs in cells of 6 x 10
// pixels, for the characters the line uses (digits, the letters of its labels, blanks
// and ":,.%-"); any other character shows as a hollow box.
#pragma once
#include <cstdint>

namespace zarn::player::sdl {

inline constexpr std::int32_t kCellWidth = 6;
inline constexpr std::int32_t kCellHeight = 10;

// The glyph's row (0 to 6) as 5 bits, the leftmost pixel in bit 4.
std::uint8_t GlyphRow(char c, std::uint32_t row);

// Draws length characters with their top-left at (x, y) into 32-bit pixels of the given
// pitch, clipped to width x height; set pixels get colour, the rest stays as it is.
void DrawText(std::uint32_t* pixels, std::int32_t pitchPixels, std::int32_t width, std::int32_t height,
              std::int32_t x, std::int32_t y, const char* text, std::uint32_t length, std::uint32_t colour);

}  // namespace zarn::player::sdl
