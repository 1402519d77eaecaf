/*
 * Changes the screen mode along one of two reference-counted paths: exclusive mode on the
 * presentation object, or the display settings. Both take the pending request from the shared
 * state, walk the depth order it yields, clear the request after the walk and then refresh the
 * screen fields. The settings path refuses while the object has users, so its callers must be
 * ready to join the object instead.
 */
#include "display/display_modes.h"

#include "display/display_buffer.h"
#include "display/display_device.h"
#include "display/display_state.h"
#include "display/overlay.h"
#include "display/stretch_rules.h"

namespace zarn {

DepthOrder DepthOrderOf(std::uint32_t depthValue) {
  // 8, 16, 24 and 32 name one exact depth, while 1 to 3 name a preference list: 2 tries 32, then
  // 24, then 16. An unknown value gives a list that ends at once, so no depth is tried.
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

void ReleaseObject() {
  ActiveDisplayDevice().ReleaseObject();
  Display().objectExists = false;
}

}  // namespace

bool AcquireDirectDraw(DisplayWindow window, bool changeMode) {
  DisplayState& s = Display();
  const DisplayDevice& device = ActiveDisplayDevice();
  // Later users only raise the count; the mode stays as it is and a pending request stays pending.
  if (s.objectUsers > 0) {
    ++s.objectUsers;
    return true;
  }
  if (!s.libraryLooked) {
    s.libraryLooked = true;
    s.libraryFound = device.FindLibrary();
  }
  if (!s.libraryFound) return false;
  if (!device.CreateObject(window)) return false;
  s.objectExists = true;
  const bool exclusive = RequestCounts(changeMode);
  if (!device.SetCooperation(window, exclusive)) {
    ReleaseObject();
    return false;
  }
  if (exclusive) {
    const RequestedMode r = s.request;
    const DepthOrder order = DepthOrderOf(r.depthValue);
    for (std::uint32_t i = 0; i < 4 && order.depths[i] != 0; ++i) {
      if (!device.SetMode(r.width, r.height, order.depths[i])) continue;
      // A mode that is accepted but reads back at another depth is passed over, unless it is the
      // last. With value 1, a 16 that reads back as 32 moves on to 32, while an accepted 24 ends
      // the walk whatever it reads back.
      const bool last = i == 3 || order.depths[i + 1] == 0;
      if (device.ReadScreen(window).bits == order.depths[i] || last) break;
    }
    s.request = {};
  }
  if (!device.CreatePrimary()) {
    ReleaseObject();
    return false;
  }
  const StretchCapsPair caps = StretchCapsFromFx(device.FxCaps());
  s.overlayCaps = caps.overlay;
  s.blitCaps = caps.blit;
  DevicePixelFormat primary{};
  device.SurfaceFormat(device.Primary(), &primary);
  s.screenBytesPerPixel = primary.bits / 8;
  ReadScreen(window);
  // Uses screenBits, so ReadScreen has to come first.
  s.colourKey = ColourKeyFor(s.screenBits, primary.red, primary.blue);
  // Set last, so a failure above leaves the count at 0 and the next call starts afresh.
  s.objectUsers = 1;
  return true;
}

void ReleaseDirectDraw() {
  DisplayState& s = Display();
  // The count is unsigned; a surplus release would otherwise wrap it.
  if (s.objectUsers == 0) return;
  if (--s.objectUsers == 0) ReleaseObject();
}

std::uint32_t ChangeDisplayModeGdi(DisplayWindow window, bool changeMode) {
  DisplayState& s = Display();
  const DisplayDevice& device = ActiveDisplayDevice();
  if (s.objectUsers > 0) return 0;
  if (RequestCounts(changeMode)) {
    const RequestedMode r = s.request;
    const DepthOrder order = DepthOrderOf(r.depthValue);
    bool obtained = false;
    for (std::uint32_t i = 0; i < 4 && order.depths[i] != 0 && !obtained; ++i) {
      if (!device.ChangeSettings(window, r.width, r.height, order.depths[i], SettingsBitsWidthHeight)) continue;
      s.settingsChangeInForce = true;
      // Here the depth must read back exactly, even for the last entry; a mode that does not is
      // undone before the next try.
      if (device.ReadScreen(window).bits == order.depths[i]) {
        obtained = true;
      } else {
        device.RestoreSettings(window, false);
        s.settingsChangeInForce = false;
      }
    }
    // No listed depth held, so the size is asked for alone.
    if (!obtained && device.ChangeSettings(window, r.width, r.height, 0, SettingsWidthHeight)) {
      s.settingsChangeInForce = true;
    }
    s.request = {};
  }
  ReadScreen(window);
  s.screenBytesPerPixel = s.screenBits / 8;
  ++s.settingsUsers;
  return 1;
}

void ReleaseDisplaySettings(DisplayWindow window) {
  DisplayState& s = Display();
  if (s.settingsUsers == 0) return;
  if (--s.settingsUsers == 0 && s.settingsChangeInForce) {
    ActiveDisplayDevice().RestoreSettings(window, true);
    s.settingsChangeInForce = false;
  }
}

}  // namespace zarn
