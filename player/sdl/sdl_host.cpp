/*
 * Runs the player on SDL 2: one window, whose events are turned into calls on the WindowProcedure
 * given to CreatePlayerWindow. PumpOneMessage takes events off SDL's queue and hands them to
 * Dispatch, and it also reports a posted quit and does a due paint. A set procedure_ means the
 * player's window is alive; closing clears it, while the SDL window itself lasts until the host is
 * destroyed. The drop prompt, the status line and the black fill are drawn on the window's
 * surface, which SDL does not allow together with a renderer, so the display buffer's kind is
 * asked first where there is one.
 */
#include "player/sdl/sdl_host.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/threads.h"
#include "player/platform_player.h"
#include "player/player_icon.h"
#include "player/player_texts.h"
#include "player/input_script.h"
#include "player/sdl/message_box.h"
#include "player/sdl/png_file.h"
#include "player/window_memory.h"
#include "player/sdl/sdl_keys.h"
#include "player/sdl/status_font.h"


namespace zarn::player::sdl {

namespace {

constexpr std::uint32_t kStatusYellow = 0xFFFFFF00;

// The picture of this display buffer is drawn on the window's own surface (and not by a
// renderer, which draws the whole window at each present).
bool DrawsOnWindowSurface(const DisplayBuffer* display) {
  // Without a display buffer the answer is no, so PaintBlack then leaves the window alone.
  return display != nullptr && (display->isPrimary != 0 || display->bitmap != nullptr);
}

bool IsHeadlessDriver(const char* name) {
  return name != nullptr && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

}  // namespace

// What was made through SDL goes first, the video subsystem after it and SDL last. Display buffers
// have to be closed before this, since their renderer is freed with the window.
SdlHost::~SdlHost() {
  if (band_ != nullptr) SDL_FreeSurface(band_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (blankCursor_ != nullptr) SDL_FreeCursor(blankCursor_);
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

// Tries once and remembers either outcome, so later calls neither start the subsystem again nor
// repeat the message.
bool SdlHost::StartVideo() {
  if (videoStarted_ || videoFailed_) return videoStarted_;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    videoFailed_ = true;
    std::fprintf(stderr, "ZarnPlay: no video: %s\n", SDL_GetError());
    return false;
  }
  videoStarted_ = true;
  return true;
}

// Needs the driver's name, so it answers false until StartVideo has succeeded.
bool SdlHost::Headless() const { return videoStarted_ && IsHeadlessDriver(SDL_GetCurrentVideoDriver()); }

bool SdlHost::RegisterWindowClass(bool blankCursor) {
  // SDL has no window classes; the class's cursor is set on the window once it exists.
  wantBlankCursor_ = blankCursor;
  return true;
}

// Makes the window hidden and at a token 32 by 32; MoveWindow, PlaceClient or ShowDropPrompt gives
// it its real size later. With no video or no window it returns null and leaves procedure_ unset,
// which turns the calls that test it into no-ops.
DisplayWindow SdlHost::CreatePlayerWindow(const WindowLook& look, WindowProcedure& procedure) {
  if (!StartVideo()) return nullptr;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (look.windowStyle != 0) flags |= SDL_WINDOW_BORDERLESS;
  // A window with a frame is sized by the viewer; one that covers the screen (/R) or
  // has no frame is not. Headless there is no viewer to size it.
  resizable_ = look.windowStyle == 0 && !Headless();
  if (resizable_) flags |= SDL_WINDOW_RESIZABLE;
  if (look.alwaysOnTop) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  // An owner window (/#) has no counterpart here: SDL windows cannot be owned by a
  // window of another program.
  window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 32, 32, flags);
  if (window_ == nullptr) {
    std::fprintf(stderr, "ZarnPlay: %s\n", SDL_GetError());
    return nullptr;
  }
  // From here on window events reach the procedure.
  procedure_ = &procedure;

  static std::uint32_t icon[kIconSize * kIconSize];
  for (std::uint32_t y = 0; y < kIconSize; ++y) {
    for (std::uint32_t x = 0; x < kIconSize; ++x) icon[y * kIconSize + x] = IconPixel(x, y);
  }
  // The surface only borrows the array, and SDL copies the icon when it is set, so the surface can
  // be freed at once.
  if (SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(icon, kIconSize, kIconSize, 32, kIconSize * 4,
                                                                SDL_PIXELFORMAT_ARGB8888)) {
    SDL_SetWindowIcon(window_, picture);
    SDL_FreeSurface(picture);
  }
  if (wantBlankCursor_) {
    // Image and mask all clear: a cursor that shows nothing.
    static const Uint8 clear[kIconSize * kIconSize / 8] = {};
    // One bit a pixel in each of the two maps, hence the division by 8; SDL wants the width to be
    // a multiple of 8. The cursor has to live while it is in use, so the destructor frees it.
    blankCursor_ = SDL_CreateCursor(clear, clear, kIconSize, kIconSize, 0, 0);
    if (blankCursor_ != nullptr) SDL_SetCursor(blankCursor_);
  }
  return window_;
}

// Closing may be asked for twice, as SDL adds SDL_QUIT when its last window is closed; the test of
// procedure_ lets only the first through.
void SdlHost::DestroyPlayerWindow() {
  if (procedure_ == nullptr) return;
  // The window itself stays until the host goes: the display buffers still to be
  // closed hold its renderer, which SDL would free with it.
  SDL_HideWindow(window_);
  WindowProcedure* procedure = procedure_;
  // Cleared before the call, so that a close asked for from within OnDestroy returns at once.
  procedure_ = nullptr;
  procedure->OnDestroy();
}

// All zero when there is no window or SDL does not know the frame. SDL's order is top, left,
// bottom, right, unlike this method's.
void SdlHost::Borders(int* left, int* top, int* right, int* bottom) const {
  *left = *top = *right = *bottom = 0;
  if (window_ != nullptr && SDL_GetWindowBordersSize(window_, top, left, bottom, right) != 0) {
    *left = *top = *right = *bottom = 0;
  }
}

// Takes the place and size of the whole frame, while SDL sets those of the area inside. With
// borders of 1 left, right and below and 30 on top, 642 by 511 at (100, 100) becomes 640 by 480 at
// (101, 130).
void SdlHost::MoveWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (procedure_ == nullptr) return;
  // The procedure may change x and y before they are used.
  procedure_->OnPositionChanging(&x, &y, false);
  int left, top, right, bottom;
  Borders(&left, &top, &right, &bottom);
  const int clientWidth = width - left - right, clientHeight = height - top - bottom;
  // While moving_ is set ApplyMoveRule does nothing, so the host's own move is not taken for one
  // by the viewer; OnPositionChanged is called below instead.
  moving_ = true;
  // SDL takes no size below 1, which a frame larger than the wanted size would give.
  SDL_SetWindowSize(window_, clientWidth > 0 ? clientWidth : 1, clientHeight > 0 ? clientHeight : 1);
  SDL_SetWindowPosition(window_, x + left, y + top);
  moving_ = false;
  procedure_->OnPositionChanged();
}

// SDL reports the corner of the area inside the frame; taking off the left and top borders gives
// the frame's corner.
WindowPosition SdlHost::WindowTopLeft() {
  int x = 0, y = 0, left, top, right, bottom;
  if (window_ != nullptr) SDL_GetWindowPosition(window_, &x, &y);
  Borders(&left, &top, &right, &bottom);
  return {x - left, y - top};
}

void SdlHost::ShowWindowNormally() {
  if (procedure_ == nullptr) return;
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  // Asks for a first paint through the pump, whether or not the window system sends an exposed
  // event.
  paintDue_ = true;
  // Without a screen of its own the driver hands out no focus: the window has it.
  if (Headless() && !focusGiven_) {
    focusGiven_ = true;
    procedure_->OnSetFocus();
  }
}

void SdlHost::HideWindow() {
  if (window_ != nullptr) SDL_HideWindow(window_);
}

void SdlHost::PaintBlack(const DisplayBuffer* display) {
  if (!DrawsOnWindowSurface(display)) return;  // a renderer clears the window itself
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_UpdateWindowSurface(window_);
}

// The prompt goes first, so whatever the procedure draws on the same surface comes over it.
void SdlHost::Paint() {
  if (prompt_ != nullptr) DrawPrompt();
  if (procedure_ != nullptr) procedure_->OnPaint();
}

bool SdlHost::ShowDropPrompt(const char* text) {
  if (window_ == nullptr || Headless() || !face_.usable()) return false;
  // Keeps the pointer, not a copy: the text has to stay valid until ShowMovieName clears it, as
  // each paint reads it again.
  prompt_ = text;
  const ScreenArea work = WorkArea();
  // At most 560 by 315, less on a small screen, and centred in the work area: on one of 1920 by
  // 1080 at (0, 0) it goes to (680, 382).
  const int width = std::min(560, work.width), height = std::min(315, work.height);
  SDL_SetWindowSize(window_, width, height);
  SDL_SetWindowTitle(window_, kWindowTitle);
  SDL_ShowWindow(window_);
  // Placed once shown: a window manager places a new window by its own rules otherwise.
  SDL_SetWindowPosition(window_, work.x + (work.width - width) / 2, work.y + (work.height - height) / 2);
  SDL_RaiseWindow(window_);
  DrawPrompt();
  return true;
}

// The waiting window: the text in large letters, centred, on the player's dark blue.
void SdlHost::DrawPrompt() {
  // Fetched for each drawing, since a resize makes the old surface invalid. The picture is built
  // in a buffer of our own and copied at the end, which lets SDL convert it to the surface's
  // format.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(surface->w) * static_cast<std::size_t>(surface->h),
                                    0xFF16203A);
  const ArgbImage image{pixels.data(), surface->w, surface->w, surface->h};
  std::vector<std::string_view> lines;
  for (std::string_view rest = prompt_; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    lines.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // The first line large, the rest smaller, the whole block in the middle; a frame of
  // dashes round it where the movie is to be dropped.
  const std::int32_t big = std::max(16, surface->h / 9), small = std::max(12, surface->h / 18);
  // At a height of 315, big is 35 and small 17; three lines make 35 + 51 = 86 pixels, so the first
  // starts at y = 114.
  const std::int32_t blockHeight = big + static_cast<std::int32_t>(lines.size() > 0 ? lines.size() - 1 : 0) * small * 3 / 2;
  std::int32_t y = (surface->h - blockHeight) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    face_.SetLineHeight(i == 0 ? big : small);
    const std::int32_t x = (surface->w - face_.Measure(lines[i])) / 2;
    face_.DrawShadowed(image, x, y, lines[i], i == 0 ? 0xFFFFD21E : 0xFFDDE3EE);
    // The step after the first line is its own height and half a small one, 43 in that example;
    // later lines step by one and a half small heights, 25.
    y += i == 0 ? big + small / 2 : small * 3 / 2;
  }
  // Both grow with the window: a height of 315 gives an inset of 22 and dashes of 7 with gaps of
  // 7.
  const std::int32_t inset = std::max(8, surface->h / 14), dash = std::max(6, surface->h / 40);
  for (std::int32_t x = inset; x < surface->w - inset; x += 2 * dash) {
    FillBlended(image, x, inset, dash, 2, 0x90FFFFFF);
    FillBlended(image, x, surface->h - inset - 2, dash, 2, 0x90FFFFFF);
  }
  for (std::int32_t yy = inset; yy < surface->h - inset; yy += 2 * dash) {
    FillBlended(image, inset, yy, 2, dash, 0x90FFFFFF);
    FillBlended(image, surface->w - inset - 2, yy, 2, dash, 0x90FFFFFF);
  }
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), surface->w, surface->h, 32, surface->w * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
  if (picture == nullptr) return;
  // Copies the pixels as they are instead of blending them with what the window showed before.
  SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(picture, nullptr, surface, nullptr);
  SDL_FreeSurface(picture);
  SDL_UpdateWindowSurface(window_);
}

