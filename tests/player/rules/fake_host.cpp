/*
 * Stands in for the operating system while the player runs under test. Viewer events wait in a
 * queue, and PumpOneMessage hands them one by one to the window procedure that CreatePlayerWindow
 * was given. The window's geometry lives in the shared fake display and changes through Place,
 * while Sleep and WaitForMessage move the shared clock on. Requests are noted as text in one log,
 * so a test can check their order. StartRun has to come before a further run, since a destroyed
 * window otherwise stays destroyed.
 */
#include "tests/player/rules/fake_host.h"

namespace zarn::test {

namespace {

// The frame of the fake window: the client area lies 4 pixels in and 30 down, and the
// window is 8 pixels wider and 34 taller than it.
constexpr std::int32_t kBorderLeft = 4, kBorderTop = 30, kExtraWidth = 8, kExtraHeight = 34;

std::string Numbers(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  return std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d);
}

// The installer is a plain function that ignores its argument, so the driver reaches it through
// this global. The latest SoundDriver call, from whichever host, decides its value.
ScriptedSoundDriver* g_sound = nullptr;
OpenSoundOutputFn InstallFakeSound(void*) { return ScriptedSoundDriver::Installer(g_sound); }

}  // namespace

SoundDriverInstaller FakeHost::SoundDriver(bool queued) {
  askedForQueuedSound = queued;
  g_sound = sound;
  return sound != nullptr ? &InstallFakeSound : nullptr;
}

// Log, boxes, sleeps and waits carry over from run to run, so a test that compares them per run
// clears them itself; status lines and the count of shows start afresh.
void FakeHost::StartRun() {
  procedure_ = nullptr;
  queue_.clear();
  quit_ = paintDue_ = focused_ = fullScreen_ = destroyed = false;
  statusLines.clear();
  shows = 0;
}

void FakeHost::PostCharacter(std::uint32_t c) { queue_.push_back({Event::Character, c}); }
void FakeHost::PostFocus(bool gained) { queue_.push_back({gained ? Event::FocusGained : Event::FocusLost}); }
void FakeHost::PostClose() { queue_.push_back({Event::Close}); }
void FakeHost::PostDrag(std::int32_t x, std::int32_t y) { queue_.push_back({Event::Drag, 0, x, y}); }
void FakeHost::PostResize(std::int32_t clientWidth, std::int32_t clientHeight) {
  queue_.push_back({Event::Resize, 0, clientWidth, clientHeight});
}
void FakeHost::PostWheel(std::int32_t steps) { queue_.push_back({Event::Wheel, 0, steps, 0}); }
void FakeHost::PostDrop(std::vector<std::string> names) { queue_.push_back({Event::Drop, 0, 0, 0, std::move(names)}); }

std::vector<std::string> FakeHost::Logged(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

bool FakeHost::RegisterWindowClass(bool blank) {
  blankCursor = blank;
  log.push_back("register");
  return !registerFails;
}

// When creation fails, procedure_ stays null: the pump then dispatches nothing and
// DestroyPlayerWindow returns at once.
DisplayWindow FakeHost::CreatePlayerWindow(const player::WindowLook& requested, player::WindowProcedure& procedure) {
  look = requested;
  log.push_back("create");
  if (createFails) return nullptr;
  procedure_ = &procedure;
  display_.window = WindowGeometry{0, 0, 32, 32, kBorderLeft, kBorderTop, 32 - kExtraWidth, 32 - kExtraHeight};
  return &display_;
}

void FakeHost::DestroyPlayerWindow() {
  if (destroyed || procedure_ == nullptr) return;
  // Set before OnDestroy, so a nested call from there returns early and the window is destroyed
  // once.
  destroyed = true;
  log.push_back("destroy");
  procedure_->OnDestroy();
}

void FakeHost::Place(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  // The procedure may change x and y through the pointers, so the geometry is stored afterwards. A
  // 570 x 456 window at 36,24 gets a 562 x 422 client area at 40,54.
  procedure_->OnPositionChanging(&x, &y, false);
  display_.window = WindowGeometry{x, y, width, height, x + kBorderLeft, y + kBorderTop, width - kExtraWidth,
                                   height - kExtraHeight};
  procedure_->OnPositionChanged();
}

void FakeHost::MoveWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  Place(x, y, width, height);
  // Logs the position as the procedure left it, which can differ from the one asked for.
  log.push_back("move " + Numbers(display_.window.windowLeft, display_.window.windowTop, width, height));
}

player::WindowPosition FakeHost::WindowTopLeft() { return {display_.window.windowLeft, display_.window.windowTop}; }

void FakeHost::ShowWindowNormally() {
  ++shows;
  log.push_back("show");
  paintDue_ = true;
  if (focusOnShow && !focused_) {
    focused_ = true;
    procedure_->OnSetFocus();
  }
  // Runs after the focus call, with this show already counted, so the first show passes 1.
  if (onShow) onShow(*this, shows);
}

void FakeHost::InvalidateWithoutErasing(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  log.push_back("invalidate " + Numbers(x, y, width, height));
  paintDue_ = true;
}

void FakeHost::PaintBlack(const DisplayBuffer*) { log.push_back("black"); }

