/*
 * Keeps two counted holds on the screen, one on the shared surface service and one on a mode
 * changed outside it. The first user opens the service and the last closes it; the settings path
 * is refused while the service has users. Both paths take the request stored beforehand, walk its
 * depths until the screen reports the one just set, clear the request and reread the screen into
 * the shared state.
 */
#include "display/display_modes.h"

#include "display/display_buffer.h"
#include "display/display_device.h"
#include "display/display_state.h"
#include "display/overlay.h"

namespace zarn {

DepthOrder DepthOrderOf(std::uint32_t depthValue) {
  switch (depthValue) {
    case 8: case 16: case 24: case 32: return {{depthValue, 0, 0, 0}};
    case 1: return {{16, 32, 24, 0}};
    case 2: return {{32, 24, 16, 0}};
    case 3: return {{32, 24, 0, 0}};
    default: return {{0, 0, 0, 0}};
  }
}

void RequestDisplayMode(std::uint32_t width, std::uint32_t height, std::uint32_t depthValue) {
  Display().request = {width, height, depthValue};
}

namespace {

// A request counts only when it names width, height and a depth value.
bool RequestCounts(bool changeMode) {
  const RequestedMode& r = Display().request;
  return changeMode && r.width != 0 && r.height != 0 && r.depthValue != 0;
}

void ReadScreen(DisplayWindow window) {
  const ScreenMetrics m = ActiveDisplayDevice().ReadScreen(window);
  DisplayState& s = Display();
  s.screenWidth = m.width;
  s.screenHeight = m.height;
  s.screenBits = m.bits;
}

void CloseService() {
  ActiveDisplayDevice().CloseService();
  Display().serviceOpen = false;
}

}  // namespace

bool AcquireSurfaceService(DisplayWindow window, bool changeMode) {
  DisplayState& s = Display();
  const DisplayDevice& device = ActiveDisplayDevice();
  // Later users only join: changeMode is ignored for them and a stored request stays pending.
  if (s.serviceUsers > 0) {
    ++s.serviceUsers;
    return true;
  }
  if (!s.serviceLooked) {
    s.serviceLooked = true;
    s.serviceFound = device.FindService();
  }
  if (!s.serviceFound) return false;
  if (!device.OpenService(window)) return false;
  s.serviceOpen = true;
  const bool exclusive = RequestCounts(changeMode);
  if (!device.SetScreenUse(window, exclusive)) {
    CloseService();
    return false;
  }
  if (exclusive) {
    const RequestedMode r = s.request;
    const DepthOrder order = DepthOrderOf(r.depthValue);
    // A refused depth is skipped, and one the screen does not report back gives way to the next,
    // unless it is the last in the order. For depth value 1, a 16-bit mode that reads back as 32
    // leads to a try at 32.
    for (std::uint32_t i = 0; i < 4 && order.depths[i] != 0; ++i) {
      if (!device.SetScreenMode(r.width, r.height, order.depths[i])) continue;
      const bool last = i == 3 || order.depths[i + 1] == 0;
      if (device.ReadScreen(window).bits == order.depths[i] || last) break;
    }
    s.request = {};
  }
  if (!device.OpenScreenSurface()) {
    CloseService();
    return false;
  }
  const StretchAbilities caps = device.Stretching();
  s.overlayCaps = caps.overlay;
  s.blitCaps = caps.blit;
  DevicePixelFormat screen{};
  device.SurfaceFormat(device.ScreenSurface(), &screen);
  s.screenBytesPerPixel = screen.bits / 8;
  ReadScreen(window);
  // The key depends on screenBits, so ReadScreen has to run first.
  s.colourKey = ColourKeyFor(s.screenBits, screen.red, screen.blue);
  // Counted only once the screen surface is open, so a failed open leaves 0 users and the next
  // call starts again.
  s.serviceUsers = 1;
  return true;
}

void ReleaseSurfaceService() {
  DisplayState& s = Display();
  if (s.serviceUsers == 0) return;
  if (--s.serviceUsers == 0) CloseService();
}

std::uint32_t ChangeModeBySettings(DisplayWindow window, bool changeMode) {
  DisplayState& s = Display();
  const DisplayDevice& device = ActiveDisplayDevice();
  if (s.serviceUsers > 0) return 0;
  if (RequestCounts(changeMode)) {
    const RequestedMode r = s.request;
    const DepthOrder order = DepthOrderOf(r.depthValue);
    bool obtained = false;
    for (std::uint32_t i = 0; i < 4 && order.depths[i] != 0 && !obtained; ++i) {
      if (!device.SwitchScreenMode(window, r.width, r.height, order.depths[i])) continue;
      s.settingsChangeInForce = true;
      if (device.ReadScreen(window).bits == order.depths[i]) {
        obtained = true;
      } else {
        // A mode of another depth is undone before the next try.
        device.RestoreScreenMode(window, false);
        s.settingsChangeInForce = false;
      }
    }
    // Reached when no listed depth held, or at once for a depth value with an empty order, such as
    // 5. The depth that results is not checked.
    if (!obtained && device.SwitchScreenMode(window, r.width, r.height, 0)) {
      s.settingsChangeInForce = true;
    }
    s.request = {};
  }
  ReadScreen(window);
  s.screenBytesPerPixel = s.screenBits / 8;
  // The reference counts even when no mode changed, so each 1 returned needs one
  // ReleaseDisplaySettings.
  ++s.settingsUsers;
  return 1;
}

void ReleaseDisplaySettings(DisplayWindow window) {
  DisplayState& s = Display();
  if (s.settingsUsers == 0) return;
  if (--s.settingsUsers == 0 && s.settingsChangeInForce) {
    ActiveDisplayDevice().RestoreScreenMode(window, true);
    s.settingsChangeInForce = false;
  }
}

}  // namespace zarn
