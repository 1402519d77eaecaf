// The window a display buffer presents into, as the display side sees it.
#pragma once
#include <cstdint>

namespace zarn {

// An HWND on Windows, an SDL_Window* elsewhere. The player creates and owns it.
using DisplayWindow = void*;

// Where a window lies on the screen, all in screen pixels.
struct WindowGeometry {
  std::int32_t windowLeft, windowTop;      // outer top-left
  std::int32_t windowWidth, windowHeight;  // outer size
  std::int32_t clientLeft, clientTop;      // the client area's top-left
  std::int32_t clientWidth, clientHeight;
};

// Reads the window's geometry through the display device in use; false when the window
// cannot be asked.
bool ReadWindowGeometry(DisplayWindow window, WindowGeometry* geometry);

}  // namespace zarn
