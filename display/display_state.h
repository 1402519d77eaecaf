// The process-wide display state: the shared surface service and its users, a mode
// change outside the service and its users, the screen, the capabilities, the
// colour key, the requested screen mode, the last error text and the cursor test's
// cache. Player thread only; not locked.
#pragma once
#include <cstdint>

namespace zarn {

struct DeviceCursor;

struct RequestedMode {
  std::uint32_t width, height, depthValue;
};

struct CursorTestCache {
  bool valid;
  DeviceCursor* cursor;
  std::uint8_t* address;
  std::uint32_t bits;
  std::uint32_t result;
};

struct DisplayState {
  // The surface service: looked for once; a missing one is not looked for again.
  bool serviceLooked;
  bool serviceFound;
  bool serviceOpen;
  std::uint32_t serviceUsers;
  // A mode change outside the service.
  std::uint32_t settingsUsers;
  bool settingsChangeInForce;
  // Capabilities as StretchCaps classes.
  std::uint32_t overlayCaps, blitCaps;
  // The screen.
  std::uint32_t screenBytesPerPixel, screenWidth, screenHeight, screenBits;
  std::uint32_t colourKey;
  RequestedMode request;
  char error[256];
  CursorTestCache cursorCache;
  bool cursorSizeKnown;
  std::uint32_t cursorWidth, cursorHeight;
};

DisplayState& Display();
// Back to the state of a fresh process. For tests.
void ResetDisplayState();

void SetDisplayError(const char* text);
void ClearDisplayError();
bool HasDisplayError();

// The error texts (the same on every system).
inline constexpr const char* kNoSurfaceServiceText = "DirectDraw is not available";
inline constexpr const char* kNoWindowBitmapText = "Unable to create DIBSection.";
inline constexpr const char* kPaletteModeText = "256 color mode not supported.";
inline constexpr const char* kVideoModeText = "Video mode not supported.";
inline constexpr const char* kNoStyleText = "No capable blitting style available.";

}  // namespace zarn