// Answers a move that has already happened: the procedure gets the new place and may correct it.
// The window is moved again only if it did, so a place the procedure accepts causes no further
// move events.
void SdlHost::ApplyMoveRule() {
  if (moving_ || procedure_ == nullptr) return;
  const WindowPosition at = WindowTopLeft();
  std::int32_t x = at.x, y = at.y;
  procedure_->OnPositionChanging(&x, &y, false);
  if (x != at.x || y != at.y) {
    int left, top, right, bottom;
    Borders(&left, &top, &right, &bottom);
    moving_ = true;
    SDL_SetWindowPosition(window_, x + left, y + top);
    moving_ = false;
  }
  procedure_->OnPositionChanged();
}

void SdlHost::OnWindowEvent(const SDL_WindowEvent& event) {
  // Events of other windows, such as a message box, and those still queued after closing are
  // dropped here.
  if (procedure_ == nullptr || window_ == nullptr || event.windowID != SDL_GetWindowID(window_)) return;
  switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: procedure_->OnSetFocus(); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: procedure_->OnKillFocus(); break;
    case SDL_WINDOWEVENT_EXPOSED: Paint(); break;
    case SDL_WINDOWEVENT_MOVED: ApplyMoveRule(); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      procedure_->OnPositionChanged();
      int width = 0, height = 0;
      SDL_GetWindowSize(window_, &width, &height);
      // Tested again, as the call into the procedure just before may have led to a close.
      if (procedure_ != nullptr) procedure_->OnResized(width, height);
      // Left to the pump, which paints once the queue is empty, so a run of size changes costs one
      // paint rather than one each.
      paintDue_ = true;
      break;
    }
    case SDL_WINDOWEVENT_CLOSE: DestroyPlayerWindow(); break;
    default: break;
  }
}

