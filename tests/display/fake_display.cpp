/*
 * Plays a display system in plain memory, so that display code can run without a screen. The
 * device table's entries take no context and reach the live FakeDisplay through its static
 * pointer; the constructor installs the table and the destructor takes it out again. Entries read
 * the scripted fields to decide whether a call succeeds, and leave log lines and counters for the
 * test to check. Surfaces, bitmaps and probes are heap objects handed out as opaque handles, which
 * the matching release entries delete. Probes and the software cursor work on the primary
 * surface's memory, which exists once OpenScreenSurface has succeeded.
 */
#include "tests/display/fake_display.h"

#include <algorithm>
#include <cstdio>

#include "display/display_state.h"

namespace zarn::test {

// Only one instance may live at a time: a second would replace the first here, and its destructor
// would leave the pointer null.
FakeDisplay* FakeDisplay::current = nullptr;

namespace {

// Does not check for null, so entries that use it need a live FakeDisplay.
FakeDisplay& F() { return *FakeDisplay::current; }
// A surface handle is simply a FakeSurface pointer, which holds for the primary as well as for
// those from NewSurface.
FakeSurface* S(DeviceSurface* s) { return reinterpret_cast<FakeSurface*>(s); }

// Bytes per pixel along a row. For YV12 that is the luma plane only; NewSurface makes room for the
// chroma with extra rows.
std::uint32_t BytesOf(const DevicePixelFormat& f) {
  if (f.fourCC == FourCCYv12) return 1;
  if (f.fourCC != 0) return 2;
  return std::max(1u, f.bits / 8);
}

// Lines are kept in call order, so a test can check the sequence as well as the calls.
void Add(const std::string& text) { F().log.push_back(text); }

// Upper case without prefix or leading zeros: 0x0801 is logged as "801".
std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

// Probe windows are 32 x 32 at a screen position.
struct Probe {
  std::int32_t x, y;
};

// Gives the first byte of a pixel of the primary, or null outside it. Before the primary is opened
// its size is 0, so every position is outside.
std::uint8_t* ScreenByte(std::int32_t x, std::int32_t y) {
  FakeSurface& p = F().primary;
  if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= p.width || static_cast<std::uint32_t>(y) >= p.height) return nullptr;
  return p.memory.data() + y * p.pitch + x * static_cast<std::int32_t>(BytesOf(p.format));
}

// Designated initialisers must follow the order in which DisplayDevice declares its members, so a
// new entry has to go in its declared place.
const DisplayDevice kFake = {
    .FindService = [] { Add("FindService"); return F().libraryPresent; },
    .OpenService =
        [](DisplayWindow) {
          Add("OpenService");
          // The call is logged even if it fails, but only a success is counted, so objectsCreated
          // can be compared with objectsReleased.
          if (F().createFails) return false;
          ++F().objectsCreated;
          return true;
        },
    .SetScreenUse =
        [](DisplayWindow, bool exclusive) {
          Add(exclusive ? "ScreenUse exclusive" : "ScreenUse shared");
          return !F().cooperationFails;
        },
    .SetScreenMode =
        [](std::uint32_t w, std::uint32_t h, std::uint32_t bits) {
          Add("SetScreenMode " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bits));
          return F().EnterMode(w, h, bits);
        },
    .OpenScreenSurface =
        [] {
          Add("OpenScreenSurface");
          if (F().primaryFails) return false;
          // The size is taken from the screen as it is now; a later mode change does not reach the
          // primary until it is opened again. The format comes from primaryFormat, not from the
          // screen's depth, so a test that changes one may have to set the other.
          FakeSurface& p = F().primary;
          p.primary = true;
          p.format = F().primaryFormat;
          p.width = F().screen.width;
          p.height = F().screen.height;
          // The 16 extra bytes expose code that takes the pitch for width times pixel size: 640
          // pixels of 4 bytes give 2576, not 2560.
          p.pitch = static_cast<std::int32_t>(p.width * BytesOf(p.format) + 16);
          p.memory.assign(static_cast<std::size_t>(p.pitch) * p.height, 0);
          return true;
        },
    .CloseService =
        [] {
          Add("CloseService");
          ++F().objectsReleased;
        },
    .Stretching = [] { return F().stretching; },
    .ScreenSurface = [] { return reinterpret_cast<DeviceSurface*>(&F().primary); },
    .ScreenSurfaceOrigin = [](DisplayWindow, std::int32_t* x, std::int32_t* y) { *x = *y = 0; },
    .ShowScreenRects = nullptr,  // writing the screen memory is enough
    .ReadScreen = [](DisplayWindow) { return F().screen; },
    .SwitchScreenMode =
        [](DisplayWindow, std::uint32_t w, std::uint32_t h, std::uint32_t bits) {
          Add("SwitchScreenMode " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bits));
          return F().EnterMode(w, h, bits);
        },
    .RestoreScreenMode =
        [](DisplayWindow, bool temporary) {
          Add(temporary ? "RestoreScreenMode temporary" : "RestoreScreenMode");
          ++F().settingsRestores;
        },
    .CreateSurface = [](SurfaceKind kind, const DevicePixelFormat* format, std::uint32_t w,
                        std::uint32_t h) -> DeviceSurface* {
      // Indexed by the value of the kind, so the order must match the enumerators of SurfaceKind.
      const char* kinds[] = {"overlay", "video", "system", "anywhere"};
      Add(std::string("CreateSurface ") + kinds[static_cast<int>(kind)] + " " + Hex(format->fourCC));
      const auto& codes = kind == SurfaceKind::Overlay ? F().overlayCodes : F().offscreenCodes;
      // Refuses only the kind that insists on video memory; the other kinds go on to the format
      // check.
      if (kind == SurfaceKind::OffscreenVideo && !F().videoMemory) return nullptr;
      // A coded format must be in the list for its kind. An RGB format is never possible as an
      // overlay, and off-screen only with rgbOffscreen.
      const bool possible = format->fourCC != 0 ? std::find(codes.begin(), codes.end(), format->fourCC) != codes.end()
                                                : kind != SurfaceKind::Overlay && F().rgbOffscreen;
      if (!possible) return nullptr;
      return reinterpret_cast<DeviceSurface*>(F().NewSurface(kind, *format, w, h));
    },
    .ReleaseSurface =
        [](DeviceSurface* s) {
          Add("ReleaseSurface");
          auto& list = F().surfaces;
          // Taken off the list before it is deleted, or the destructor would delete it again. The
          // primary is a member, not a heap object, so it must not be released here.
          list.erase(std::remove(list.begin(), list.end(), S(s)), list.end());
          --F().surfacesLive;
          delete S(s);
        },
    .SurfaceFormat =
        [](DeviceSurface* s, DevicePixelFormat* format) {
          if (s == nullptr) return false;
          *format = S(s)->format;
          return true;
        },
    .Lock =
        [](DeviceSurface* s, DeviceLock* lock) {
          FakeDisplay& f = F();
          // Counts down over the locks of all surfaces and comes before lockFails: with lostLocks
          // at 2, two locks report a loss and the third goes on. Restore does not change the
          // count.
          if (f.lostLocks > 0) {
            --f.lostLocks;
            Add("Lock lost");
            return LockStatus::Lost;
          }
          if (f.lockFails) return LockStatus::Failed;
          FakeSurface& surface = *S(s);
          // The flag stays set until Unlock, so a test can see a lock left open. YV12 reports 12
          // bits by itself, because BytesOf would make it 8.
          surface.locked = true;
          *lock = DeviceLock{surface.memory.data(), surface.pitch, surface.width, surface.height,
                             surface.format.fourCC == FourCCYv12 ? 12 : BytesOf(surface.format) * 8};
          return LockStatus::Locked;
        },
    .Restore =
        [](DeviceSurface*) {
          Add("Restore");
          // Counts attempts, including those that restoreFails turns down.
          ++F().restores;
          return !F().restoreFails;
        },
    .Unlock = [](DeviceSurface* s, void*) { S(s)->locked = false; },
    .BeginPresent = nullptr,
    .Blit =
        [](DeviceSurface*, const DeviceRect& from, const DeviceRect& to) {
          // Copies no pixels; the log line is the whole effect.
          Add("Blit " + RectText(from) + " -> " + RectText(to));
          return true;
        },
    .FillScreen =
        [](const DeviceRect& rect, std::uint32_t colour) {
          Add("Fill " + RectText(rect) + " " + Hex(colour));
          return true;
        },
    .SetOverlay =
        [](DeviceSurface*, const DeviceRect* from, const DeviceRect* to, bool shown, std::uint32_t key) {
          FakeDisplay& f = F();
          f.lastOverlayShown = shown;
          // Without a source rectangle the last rectangles keep their old values, and this flag
          // tells that they do not belong to the latest call. A caller that gives a source must
          // give a target too, since the log line reads both.
          f.lastOverlayPlaced = from != nullptr;
          if (from != nullptr) f.lastOverlayFrom = *from;
          if (to != nullptr) f.lastOverlayTo = *to;
          Add(std::string("Overlay ") + (shown ? "shown" : "hidden") +
              (from != nullptr ? " " + RectText(*from) + " -> " + RectText(*to) : "") + " key " + Hex(key));
          return true;
        },
    .EndPresent = [](DisplayWindow) {},
    .CreateWindowClip =
        [] {
          Add("CreateWindowClip");
          // Just a handle that is not null; the clip entries never look inside it.
          return reinterpret_cast<DeviceClip*>(&F());
        },
    .BindWindowClip = [](DeviceClip*, DisplayWindow) { Add("BindWindowClip"); },
    .ClipScreen = [](DeviceClip* clip) { Add(clip != nullptr ? "ClipOn" : "ClipOff"); },
    .ReleaseWindowClip = [](DeviceClip*) { Add("ReleaseWindowClip"); },
    .ScreenBitFields =
        [](DisplayWindow, std::uint32_t* red) {
          *red = F().screenRedMask;
          return F().screenBitFields;
        },
    .CreateBitmap = [](DisplayWindow, const BitmapLayout& l, std::uint8_t** pixels) -> DeviceBitmap* {
      Add("CreateBitmap " + std::to_string(l.width) + "x" + std::to_string(l.height) + "x" +
          std::to_string(l.bitsPerPixel) + (l.bitFields ? " fields " : " plain ") + Hex(l.red) + " " + Hex(l.green) +
          " " + Hex(l.blue));
      if (F().bitmapFails) return nullptr;
      // The handle is the vector itself, so DestroyBitmap can free it, and the pixel pointer stays
      // valid until then because the vector is never resized.
      auto* memory = new std::vector<std::uint8_t>(static_cast<std::size_t>(l.width) * (l.bitsPerPixel / 8) * l.height + 64);
      *pixels = memory->data();
      return reinterpret_cast<DeviceBitmap*>(memory);
    },
    .StretchBitmap =
        [](DeviceBitmap*, DisplayWindow, const DeviceRect& to, const DeviceRect& from) {
          // Logs the source first, although the target comes first in the parameters, and gives
          // each as position and size rather than as edges.
          Add("Stretch " + std::to_string(from.left) + "," + std::to_string(from.top) + " " +
              std::to_string(from.right - from.left) + "x" + std::to_string(from.bottom - from.top) + " -> " +
              std::to_string(to.left) + "," + std::to_string(to.top) + " " + std::to_string(to.right - to.left) + "x" +
              std::to_string(to.bottom - to.top));
        },
    .DestroyBitmap =
        [](DeviceBitmap* bitmap) {
          Add("DestroyBitmap");
          delete reinterpret_cast<std::vector<std::uint8_t>*>(bitmap);
        },
    .ReadWindow =
        [](DisplayWindow, WindowGeometry* g) {
          *g = F().window;
          return true;
        },
    .WindowVisible = [](DisplayWindow) { return F().visible; },
    .HasMouse = [] { return F().mouse; },
    .CursorPosition =
        [](std::int32_t* x, std::int32_t* y) {
          *x = F().cursorX;
          *y = F().cursorY;
          return true;
        },
    .CursorSize = [](std::uint32_t* w, std::uint32_t* h) { *w = *h = F().cursorSize; },
    .ShowCursor =
        [](bool show) {
          FakeDisplay& f = F();
          // The cursor shows while the count is 0 or more, and the screen changes only when that
          // line is crossed. From 0, two hides give -1 and -2, and only the first removes the
          // cursor; of the two shows that follow, only the second draws it again.
          const bool was = f.cursorCount >= 0;
          f.cursorCount += show ? 1 : -1;
          if (was != (f.cursorCount >= 0)) f.CursorShown(f.cursorCount >= 0);
          Add(show ? "ShowCursor" : "HideCursor");
          return f.cursorCount;
        },
    .WindowCursor = [](DisplayWindow) { return reinterpret_cast<DeviceCursor*>(&F().cursorSize); },
    .SetCursor = [](DeviceCursor* cursor) { return cursor; },
    .CreateProbe =
        [](DeviceCursor*, std::int32_t x, std::int32_t y) {
          ++F().probes;
          Add("Probe");
          return reinterpret_cast<DeviceProbe*>(new Probe{x, y});
        },
    .ProbeFromScreen =
        [](DeviceProbe* probe, std::int32_t* x, std::int32_t* y) {
          *x -= reinterpret_cast<Probe*>(probe)->x;
          *y -= reinterpret_cast<Probe*>(probe)->y;
        },
    .ReadProbePixel = [](DeviceProbe* probe, std::int32_t x, std::int32_t y) -> std::uint32_t {
      const Probe* p = reinterpret_cast<Probe*>(probe);
      const std::uint8_t* byte = ScreenByte(p->x + x, p->y + y);
      // Only the first byte of the pixel is read, and a position off the screen reads as 0.
      return byte != nullptr ? *byte : 0;
    },
    .WriteProbePixel =
        [](DeviceProbe* probe, std::int32_t x, std::int32_t y, std::uint32_t colour) {
          const Probe* p = reinterpret_cast<Probe*>(probe);
          // Keeps the low 8 bits of the colour, and drops writes off the screen.
          if (std::uint8_t* byte = ScreenByte(p->x + x, p->y + y)) *byte = static_cast<std::uint8_t>(colour);
        },
    .DestroyProbe = [](DeviceProbe* probe) { delete reinterpret_cast<Probe*>(probe); },
    .DrawLayer = nullptr,
    .StyleName = nullptr,
};

}  // namespace

