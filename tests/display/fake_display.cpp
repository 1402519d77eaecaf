/*
 * Runs the display code without a real screen: a table of device callbacks answers from the
 * settings of the current FakeDisplay and logs most calls as text that tests compare in order.
 * Constructing a FakeDisplay installs the table and destroying it removes it, so buffers must be
 * opened and closed within its lifetime. Surfaces and DIBs are plain heap memory, and the handles
 * given out are addresses cast to the device's types. Blits, fills and stretches are only logged,
 * while the probes and the software cursor read and write single bytes of the primary surface's
 * memory.
 */
#include "tests/display/fake_display.h"

#include <algorithm>
#include <cstdio>

#include "display/display_state.h"

namespace zarn::test {

// The callbacks are plain functions without captures, so this pointer is their only way to the
// script. The fake constructed last is the one in use.
FakeDisplay* FakeDisplay::current = nullptr;

namespace {

// Not checked for null: the callbacks may run only while a FakeDisplay is alive.
FakeDisplay& F() { return *FakeDisplay::current; }
FakeSurface* S(DeviceSurface* s) { return reinterpret_cast<FakeSurface*>(s); }

// Bytes per pixel as used for the pitch. Yv12 counts its luma plane only, the other coded formats
// are taken as 2 bytes, and RGB depths below 8 still give 1.
std::uint32_t BytesOf(const DevicePixelFormat& f) {
  if (f.fourCC == FourCCYv12) return 1;
  if (f.fourCC != 0) return 2;
  return std::max(1u, f.bits / 8);
}

void Add(const std::string& text) { F().log.push_back(text); }

std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

// Probe windows are 32 x 32 at a screen position.
struct Probe {
  std::int32_t x, y;
};

// Address of the first byte of a screen pixel, or null outside the primary surface. On a 32-bit
// screen 640 wide the pitch is 640 * 4 + 16 = 2576, so (100,70) lies at 70 * 2576 + 400 = 180720.
std::uint8_t* ScreenByte(std::int32_t x, std::int32_t y) {
  FakeSurface& p = F().primary;
  if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= p.width || static_cast<std::uint32_t>(y) >= p.height) return nullptr;
  return p.memory.data() + y * p.pitch + x * static_cast<std::int32_t>(BytesOf(p.format));
}

// The entries are matched to the members of DisplayDevice by position alone, so both must keep the
// same order. A null entry marks an optional step that this device does not have.
const DisplayDevice kFake = {
    [] { Add("FindLibrary"); return F().libraryPresent; },
    [](DisplayWindow) {
      Add("CreateObject");
      // The call is logged before it can fail, but only successes are counted, so the count can be
      // compared with the releases.
      if (F().createFails) return false;
      ++F().objectsCreated;
      return true;
    },
    [](DisplayWindow, bool exclusive) {
      Add(exclusive ? "Cooperation exclusive" : "Cooperation normal");
      return !F().cooperationFails;
    },
    [](std::uint32_t w, std::uint32_t h, std::uint32_t bits) {
      Add("SetMode " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bits));
      return F().EnterMode(w, h, bits);
    },
    [] {
      Add("CreatePrimary");
      if (F().primaryFails) return false;
      FakeSurface& p = F().primary;
      p.primary = true;
      p.format = F().primaryFormat;
      // The size is taken from the screen as it is now, so a mode change has to come before the
      // primary surface is created.
      p.width = F().screen.width;
      p.height = F().screen.height;
      // The 16 spare bytes make the pitch differ from the row's length, which exposes code that
      // steps rows by the width.
      p.pitch = static_cast<std::int32_t>(p.width * BytesOf(p.format) + 16);
      p.memory.assign(static_cast<std::size_t>(p.pitch) * p.height, 0);
      return true;
    },
    [] {
      Add("ReleaseObject");
      ++F().objectsReleased;
    },
    [] { return F().fxCaps; },
    [] { return reinterpret_cast<DeviceSurface*>(&F().primary); },
    [](DisplayWindow, std::int32_t* x, std::int32_t* y) { *x = *y = 0; },
    nullptr,  // ShowPrimary: writing the screen memory is enough
    [](DisplayWindow) { return F().screen; },
    [](DisplayWindow, std::uint32_t w, std::uint32_t h, std::uint32_t bits, std::uint32_t fields) {
      Add("ChangeSettings " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bits) + " " + Hex(fields));
      // The depth counts only when the caller says that it set all three fields; otherwise 0
      // accepts a mode of any depth.
      return F().EnterMode(w, h, fields == SettingsBitsWidthHeight ? bits : 0);
    },
    [](DisplayWindow, bool fullScreen) {
      Add(fullScreen ? "RestoreSettings full" : "RestoreSettings");
      ++F().settingsRestores;
    },
    [](SurfaceKind kind, const DevicePixelFormat* format, std::uint32_t w, std::uint32_t h) -> DeviceSurface* {
      // Indexed by the value of SurfaceKind, so the texts must follow the order of that
      // enumeration.
      const char* kinds[] = {"overlay", "video", "system", "anywhere"};
      Add(std::string("CreateSurface ") + kinds[static_cast<int>(kind)] + " " + Hex(format->fourCC));
      const auto& codes = kind == SurfaceKind::Overlay ? F().overlayCodes : F().offscreenCodes;
      // Without video memory this kind fails for every format, coded or RGB. The other kinds
      // depend on the lists of codes, or on rgbOffscreen for RGB, which an overlay never gets.
      if (kind == SurfaceKind::OffscreenVideo && !F().videoMemory) return nullptr;
      const bool possible = format->fourCC != 0 ? std::find(codes.begin(), codes.end(), format->fourCC) != codes.end()
                                                : kind != SurfaceKind::Overlay && F().rgbOffscreen;
      if (!possible) return nullptr;
      return reinterpret_cast<DeviceSurface*>(F().NewSurface(kind, *format, w, h));
    },
    [](DeviceSurface* s) {
      Add("ReleaseSurface");
      auto& list = F().surfaces;
      // Taken off the list before it is deleted, or the destructor of the fake would delete it a
      // second time.
      list.erase(std::remove(list.begin(), list.end(), S(s)), list.end());
      --F().surfacesLive;
      delete S(s);
    },
    [](DeviceSurface* s, DevicePixelFormat* format) {
      if (s == nullptr) return false;
      *format = S(s)->format;
      return true;
    },
    [](DeviceSurface* s, DeviceLock* lock) {
      FakeDisplay& f = F();
      // Each attempt uses up one scripted loss, and losses come before lockFails. The caller's
      // lock description is not filled in on either failure.
      if (f.lostLocks > 0) {
        --f.lostLocks;
        Add("Lock lost");
        return LockStatus::Lost;
      }
      if (f.lockFails) return LockStatus::Failed;
      // The depth reported for Yv12 is 12, the average over its three planes, although its pitch
      // is counted at 1 byte per pixel.
      FakeSurface& surface = *S(s);
      surface.locked = true;
      *lock = DeviceLock{surface.memory.data(), surface.pitch, surface.width, surface.height,
                         surface.format.fourCC == FourCCYv12 ? 12 : BytesOf(surface.format) * 8};
      return LockStatus::Locked;
    },
    [](DeviceSurface*) {
      Add("Restore");
      // Restoring does not shorten the run of lost locks; only lock attempts do.
      ++F().restores;
      return !F().restoreFails;
    },
    [](DeviceSurface* s, void*) { S(s)->locked = false; },
    nullptr,  // BeginPresent
    [](DeviceSurface*, const DeviceRect& from, const DeviceRect& to) {
      Add("Blit " + RectText(from) + " -> " + RectText(to));
      return true;
    },
    [](const DeviceRect& rect, std::uint32_t colour) {
      Add("Fill " + RectText(rect) + " " + Hex(colour));
      return true;
    },
    [](DeviceSurface*, const DeviceRect* from, const DeviceRect* to, std::uint32_t flags, std::uint32_t key) {
      FakeDisplay& f = F();
      f.lastOverlayFlags = flags;
      // Rectangles are remembered only when given, so a call without them leaves the last
      // placement readable. The log text reads both as soon as the first is given, so they have to
      // come as a pair.
      if (from != nullptr) f.lastOverlayFrom = *from;
      if (to != nullptr) f.lastOverlayTo = *to;
      Add("Overlay " + Hex(flags) + (from != nullptr ? " " + RectText(*from) + " -> " + RectText(*to) : "") + " key " +
          Hex(key));
      return true;
    },
    [](DisplayWindow) {},
    [] {
      Add("CreateClipper");
      // Only a non-null token: the clipper callbacks never look behind it.
      return reinterpret_cast<DeviceClipper*>(&F());
    },
    [](DeviceClipper*, DisplayWindow) { Add("BindClipper"); },
    [](DeviceClipper* clipper) { Add(clipper != nullptr ? "ClipperOn" : "ClipperOff"); },
    [](DeviceClipper*) { Add("ReleaseClipper"); },
    [](DisplayWindow, std::uint32_t* red) {
      *red = F().probeRedMask;
      return F().probeBitFields;
    },
    [](DisplayWindow, const DibDescription& d, std::uint8_t** bits) -> DeviceDib* {
      Add("CreateDib " + std::to_string(d.width) + "x" + std::to_string(d.height) + "x" + std::to_string(d.bitCount) +
          " c" + std::to_string(d.compression) + " " + Hex(d.colours[0]) + " " + Hex(d.colours[1]) + " " +
          Hex(d.colours[2]));
      if (F().dibFails) return nullptr;
      // The height arrives negative, as for a top-down DIB, and is negated to count the rows: 320
      // x -240 at 32 bits takes 307200 bytes plus 64 spare. The handle is the vector itself, which
      // is not resized, so the bits stay valid until DestroyDib.
      auto* memory = new std::vector<std::uint8_t>(static_cast<std::size_t>(d.width) * (d.bitCount / 8) * -d.height + 64);
      *bits = memory->data();
      return reinterpret_cast<DeviceDib*>(memory);
    },
    [](DeviceDib*, DisplayWindow, std::int32_t dx, std::int32_t dy, std::int32_t dw, std::int32_t dh, std::int32_t sx,
       std::int32_t sy, std::int32_t sw, std::int32_t sh) {
      // The source is logged first although the callback receives the destination first.
      Add("Stretch " + std::to_string(sx) + "," + std::to_string(sy) + " " + std::to_string(sw) + "x" +
          std::to_string(sh) + " -> " + std::to_string(dx) + "," + std::to_string(dy) + " " + std::to_string(dw) + "x" +
          std::to_string(dh));
    },
    [](DeviceDib* dib) {
      Add("DestroyDib");
      delete reinterpret_cast<std::vector<std::uint8_t>*>(dib);
    },
    [](DisplayWindow, WindowGeometry* g) {
      *g = F().window;
      return true;
    },
    [](DisplayWindow) { return F().visible; },
    [] { return F().mouse; },
    [](std::int32_t* x, std::int32_t* y) {
      *x = F().cursorX;
      *y = F().cursorY;
      return true;
    },
    [](std::uint32_t* w, std::uint32_t* h) { *w = *h = F().cursorSize; },
    [](bool show) {
      FakeDisplay& f = F();
      const bool was = f.cursorCount >= 0;
      f.cursorCount += show ? 1 : -1;
      // As on Windows, the cursor shows while the count is 0 or more, and the screen changes only
      // when that line is crossed. From 0, one hide gives -1 and removes the cursor; a second
      // gives -2 and changes nothing, and then two shows are needed to bring it back.
      if (was != (f.cursorCount >= 0)) f.CursorShown(f.cursorCount >= 0);
      Add(show ? "ShowCursor" : "HideCursor");
      return f.cursorCount;
    },
    [](DisplayWindow) { return reinterpret_cast<DeviceCursor*>(&F().cursorSize); },
    [](DeviceCursor* cursor) { return cursor; },
    [](DeviceCursor*, std::int32_t x, std::int32_t y) {
      ++F().probes;
      Add("Probe");
      // Owned by the caller until the table's last entry deletes it.
      return reinterpret_cast<DeviceProbe*>(new Probe{x, y});
    },
    [](DeviceProbe* probe, std::int32_t* x, std::int32_t* y) {
      *x -= reinterpret_cast<Probe*>(probe)->x;
      *y -= reinterpret_cast<Probe*>(probe)->y;
    },
    [](DeviceProbe* probe, std::int32_t x, std::int32_t y) -> std::uint32_t {
      const Probe* p = reinterpret_cast<Probe*>(probe);
      const std::uint8_t* byte = ScreenByte(p->x + x, p->y + y);
      // Reads only the first byte of the pixel, and gives 0 outside the screen.
      return byte != nullptr ? *byte : 0;
    },
    [](DeviceProbe* probe, std::int32_t x, std::int32_t y, std::uint32_t colour) {
      const Probe* p = reinterpret_cast<Probe*>(probe);
      // Just the low byte of the colour is stored, matching what the read callback returns; a
      // write outside the screen is dropped.
      if (std::uint8_t* byte = ScreenByte(p->x + x, p->y + y)) *byte = static_cast<std::uint8_t>(colour);
    },
    [](DeviceProbe* probe) { delete reinterpret_cast<Probe*>(probe); },
};

}  // namespace

