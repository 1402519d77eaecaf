// The narrow seam between the player's rules and the system it runs on.
//
// Everything the player decides (start-up, opening each movie, the target size, the
// window's place, the idle loop and its sleep debt, the window procedure, the controls,
// loops and playlists, the message box texts, the status line and the summary) is written
// once in player/ against this interface. Each system has one host: a real Win32 window
// and message loop (player/win32), an SDL2 window and event loop (player/sdl), and a
// scriptable fake in the tests. A host owns the window; it hands each message it takes
// from the queue to the WindowProcedure the player gave it, translated into the
// procedure's terms.
#pragma once
#include <cstdint>
#include <string>

#include "display/display_buffer.h"
#include "display/display_window.h"
#include "player/options.h"
#include "player/osd.h"
#include "sound/sound_output.h"

namespace zarn::player {

// The messages of the player's window, as the window procedure handles them.
class WindowProcedure {
 public:
  virtual void OnDestroy() = 0;
  virtual void OnSetFocus() = 0;
  virtual void OnKillFocus() = 0;
  // Between the host's own begin and end of painting.
  virtual void OnPaint() = 0;
  // A proposed move of the window's outer top-left corner; the procedure may change it.
  // noMove: the change keeps the window where it is (only its size or order changes).
  virtual void OnPositionChanging(std::int32_t* x, std::int32_t* y, bool noMove) = 0;
  virtual void OnPositionChanged() = 0;
  // A character after translation (Space, '\r' for Enter, 27 for Esc, ...) or one of the
  // keys below that make no character.
  virtual void OnCharacter(std::uint32_t character) = 0;
  // The mouse wheel turned (steps > 0: away from the viewer), a double click in the
  // window, files dropped on it (their names, in the order given).
  virtual void OnWheel(std::int32_t) {}
  virtual void OnDoubleClick() {}
  virtual void OnDrop(const char* const*, std::uint32_t) {}
  // The viewer (or the window manager) gave the client area this size.
  virtual void OnResized(std::int32_t, std::int32_t) {}
  // The pointer moved to (x, y) of the client area, or its left button went down there.
  virtual void OnPointer(std::int32_t, std::int32_t, bool) {}

 protected:
  ~WindowProcedure() = default;
};

// Keys without a character, given to OnCharacter above the character range.
inline constexpr std::uint32_t kKeyLeft = 0x10025;
inline constexpr std::uint32_t kKeyUp = 0x10026;
inline constexpr std::uint32_t kKeyRight = 0x10027;
inline constexpr std::uint32_t kKeyDown = 0x10028;
inline constexpr std::uint32_t kKeyHome = 0x10024;
inline constexpr std::uint32_t kKeyEnd = 0x10023;

enum class BoxIcon : std::uint8_t { Error, Information };

// How the window looks (/I, /R, /#) and which cursor its class shows (/C).
struct WindowLook {
  std::uint32_t windowStyle = 0;  // 0 caption and frame, 1 frame without caption, 2 nothing
  bool alwaysOnTop = false;
  std::intptr_t owner = 0;        // the owner window's handle, 0 none
};

struct TextExtent {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The strip above the picture where the status line is drawn (client coordinates).
struct StatusBand {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct WindowPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// A part of the screen, in screen pixels.
struct ScreenArea {
  std::int32_t x = 0, y = 0;
  std::int32_t width = 0, height = 0;
};

// Input the host is asked to put into the window's queue (scripted runs, see
// input_script.h); it then arrives like the real thing.
enum class InjectedInput : std::uint8_t { Character, FocusLost, FocusGained, Close };
// The mouse's: the pointer moved to a place of the client area, moved there with its left
// button pressed, the wheel turned.
enum class InjectedPointer : std::uint8_t { None, Move, Click, Wheel };

class PlayerHost {
 public:
  // --- The window.
  // Registers the player's window class: its icon and, when blankCursor, the blank
  // cursor. False when the class cannot be registered.
  virtual bool RegisterWindowClass(bool blankCursor) = 0;
  // Creates the window "Zarn Video Player" (hidden, 32 x 32 pixels) whose messages go
  // to procedure; null on failure.
  virtual DisplayWindow CreatePlayerWindow(const WindowLook& look, WindowProcedure& procedure) = 0;
  // Destroys the window: the procedure's OnDestroy runs before this returns.
  virtual void DestroyPlayerWindow() = 0;
  // Moves and sizes the window (outer coordinates) without changing its z-order; the
  // procedure's OnPositionChanging and OnPositionChanged run meanwhile.
  virtual void MoveWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) = 0;
  // The window's outer top-left corner on the screen.
  virtual WindowPosition WindowTopLeft() = 0;
  // Asks for the frame to be drawn again, shows the window normally, hides it.
  virtual void RepaintFrame() = 0;
  virtual void ShowWindowNormally() = 0;
  virtual void HideWindow() = 0;
  // Marks a rectangle of the client area to be painted, without erasing it first.
  virtual void InvalidateWithoutErasing(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) = 0;
  // Inside OnPaint: paints the client rectangle (0, 0, 4096, 4096) black. display is the
  // movie's display buffer, if one is open (a host may draw only where it draws).
  virtual void PaintBlack(const DisplayBuffer* display) = 0;
  // Redraws every window at once (before the summary box).
  virtual void UpdateAllWindows() = 0;

