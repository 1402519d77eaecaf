// The player's icon and its blank cursor, drawn here so that both systems show the same
// pictures: the Windows build carries them as resources (player/win32/zarnplay.ico and
// blank.cur, written from these functions by zarnplay_write_icons), the SDL build sets
// them on its window at run time and installs them as an X pixmap for the menu entry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zarn::player {

inline constexpr std::uint32_t kIconSize = 32;

// The icon's pixel at column x, row y (from the top) as 0xAARRGGBB: a yellow Z on a
// rounded blue square, transparent around it.
std::uint32_t IconPixel(std::uint32_t x, std::uint32_t y);

// The icon drawn size x size pixels (0xAARRGGBB, rows from the top): the same picture
// scaled, each pixel the average of the icon's pixels it covers (at 32 it is IconPixel,
// larger sizes enlarge its pixels). For the desktop's icon theme.
std::vector<std::uint32_t> ScaledIcon(std::uint32_t size);

// The icon as an .ico file (one 32 x 32 image of 32 bits with its mask).
std::vector<std::uint8_t> IconFileBytes();
// The icon as an X pixmap (XPM) named zarnplay, for the desktop's menu entry.
std::string IconXpm();
// The blank cursor as a .cur file: a 32 x 32 monochrome cursor that changes no pixel
// (the mask keeps the screen, the image adds nothing), hot spot at its top-left.
std::vector<std::uint8_t> BlankCursorFileBytes();

}  // namespace zarn::player