// Queued events go first, then quit, then painting, the order Windows keeps too. Events still
// waiting when PostQuit is called are therefore delivered before the loop sees Quit.
player::PlayerHost::Pump FakeHost::PumpOneMessage() {
  if (!queue_.empty() && procedure_ != nullptr) {
    // Copied, because pop_front destroys the original and the handlers may post further events.
    const Event e = queue_.front();
    queue_.pop_front();
    switch (e.kind) {
      case Event::Character: procedure_->OnCharacter(e.character); break;
      case Event::FocusGained:
        focused_ = true;
        procedure_->OnSetFocus();
        break;
      case Event::FocusLost:
        focused_ = false;
        procedure_->OnKillFocus();
        break;
      case Event::Close: DestroyPlayerWindow(); break;
      case Event::Drag: Place(e.x, e.y, display_.window.windowWidth, display_.window.windowHeight); break;
      case Event::Wheel: procedure_->OnWheel(e.x); break;
      case Event::Resize:
        // Placed before OnResized, so ClientRect already reports the new size there. A 200 x 100
        // client area makes a 208 x 134 window.
        Place(display_.window.windowLeft, display_.window.windowTop, e.x + kExtraWidth, e.y + kExtraHeight);
        log.push_back("resized " + std::to_string(e.x) + " " + std::to_string(e.y));
        procedure_->OnResized(e.x, e.y);
        break;
      case Event::Drop: {
        // These pointers borrow from the local event and are valid only during OnDrop.
        std::vector<const char*> names;
        for (const std::string& name : e.names) names.push_back(name.c_str());
        procedure_->OnDrop(names.data(), static_cast<std::uint32_t>(names.size()));
        break;
      }
    }
    return Pump::Dispatched;
  }
  if (quit_) return Pump::Quit;
  if (paintDue_ && procedure_ != nullptr && !destroyed) {
    // Cleared before OnPaint, so an invalidation made while painting leads to another paint.
    // Several invalidations before it merge into one.
    paintDue_ = false;
    log.push_back("paint");
    procedure_->OnPaint();
    return Pump::Dispatched;
  }
  return Pump::Empty;
}

void FakeHost::PostQuit(int code) {
  log.push_back("quit " + std::to_string(code));
  quit_ = true;
}

// Injected input joins the queue behind earlier events instead of reaching the procedure at once.
void FakeHost::Inject(player::InjectedInput input, std::uint32_t character) {
  switch (input) {
    case player::InjectedInput::Character: PostCharacter(character); break;
    case player::InjectedInput::FocusLost: PostFocus(false); break;
    case player::InjectedInput::FocusGained: PostFocus(true); break;
    case player::InjectedInput::Close: PostClose(); break;
  }
}

player::TextExtent FakeHost::MeasureText(const char*, std::uint32_t) { return text; }

void FakeHost::DrawStatusLine(const player::StatusBand& band, const char* line, const DisplayBuffer*) {
  // Logged for the first status line since the list was cleared, which keeps a band per frame out
  // of the log.
  if (statusLines.empty()) log.push_back("band " + Numbers(band.left, band.top, band.width, band.height));
  statusLines.push_back({clock_.Now(), line});
}

void FakeHost::ShowMessageBox(const char* message, const char* title, player::BoxIcon icon) {
  log.push_back(std::string("box ") + title);
  boxes.push_back({message, title, icon});
}

void FakeHost::Sleep(std::uint32_t milliseconds) {
  sleeps.push_back(milliseconds);
  clock_.Advance(milliseconds);
  // Ends a run that would go on forever. Waiting for an empty queue lets posted events go first
  // and keeps closes from piling up.
  if (clock_.Now() > giveUpAfter && !destroyed && queue_.empty()) PostClose();
}

void FakeHost::WaitForMessage(std::uint32_t milliseconds) {
  waits.push_back(milliseconds);
  // No time passes here, though the wait is recorded. With an empty queue the full time passes.
  if (!queue_.empty()) return;  // a message is waiting already
  clock_.Advance(milliseconds);
  if (clock_.Now() > giveUpAfter && !destroyed) PostClose();
}

player::ScreenArea FakeHost::WorkArea() {
  return workArea.width > 0 ? workArea : player::ScreenArea{0, 0, screen.width, screen.height};
}

player::ScreenArea FakeHost::ClientRect() {
  const WindowGeometry& g = display_.window;
  return {g.clientLeft, g.clientTop, g.clientWidth, g.clientHeight};
}

// Place's arithmetic backwards: a client area of 300 x 225 at 100,50 asks for a 308 x 259 window
// at 96,20.
void FakeHost::PlaceClient(const player::ScreenArea& client) {
  Place(client.x - kBorderLeft, client.y - kBorderTop, client.width + kExtraWidth, client.height + kExtraHeight);
  log.push_back("client " + Numbers(client.x, client.y, client.width, client.height));
}

bool FakeHost::ShowDropPrompt(const char* prompt) {
  if (!dropPrompt) return false;
  log.push_back(std::string("prompt ") + prompt);
  // The viewer's answer is queued and takes effect at a later pump; an empty list means the window
  // is closed.
  if (dropOnPrompt.empty()) {
    PostClose();
  } else {
    PostDrop(dropOnPrompt);
  }
  return true;
}

bool FakeHost::LoadWindowPlace(player::ScreenArea* place) {
  if (keptPlace.width <= 0) return false;
  *place = keptPlace;
  return true;
}

bool FakeHost::SetFullScreen(bool on) {
  // Logged before the outcome is known, so a refused switch shows up as well.
  log.push_back(on ? "full screen" : "windowed");
  if (!fullScreenWorks) return false;
  fullScreen_ = on;
  return true;
}

}  // namespace zarn::test