  // --- The message queue.
  enum class Pump : std::uint8_t { Empty, Dispatched, Quit };
  // Takes one waiting message, if any, without blocking: the quit message gives Quit;
  // any other is translated and dispatched to the procedure.
  virtual Pump PumpOneMessage() = 0;
  // Posts the quit message (the procedure does this when the window is destroyed).
  virtual void PostQuit(int code) = 0;
  virtual void Inject(InjectedInput input, std::uint32_t character) = 0;
  // The same for the mouse: (x, y) of the client area, or (Wheel) x notches away from
  // the viewer; a host without a mouse ignores it.
  virtual void InjectPointer(InjectedPointer, std::int32_t, std::int32_t) {}

  // --- Text.
  // The size the text takes in the window's font.
  virtual TextExtent MeasureText(const char* text, std::uint32_t length) = 0;
  // Draws the status line: yellow on black, centred at the top of the band, the band
  // filled black behind it.
  virtual void DrawStatusLine(const StatusBand& band, const char* text, const DisplayBuffer* display) = 0;
  virtual void ShowMessageBox(const char* text, const char* title, BoxIcon icon) = 0;

  // --- The system.
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  // Whether the loop, when it has nothing to do, waits for the next frame's due time or
  // the next message (WaitForMessage) rather than napping in steps paid for by a sleep
  // debt.
  virtual bool WaitsForMessages() const = 0;
  // Returns when a message is waiting, or once milliseconds have passed.
  virtual void WaitForMessage(std::uint32_t milliseconds) = 0;
  virtual ScreenSize ReadScreenSize() = 0;
  // The sound driver /Z asks for (queued: the waveOut-like driver); null installs none.
  virtual SoundDriverInstaller SoundDriver(bool queued) = 0;

  // --- What the system offers beyond the window procedure's rules.
  // The extra keys of this host: f full screen, m mute, the arrows, Home, End and ','
  // to seek.
  virtual bool OffersExtraKeys() { return false; }
  // Makes the window cover the screen (true) or gives it its own size back; false
  // when the system cannot.
  virtual bool SetFullScreen(bool) { return false; }
  // Boxes that say more than the fixed texts: an open error's second line (the file and
  // the system's reason), the switch that is not understood.
  virtual bool ExplainsInBoxes() { return false; }
  // Writes 0x00RRGGBB pixels (`pitch` pixels a row) as a PNG file; false when it cannot
  // (or this host writes no pictures). The folder for pictures ("" for none).
  virtual bool WritePng(const char*, const std::uint32_t*, std::int32_t, std::int32_t, std::int32_t) { return false; }
  virtual std::string PicturesFolder() { return {}; }
  // The sound device the system chose, for the summary of a host whose boxes explain;
  // null when the system tells none.
  virtual const char* SoundDeviceName() { return nullptr; }
  // Started without a movie: shows the window with this text, waiting for a movie to be
  // dropped on it (OnDrop), and keeps it drawn; false where no movie can be dropped
  // (no desktop), and the help box shows instead.
  virtual bool ShowDropPrompt(const char*) { return false; }
  // The help box's text on this system; null: the player's own help text.
  virtual const char* HelpBoxText() { return nullptr; }
  // A window the viewer sizes: the picture then fills it, its shape kept. A window of
  // this host is never made larger than the work area.
  virtual bool WindowsResize() { return false; }
  // The part of the screen windows may take (without panels and docks).
  virtual ScreenArea WorkArea() {
    const ScreenSize screen = ReadScreenSize();
    return {0, 0, screen.width, screen.height};
  }
  // Where the window is and how large its client area is: its outer top-left corner with
  // the client area's size (a window manager puts a frame of its own around it); and a
  // window given them back (as it was before full screen). A host whose windows the
  // viewer does not size keeps none.
  virtual ScreenArea ClientRect() { return {}; }
  virtual void PlaceClient(const ScreenArea&) {}
  // The client area's place and size kept from the last run for this user, and kept for
  // the next; a host that keeps none answers false.
  virtual bool LoadWindowPlace(ScreenArea*) { return false; }
  virtual void SaveWindowPlace(const ScreenArea&) {}
  // Shows the on-screen display's scene over the picture at that opacity (0: nothing)
  // in a client area of that size, as the display's layer; false when this host shows
  // none.
  virtual bool ShowOsd(DisplayBuffer*, const OsdScene&, std::uint8_t, std::int32_t, std::int32_t) { return false; }
  // Names the movie that plays in the window's title (a system whose title stays the
  // player's own does nothing).
  virtual void ShowMovieName(const char*) {}

 protected:
  ~PlayerHost() = default;
};

}  // namespace zarn::player
