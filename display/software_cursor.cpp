#include "display/software_cursor.h"

#include "display/display_buffer.h"
#include "display/display_device.h"
#include "display/display_state.h"

namespace zarn {

namespace {

// A display count moves by one per request; a device that never gets there is given up.
constexpr int kMaxCursorRequests = 256;

// Hide requests until the count is negative; answers how many were made.
std::uint32_t HideCompletely(const DisplayDevice& device) {
  std::uint32_t made = 0;
  for (int i = 0; i < kMaxCursorRequests; ++i) {
    ++made;
    if (device.ShowCursor(false) < 0) break;
  }
  return made;
}

// Show or hide requests until the count is `target`; `count` is the count now.
void BringCountTo(const DisplayDevice& device, std::int32_t count, std::int32_t target) {
  for (int i = 0; i < kMaxCursorRequests && count != target; ++i) count = device.ShowCursor(count < target);
}

// Locks the screen surface, restoring it while the lock reports it lost.
bool LockScreen(const DisplayDevice& device, DeviceSurface* screen, DeviceLock* lock) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const LockStatus status = device.Lock(screen, lock);
    if (status == LockStatus::Locked) return true;
    if (status != LockStatus::Lost || !device.Restore(screen)) return false;
  }
  return false;
}

std::uint32_t RunCursorExperiment(const DisplayDevice& device, DeviceSurface* screen, DeviceCursor* cursor,
                                  const DeviceLock& where) {
  std::int32_t cursorX = 0, cursorY = 0;
  device.CursorPosition(&cursorX, &cursorY);
  DeviceProbe* probe = device.CreateProbe(cursor, cursorX - 16, cursorY - 16);
  if (probe == nullptr) return 0;
  std::int32_t probeX = cursorX, probeY = cursorY;
  device.ProbeFromScreen(probe, &probeX, &probeY);

  // The count before the test is one above what the first hide request answers.
  std::int32_t count = device.ShowCursor(false);
  const std::int32_t before = count + 1;
  while (count >= 0) {
    const std::int32_t next = device.ShowCursor(false);
    if (next >= count) break;  // a device that does not count down
    count = next;
  }
  const std::uint32_t first = device.ReadProbePixel(probe, probeX, probeY);

  DeviceCursor* previous = device.SetCursor(cursor);
  for (int i = 0; i < kMaxCursorRequests && count < 0; ++i) count = device.ShowCursor(true);
  device.SetCursor(cursor);

  std::uint32_t result = 0;
  DeviceLock lock{};
  const bool inside = cursorX >= 0 && cursorY >= 0 && static_cast<std::uint32_t>(cursorX) < where.width &&
                      static_cast<std::uint32_t>(cursorY) < where.height;
  if (inside && LockScreen(device, screen, &lock)) {
    lock.address[static_cast<std::ptrdiff_t>(cursorY) * lock.pitch + cursorX * static_cast<std::int32_t>(lock.bits) / 8] =
        first == 0 ? 0xFF : 0;
    device.Unlock(screen, lock.address);
    for (int i = 0; i < kMaxCursorRequests && count >= 0; ++i) count = device.ShowCursor(false);
    if (device.ReadProbePixel(probe, probeX, probeY) == first) {
      result = 1;  // taking the cursor away put back what was under it: our byte is gone
    } else {
      device.WriteProbePixel(probe, probeX, probeY, first);
    }
  }
  device.DestroyProbe(probe);
  BringCountTo(device, count, before);
  device.SetCursor(previous);
  return result;
}

}  // namespace

std::uint32_t TestSoftwareCursor(DeviceSurface* screen, DeviceCursor* cursor) {
  const DisplayDevice& device = ActiveDisplayDevice();
  if (device.HasMouse == nullptr || !device.HasMouse() || screen == nullptr) return 0;
  DeviceLock lock{};
  if (!LockScreen(device, screen, &lock)) return 0;
  device.Unlock(screen, lock.address);

  CursorTestCache& cache = Display().cursorCache;
  if (cache.valid && cache.cursor == cursor && cache.address == lock.address && cache.bits == lock.bits) {
    return cache.result;
  }
  const std::uint32_t result = RunCursorExperiment(device, screen, cursor, lock);
  cache = {true, cursor, lock.address, lock.bits, result};
  return result;
}

void HideCursorOverPicture(DisplayBuffer& b) {
  b.cursorHideCount = 0;
  const DisplayDevice& device = ActiveDisplayDevice();
  if (device.CursorPosition == nullptr) return;
  DisplayState& s = Display();
  if (!s.cursorSizeKnown) {
    device.CursorSize(&s.cursorWidth, &s.cursorHeight);
    s.cursorSizeKnown = true;
  }
  std::int32_t x = 0, y = 0;
  if (!device.CursorPosition(&x, &y)) return;
  const std::int64_t right = static_cast<std::int64_t>(x) + s.cursorWidth;
  const std::int64_t bottom = static_cast<std::int64_t>(y) + s.cursorHeight;
  const bool overlaps = x < static_cast<std::int64_t>(b.screenX) + b.width && right > b.screenX &&
                        y < static_cast<std::int64_t>(b.screenY) + b.height && bottom > b.screenY;
  if (overlaps) b.cursorHideCount = HideCompletely(device);
}

void ShowCursorAgain(DisplayBuffer& b) {
  const DisplayDevice& device = ActiveDisplayDevice();
  for (std::uint32_t i = 0; i < b.cursorHideCount; ++i) device.ShowCursor(true);
  b.cursorHideCount = 0;
}

}  // namespace zarn
