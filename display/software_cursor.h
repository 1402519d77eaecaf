// A mouse cursor that the display driver draws into screen memory: the test that finds
// it out, and the hiding of such a cursor while a lock writes the screen under it.
#pragma once
#include <cstdint>

namespace zarn {

struct DeviceSurface;
struct DeviceCursor;
struct DisplayBuffer;

// 1 when the cursor is drawn into the screen surface's memory, else 0 (also when the
// system has no mouse or the surface cannot be locked). Cached for the same cursor,
// surface address and depth.
std::uint32_t TestSoftwareCursor(DeviceSurface* screen, DeviceCursor* cursor);

// At lock: hides the cursor completely when it may overlap the picture, counting the
// hide requests in cursorHideCount.
void HideCursorOverPicture(DisplayBuffer& buffer);
// At unlock (or a failed lock): as many show requests as the lock made hide requests.
void ShowCursorAgain(DisplayBuffer& buffer);

}  // namespace zarn
