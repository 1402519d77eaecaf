// A display device whose system the test scripts: which objects can be made, which
// modes the screen has, what the surfaces' formats are, which locks find a surface
// lost, where the window and the cursor are. It records what was asked of it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "display/display_device.h"

namespace zarn::test {

struct FakeMode {
  std::uint32_t width, height, bits;
  std::uint32_t yieldsBits = 0;  // the depth the screen really gets (0: bits)
};

struct FakeSurface {
  bool primary = false;
  SurfaceKind kind = SurfaceKind::OffscreenVideo;
  DevicePixelFormat format{};
  std::uint32_t width = 0, height = 0;
  std::int32_t pitch = 0;
  std::vector<std::uint8_t> memory;
  bool locked = false;
};

class FakeDisplay {
 public:
  FakeDisplay();   // installs itself as the display device, with a fresh display state
  ~FakeDisplay();  // back to the system's device, fresh state
  FakeDisplay(const FakeDisplay&) = delete;
  FakeDisplay& operator=(const FakeDisplay&) = delete;

  // --- The scripted system.
  bool libraryPresent = true;
  bool createFails = false;
  bool cooperationFails = false;
  bool primaryFails = false;
  StretchAbilities stretching{0, 0};
  DevicePixelFormat primaryFormat{0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
  ScreenMetrics screen{640, 480, 32};
  std::vector<FakeMode> modes;           // the modes SetScreenMode and SwitchScreenMode accept
  std::vector<std::uint32_t> overlayCodes;  // four-character codes of possible overlays
  std::vector<std::uint32_t> offscreenCodes;
  bool rgbOffscreen = true;
  bool videoMemory = true;  // off-screen surfaces can be had in video memory
  int lostLocks = 0;         // the next locks of any surface find it lost
  bool restoreFails = false;
  bool lockFails = false;
  bool bitmapFails = false;
  bool screenBitFields = true;
  std::uint32_t screenRedMask = 0xF800;
  WindowGeometry window{96, 40, 328, 278, 100, 70, 320, 244};
  bool visible = true;
  // The mouse: a cursor at (cursorX, cursorY) that is drawn into screen memory when
  // softwareCursor is set (saving and putting back what is under it).
  bool mouse = false;
  bool softwareCursor = false;
  std::int32_t cursorX = 10, cursorY = 10;
  std::int32_t cursorCount = 0;
  std::uint32_t cursorSize = 32;

  // --- What was done.
  std::vector<std::string> log;
  int objectsCreated = 0, objectsReleased = 0;
  int restores = 0;
  int settingsRestores = 0;
  int surfacesLive = 0;
  int probes = 0;
  std::vector<FakeSurface*> surfaces;  // live surfaces (not the primary)
  FakeSurface primary;
  bool lastOverlayShown = false;
  bool lastOverlayPlaced = false;  // the last change gave rectangles
  DeviceRect lastOverlayFrom{}, lastOverlayTo{};

  // The log lines that start with prefix.
  std::vector<std::string> Logged(const std::string& prefix) const;
  // Makes the current screen the one a mode gives.
  void UseScreen(std::uint32_t width, std::uint32_t height, std::uint32_t bits);

  static FakeDisplay* current;
  static const DisplayDevice& Device();

  // Device entries (public for the table).
  FakeSurface* NewSurface(SurfaceKind kind, const DevicePixelFormat& format, std::uint32_t width, std::uint32_t height);
  bool EnterMode(std::uint32_t width, std::uint32_t height, std::uint32_t bits);
  void CursorShown(bool shown);

 private:
  std::uint8_t underCursor_ = 0;
  bool drawn_ = false;
};

std::string RectText(const DeviceRect& r);

}  // namespace zarn::test