void SdlHost::Dispatch(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT: OnWindowEvent(event.window); break;
    case SDL_KEYDOWN:
      if (procedure_ != nullptr) {
        // A key that stands for no character gives 0 and is passed over.
        if (const std::uint32_t c = CharacterOf(event.key.keysym)) procedure_->OnCharacter(c);
      }
      break;
    case SDL_QUIT: DestroyPlayerWindow(); break;  // Ctrl+C, or the session ends
    case SDL_MOUSEWHEEL:
      if (procedure_ != nullptr && event.wheel.y != 0) {
        // Under a reversed scrolling setting SDL flips the sign; turning it back makes the same
        // turn of the wheel count the same way.
        const std::int32_t steps = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        procedure_->OnWheel(steps);
      }
      break;
    case SDL_MOUSEMOTION:
      if (procedure_ != nullptr) procedure_->OnPointer(event.motion.x, event.motion.y, false);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (procedure_ != nullptr && event.button.button == SDL_BUTTON_LEFT) {
        // The first press of a double click has already gone out as an ordinary one, with clicks
        // at 1; only the second comes here. A third quick press counts 3 and is an ordinary one
        // again.
        if (event.button.clicks == 2) {
          procedure_->OnDoubleClick();
        } else {
          procedure_->OnPointer(event.button.x, event.button.y, true);
        }
      }
      break;
    // SDL sends a drop as a beginning, one event a file and an end. The names gather in dropped_
    // between them, and a new beginning discards what an unfinished drop left.
    case SDL_DROPBEGIN: dropped_.clear(); break;
    case SDL_DROPFILE:
      if (event.drop.file != nullptr) {
        dropped_.emplace_back(event.drop.file);
        // SDL leaves this string to the receiver, so it is freed once copied.
        SDL_free(event.drop.file);
      }
      break;
    case SDL_DROPCOMPLETE: {
      // All the files of one drop, as one list.
      std::vector<const char*> names;
      // These point into dropped_, so they hold only until it is cleared below; the procedure has
      // to copy names it wants to keep.
      for (const std::string& name : dropped_) names.push_back(name.c_str());
      if (procedure_ != nullptr && !names.empty()) {
        procedure_->OnDrop(names.data(), static_cast<std::uint32_t>(names.size()));
      }
      dropped_.clear();
      break;
    }
    default: break;
  }
}