FakeDisplay::FakeDisplay() {
  // Set first here and cleared last in the destructor, so an entry called while the state is reset
  // or the device changed still finds its instance.
  current = this;
  ResetDisplayState();
  UseDisplayDevice(&kFake);
}

FakeDisplay::~FakeDisplay() {
  // Frees the surfaces the tested code did not release.
  for (FakeSurface* s : surfaces) delete s;
  UseDisplayDevice(nullptr);
  ResetDisplayState();
  current = nullptr;
}

const DisplayDevice& FakeDisplay::Device() { return kFake; }

std::vector<std::string> FakeDisplay::Logged(const std::string& prefix) const {
  std::vector<std::string> out;
  // Matching is by prefix alone, so "Restore" also finds the "RestoreScreenMode" lines.
  for (const std::string& line : log)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

// Changes the reported metrics only; the primary's memory keeps its size.
void FakeDisplay::UseScreen(std::uint32_t width, std::uint32_t height, std::uint32_t bits) { screen = {width, height, bits}; }

bool FakeDisplay::EnterMode(std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
  for (const FakeMode& m : modes) {
    // A depth of 0 accepts any, and the first mode in the list that fits wins. If none fits, the
    // screen stays as it was.
    if (m.width == width && m.height == height && (bits == 0 || m.bits == bits)) {
      // A mode may give another depth than the one asked for: bits 32 with yieldsBits 16 is found
      // as 32 but leaves the screen at 16.
      UseScreen(width, height, m.yieldsBits != 0 ? m.yieldsBits : m.bits);
      return true;
    }
  }
  return false;
}

FakeSurface* FakeDisplay::NewSurface(SurfaceKind kind, const DevicePixelFormat& format, std::uint32_t width,
                                     std::uint32_t height) {
  auto* s = new FakeSurface;
  s->kind = kind;
  s->format = format;
  s->width = width;
  s->height = height;
  // The width is rounded up to even, as packed formats store pixels in pairs, and 8 bytes of
  // padding follow: width 3 at 2 bytes gives 4 * 2 + 8 = 16.
  s->pitch = static_cast<std::int32_t>(((width + 1) & ~1u) * BytesOf(format) + 8);
  // The chroma planes need half as much again as the luma; doubling the rows covers that with room
  // to spare.
  const std::size_t rows = format.fourCC == FourCCYv12 ? height * 2 : height;
  // A fill that is not black, so pixels nobody wrote can be told from cleared ones.
  s->memory.assign(static_cast<std::size_t>(s->pitch) * rows, 0xEE);
  surfaces.push_back(s);
  ++surfacesLive;
  return s;
}

// Stands in for a driver that draws the cursor into screen memory, as one byte. Whatever is
// written to that byte while the cursor is drawn is lost when it hides, because the saved byte is
// put back. The position must not change in between, or the byte goes back to the wrong place.
void FakeDisplay::CursorShown(bool shown) {
  if (!softwareCursor) return;
  std::uint8_t* byte = ScreenByte(cursorX, cursorY);
  if (byte == nullptr) return;
  // The drawn_ check keeps a second show from saving the cursor's own 0x77 as the background.
  if (shown && !drawn_) {
    underCursor_ = *byte;  // the driver keeps what is under the cursor and draws it
    *byte = 0x77;
    drawn_ = true;
  } else if (!shown && drawn_) {
    *byte = underCursor_;
    drawn_ = false;
  }
}

// Edges in the order left, top, right, bottom, as the blit, fill and overlay log lines show them;
// tests that compare whole lines depend on this form.
std::string RectText(const DeviceRect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

}  // namespace zarn::test
