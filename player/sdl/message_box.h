// The player's message boxes on a desktop: a window of our own that lays the text out
// with its tab columns kept and fits the screen's work area (a long text is set in two
// or three columns, in a smaller size if it must), with an icon, the text and an OK
// button that Enter, Space, Esc or a click closes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "player/player_host.h"
#include "player/sdl/text_face.h"

namespace zarn::player::sdl {

// How a box's text is set: its lines in columns, at a line height, and the box's size.
struct BoxLayout {
  std::int32_t lineHeight = 0;
  std::int32_t tabStop = 0;     // pixels from one tab column to the next
  std::vector<std::vector<std::string_view>> columns;
  std::vector<std::int32_t> columnWidths;
  std::int32_t width = 0, height = 0;  // the whole box, button and margins included
};

// Lays text out for a box no larger than mostWidth x mostHeight: lines as they are at
// the largest of the usual sizes that fits, in more columns (split at empty lines where
// there are some) when one is too tall, in smaller sizes when three are.
BoxLayout LayOutBox(TextFace& face, std::string_view text, std::int32_t mostWidth, std::int32_t mostHeight);

// The width of a line with its tabs at the stops.
std::int32_t LineWidth(TextFace& face, std::string_view line, std::int32_t tabStop);

// Shows the box and waits until it is closed (or timeoutMs, when not 0, has passed);
// false when no window could be made for it.
bool RunMessageBox(TextFace& face, const char* title, const char* text, BoxIcon icon, std::uint32_t timeoutMs);

}  // namespace zarn::player::sdl