// Does at most one thing a call, in a fixed order: a queued event, then the quit, then a due
// paint. Events queued before a quit are thus still delivered, and a paint shows the state after
// them.
PlayerHost::Pump SdlHost::PumpOneMessage() {
  SDL_Event event;
  if (videoStarted_ && SDL_PollEvent(&event) != 0) {
    Dispatch(event);
    return Pump::Dispatched;
  }
  if (quitPosted_) return Pump::Quit;
  if (paintDue_) {
    // Cleared before painting, so that a paint asked for meanwhile is not lost.
    paintDue_ = false;
    Paint();
    return Pump::Dispatched;
  }
  return Pump::Empty;
}

// Only sets the flag, and the exit code is not used; the pump reports the quit once no event is
// left.
void SdlHost::PostQuit(int) { quitPosted_ = true; }

// Puts real SDL events in the queue, so that injected input takes the same way through Dispatch as
// the viewer's and keeps its order among them.
void SdlHost::Inject(InjectedInput input, std::uint32_t character) {
  if (window_ == nullptr) return;
  SDL_Event event{};
  if (input == InjectedInput::Character) {
    SDL_Keysym key;
    // A character no key stands for is dropped without an event.
    if (!KeyFor(character, key)) return;
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(window_);
    event.key.state = SDL_PRESSED;
    event.key.keysym = key;
  } else {
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(window_);
    // Whatever is neither a character nor a change of focus closes the window.
    event.window.event = static_cast<Uint8>(input == InjectedInput::FocusLost     ? SDL_WINDOWEVENT_FOCUS_LOST
                                            : input == InjectedInput::FocusGained ? SDL_WINDOWEVENT_FOCUS_GAINED
                                                                                  : SDL_WINDOWEVENT_CLOSE);
  }
  SDL_PushEvent(&event);
}