FakeDisplay::FakeDisplay() {
  current = this;
  // Clears what an earlier test left behind before the table is installed. Tests change the fake's
  // settings after construction and before they open a buffer.
  ResetDisplayState();
  UseDisplayDevice(&kFake);
}

FakeDisplay::~FakeDisplay() {
  // Frees the surfaces that a test did not release. The current pointer is cleared last, once the
  // table that depends on it is no longer installed.
  for (FakeSurface* s : surfaces) delete s;
  UseDisplayDevice(nullptr);
  ResetDisplayState();
  current = nullptr;
}

const DisplayDevice& FakeDisplay::Device() { return kFake; }

std::vector<std::string> FakeDisplay::Logged(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

void FakeDisplay::UseScreen(std::uint32_t width, std::uint32_t height, std::uint32_t bits) { screen = {width, height, bits}; }

bool FakeDisplay::EnterMode(std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
  // The first fitting mode wins, and 0 bits fits any depth. If none fits, the screen stays as it
  // was.
  for (const FakeMode& m : modes) {
    if (m.width == width && m.height == height && (bits == 0 || m.bits == bits)) {
      // A mode can be scripted to give another depth than the one asked for: a non-zero yieldsBits
      // replaces the listed depth.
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
  // The width is rounded up to even for the pixel pairs of the packed formats, and 8 bytes of
  // padding follow: 33 pixels of Yuy2 give 34 * 2 + 8 = 76.
  s->pitch = static_cast<std::int32_t>(((width + 1) & ~1u) * BytesOf(format) + 8);
  // Yv12 needs one and a half times the height for its chroma planes; twice the height leaves room
  // to spare.
  const std::size_t rows = format.fourCC == FourCCYv12 ? height * 2 : height;
  s->memory.assign(static_cast<std::size_t>(s->pitch) * rows, 0xEE);
  surfaces.push_back(s);
  ++surfacesLive;
  return s;
}

// Imitates a driver that draws the cursor into screen memory. Hiding puts the saved byte back, so
// whatever was written there while the cursor showed is lost. The position is read afresh on each
// call and has to stay the same between showing and hiding.
void FakeDisplay::CursorShown(bool shown) {
  if (!softwareCursor) return;
  std::uint8_t* byte = ScreenByte(cursorX, cursorY);
  if (byte == nullptr) return;
  if (shown && !drawn_) {
    underCursor_ = *byte;  // the driver keeps what is under the cursor and draws it
    *byte = 0x77;
    drawn_ = true;
  } else if (!shown && drawn_) {
    *byte = underCursor_;
    drawn_ = false;
  }
}

// Prints the four edges, not a position and a size.
std::string RectText(const DeviceRect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

}  // namespace zarn::test
