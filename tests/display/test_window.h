// A real window for the tests that show pictures and read them back: a Win32 pop-up
// window on Windows, an SDL window elsewhere (on SDL's headless video drivers unless
// told otherwise). The window is the player's kind of window: the display buffer only
// presents into it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/display_window.h"

namespace zarn::test {

class TestWindow {
 public:
  virtual ~TestWindow() = default;
  // A visible window whose client area is width x height at screen (x, y); null with
  // the reason when the system has no such window.
  static std::unique_ptr<TestWindow> Create(std::int32_t x, std::int32_t y, std::uint32_t width,
                                            std::uint32_t height, std::string* why);
  virtual DisplayWindow handle() const = 0;
  // Handles the messages that are waiting.
  virtual void Pump() = 0;
  // A new client size.
  virtual void Resize(std::uint32_t width, std::uint32_t height) = 0;
  // What the client area shows, row by row, as 32-bit words 0x00RRGGBB; empty when
  // it cannot be read.
  virtual std::vector<std::uint32_t> ReadClient(std::uint32_t width, std::uint32_t height) = 0;
};

// Prepares the system's windowing for the tests; false with the reason when it has
// none here (the tests are then skipped). On SDL, driver names the video driver.
bool StartTestWindows(const char* driver, std::string* why);
void StopTestWindows();

}  // namespace zarn::test