// For the wheel, x carries the number of steps and y is not used. A click is sent as a motion to
// the place and then a press there, as a real mouse would do it.
void SdlHost::InjectPointer(InjectedPointer input, std::int32_t x, std::int32_t y) {
  if (window_ == nullptr || input == InjectedPointer::None) return;
  const Uint32 id = SDL_GetWindowID(window_);
  SDL_Event event{};
  if (input == InjectedPointer::Wheel) {
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = id;
    event.wheel.y = x;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
    return;
  }
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = id;
  event.motion.x = x;
  event.motion.y = y;
  SDL_PushEvent(&event);
  if (input != InjectedPointer::Click) return;
  event = SDL_Event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.windowID = id;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = SDL_PRESSED;
  // Marks a single press, so two injected clicks in a row do not become a double click.
  event.button.clicks = 1;
  event.button.x = x;
  event.button.y = y;
  SDL_PushEvent(&event);
}

// Every character takes one cell of the fixed font, so the text itself is not looked at;
// DrawStatusLine centres by the same cells.
TextExtent SdlHost::MeasureText(const char*, std::uint32_t length) {
  return {kCellWidth * static_cast<std::int32_t>(length), kCellHeight};
}

void SdlHost::DrawStatusLine(const StatusBand& band, const char* text, const DisplayBuffer* display) {
  if (display == nullptr || window_ == nullptr || band.width <= 0 || band.height <= 0) return;
  if (!DrawsOnWindowSurface(display)) {
    // A renderer draws the whole window at each present: the line goes to the title.
    SDL_SetWindowTitle(window_, text);
    return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  // The band is kept from one call to the next and made anew only when its size changes.
  if (band_ == nullptr || band_->w != band.width || band_->h != band.height) {
    if (band_ != nullptr) SDL_FreeSurface(band_);
    band_ = SDL_CreateRGBSurfaceWithFormat(0, band.width, band.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (band_ == nullptr) return;
  }
  SDL_FillRect(band_, nullptr, 0xFF000000);
  const auto length = static_cast<std::uint32_t>(std::strlen(text));
  // Half the band less half the text; a text wider than the band gives a negative x.
  const std::int32_t x = band.width / 2 - kCellWidth * static_cast<std::int32_t>(length) / 2;
  // SDL counts a surface's pitch in bytes, DrawText here gets it in pixels of four bytes.
  DrawText(static_cast<std::uint32_t*>(band_->pixels), band_->pitch / 4, band_->w, band_->h, x, 0, text, length,
           kStatusYellow);
  SDL_Rect to{band.left, band.top, band.width, band.height};
  SDL_BlitSurface(band_, nullptr, surface, &to);
  // A second copy of the place, because the blit writes its clipped rectangle back into the first.
  SDL_Rect shown{band.left, band.top, band.width, band.height};
  // Only the part inside the window may be handed to SDL for updating. A band 16 high at y = 470
  // on a surface 480 high updates 10 rows; one wholly outside updates nothing.
  const SDL_Rect all{0, 0, surface->w, surface->h};
  if (SDL_IntersectRect(&shown, &all, &to)) SDL_UpdateWindowSurfaceRects(window_, &to, 1);
}

void SdlHost::ShowMessageBox(const char* text, const char* title, BoxIcon icon) {
  const std::size_t length = std::strlen(text);
  // Goes to the error stream first in each case, so the text can be read where no box is shown; a
  // newline is added if the text lacks one.
  std::fprintf(stderr, "%s\n%s%s", title, text, length > 0 && text[length - 1] == '\n' ? "" : "\n");
  std::fflush(stderr);
  if (!videoStarted_ || Headless()) return;
  // Unattended runs close the box after a while.
  const char* timeout = SDL_getenv(kBoxTimeoutVariable);
  // Unset, or not starting with a number, it gives 0, which lets the box stay until it is closed.
  const auto closeAfter = static_cast<std::uint32_t>(timeout != nullptr ? std::strtoul(timeout, nullptr, 10) : 0);
  // SDL's plain box is the fallback for a face that cannot be used or a window that could not be
  // made.
  if (RunMessageBox(face_, title, text, icon, closeAfter)) return;
  const Uint32 flags = icon == BoxIcon::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  // The box belongs to the player's window only while that is alive and shown; a hidden one is no
  // use as a parent.
  SDL_Window* parent = procedure_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0 ? window_ : nullptr;
  SDL_ShowSimpleMessageBox(flags, title, text, parent);
}

void SdlHost::Sleep(std::uint32_t milliseconds) { platform::SleepMilliseconds(milliseconds); }

void SdlHost::WaitForMessage(std::uint32_t milliseconds) {
  // Neither flag is an event in SDL's queue, so waiting on the queue would hold up the quit or the
  // paint.
  if (quitPosted_ || paintDue_) return;
  // SDL gets no place to store an event, so the one that ends the wait stays queued for
  // PumpOneMessage.
  if (videoStarted_ && !Headless()) {
    // A window system's driver sleeps on its connection until an event comes.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(milliseconds));
    return;
  }
  // Without a window system the events are the ones this thread (or a signal) queues:
  // nothing arrives while it sleeps that would not wait for it.
  if (videoStarted_ && SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
  platform::SleepMilliseconds(milliseconds);
}

// Starts the video if need be and reads the first display; an empty size means it could not be
// read.
ScreenSize SdlHost::ReadScreenSize() {
  SDL_DisplayMode mode;
  if (!StartVideo() || SDL_GetCurrentDisplayMode(0, &mode) != 0) return {};
  return {mode.w, mode.h};
}

SoundDriverInstaller SdlHost::SoundDriver(bool queued) { return PlatformSoundDriver(queued); }

bool SdlHost::SetFullScreen(bool on) {
  if (window_ == nullptr || procedure_ == nullptr) return false;
  // Covers the desktop at its present resolution, without switching the display's mode.
  return SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

ScreenArea SdlHost::WorkArea() {
  SDL_Rect usable{};
  // The display the window is on, or the first while there is no window or SDL cannot tell.
  const int display = window_ != nullptr ? SDL_GetWindowDisplayIndex(window_) : 0;
  if (!StartVideo() || SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) {
    return PlayerHost::WorkArea();
  }
  return {usable.x, usable.y, usable.w, usable.h};
}

// The place is that of the frame's corner, the size that of the area inside. PlaceClient takes the
// same mixture, so an area read here puts the window back where it was.
ScreenArea SdlHost::ClientRect() {
  if (window_ == nullptr) return {};
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  const WindowPosition at = WindowTopLeft();
  return {at.x, at.y, width, height};
}

void SdlHost::PlaceClient(const ScreenArea& client) {
  if (window_ == nullptr || client.width <= 0 || client.height <= 0) return;
  // Before the window manager has framed the window its frame counts as none, and the
  // window's own top-left goes where the frame's will.
  int left, top, right, bottom;
  Borders(&left, &top, &right, &bottom);
  moving_ = true;
  SDL_SetWindowSize(window_, client.width, client.height);
  SDL_SetWindowPosition(window_, client.x + left, client.y + top);
  moving_ = false;
}

bool SdlHost::ShowOsd(DisplayBuffer* display, const OsdScene& scene, std::uint8_t opacity, std::int32_t clientWidth,
                      std::int32_t clientHeight) {
  if (!face_.usable() || display == nullptr) return false;
  // True only if the display buffer took the layer, so the caller learns when the scene is not
  // shown.
  return SetDisplayLayer(display, osd_.Paint(scene, opacity, clientWidth, clientHeight)) != 0;
}

namespace {

// ${XDG_STATE_HOME:-$HOME/.local/state}/zarnplay/window; empty when neither is set.
std::string WindowPlaceFile() {
  // Only absolute paths count, as the XDG base directory rules ask; a relative one is treated as
  // not set.
  const char* state = SDL_getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/zarnplay/window";
  const char* home = SDL_getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/zarnplay/window";
  return {};
}

}  // namespace

// A window without a frame, one covering the screen and a headless one have no place of the
// viewer's choosing, so resizable_ guards reading and saving alike.
bool SdlHost::LoadWindowPlace(ScreenArea* place) {
  if (!resizable_) return false;
  const std::string path = WindowPlaceFile();
  std::FILE* file = path.empty() ? nullptr : platform::OpenStdioFile(path.c_str(), "rb");
  if (file == nullptr) return false;
  char line[128];
  // At most 127 bytes are read, and the count goes along with them, so the line needs no closing
  // zero.
  const std::size_t got = std::fread(line, 1, sizeof line - 1, file);
  std::fclose(file);
  return ReadWindowPlace(std::string_view(line, got), place);
}

// Failures pass silently: losing the remembered place is no reason to disturb the viewer.
void SdlHost::SaveWindowPlace(const ScreenArea& place) {
  if (!resizable_) return;
  const std::string path = WindowPlaceFile();
  if (path.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  // Written beside it and moved over it, so that a run that stops half-way leaves the old one.
  const std::string fresh = path + ".new";
  std::FILE* file = platform::OpenStdioFile(fresh.c_str(), "wb");
  if (file == nullptr) return;
  const std::string line = WindowPlaceLine(place);
  const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
  // The close comes first in the test so that the file is closed even after a failed write; a
  // close that fails also counts as not written.
  if (std::fclose(file) == 0 && written) {
    std::filesystem::rename(fresh, path, ignored);
  } else {
    std::filesystem::remove(fresh, ignored);
  }
}

bool SdlHost::WritePng(const char* path, const std::uint32_t* pixels, std::int32_t pitch, std::int32_t width,
                       std::int32_t height) {
  return WritePngFile(path, pixels, pitch, width, height);
}

// The folder named by the environment, else Pictures in the home folder if it exists, else the
// home folder itself; empty when there is no absolute path to start from.
std::string SdlHost::PicturesFolder() {
  const char* pictures = SDL_getenv("XDG_PICTURES_DIR");
  if (pictures != nullptr && pictures[0] == '/') return pictures;
  const char* home = SDL_getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  const std::string folder = std::string(home) + "/Pictures";
  return platform::IsDirectory(folder.c_str()) ? folder : std::string(home);
}

const char* SdlHost::SoundDeviceName() {
  // One buffer for all calls: the next call overwrites the name the last one returned. A name too
  // long for it is cut.
  static char name[64];
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver == nullptr) return nullptr;
  std::snprintf(name, sizeof name, "SDL's %s output", driver);
  return name;
}

// Also ends the use of the prompt's text, even without a window, so its owner may let it go after
// this.
void SdlHost::ShowMovieName(const char* name) {
  prompt_ = nullptr;  // a movie plays: the window no longer waits for one
  if (window_ == nullptr) return;
  const std::string title = std::string(name) + " - " + kWindowTitle;
  SDL_SetWindowTitle(window_, title.c_str());
}

}  // namespace zarn::player::sdl
