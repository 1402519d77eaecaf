/*
 * Holds the one display state of the process, including its last error text, and picks the device
 * that calls go through: the one set by UseDisplayDevice, or the platform's when that is null.
 */
#include "display/display_state.h"

#include <cstring>

#include "display/display_device.h"

namespace zarn {

namespace {

DisplayState state{};
const DisplayDevice* chosenDevice = nullptr;

}  // namespace

DisplayState& Display() { return state; }

void ResetDisplayState() { state = DisplayState{}; }

void SetDisplayError(const char* text) {
  // strncpy writes no terminator when the text fills the space, so the last byte is set by hand;
  // longer texts are cut to 255 characters.
  std::strncpy(state.error, text, sizeof state.error - 1);
  state.error[sizeof state.error - 1] = '\0';
}

void ClearDisplayError() { state.error[0] = '\0'; }

bool HasDisplayError() { return state.error[0] != '\0'; }

const char* GetDisplayError() { return state.error; }

const DisplayDevice& ActiveDisplayDevice() { return chosenDevice != nullptr ? *chosenDevice : PlatformDisplayDevice(); }

void UseDisplayDevice(const DisplayDevice* device) { chosenDevice = device; }

bool ReadWindowGeometry(DisplayWindow window, WindowGeometry* geometry) {
  return geometry != nullptr && ActiveDisplayDevice().ReadWindow(window, geometry);
}

}  // namespace zarn
