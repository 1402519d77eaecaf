#include <SDL2/SDL.h>

#include <cstring>
#include <string>

#if defined(ZARN_SANITIZED)
#include <sanitizer/lsan_interface.h>
#endif

#include "tests/display/test_window.h"

namespace zarn::test {

namespace {

class SdlWindow : public TestWindow {
 public:
  explicit SdlWindow(SDL_Window* window) : window_(window) {}
  ~SdlWindow() override { SDL_DestroyWindow(window_); }
  DisplayWindow handle() const override { return window_; }
  void Pump() override {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
    }
  }
  void Resize(std::uint32_t width, std::uint32_t height) override {
    SDL_SetWindowSize(window_, static_cast<int>(width), static_cast<int>(height));
    Pump();
  }
  std::vector<std::uint32_t> ReadClient(std::uint32_t width, std::uint32_t height) override {
    std::vector<std::uint32_t> pixels(std::size_t{width} * height);
    const SDL_Rect area{0, 0, static_cast<int>(width), static_cast<int>(height)};
    if (SDL_Renderer* renderer = SDL_GetRenderer(window_)) {
      // What the renderer shows (SDL's own renderer of the window's surface included).
      if (SDL_RenderReadPixels(renderer, &area, SDL_PIXELFORMAT_RGB888, pixels.data(), static_cast<int>(width * 4)) != 0) {
        pixels.clear();
      }
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
      if (SDL_ConvertPixels(static_cast<int>(width), static_cast<int>(height), surface->format->format, surface->pixels,
                            surface->pitch, SDL_PIXELFORMAT_RGB888, pixels.data(), static_cast<int>(width * 4)) != 0) {
        pixels.clear();
      }
    } else {
      pixels.clear();
    }
    for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
  }

 private:
  SDL_Window* window_;
};

}  // namespace

namespace {

// The GL libraries behind SDL's offscreen driver keep allocations for the life of the
// process and are unloaded when video shuts down, leaving the leak checker frames it
// cannot name. What they take while the driver runs is not checked; the dummy driver's
// runs check the same display code with nothing of theirs.
bool ignoringLeaks = false;

void IgnoreLeaks(bool ignore) {
#if defined(ZARN_SANITIZED)
  if (ignore && !ignoringLeaks) __lsan_disable();
  if (!ignore && ignoringLeaks) __lsan_enable();
#endif
  ignoringLeaks = ignore;
}

}  // namespace

bool StartTestWindows(const char* driver, std::string* why) {
  if (driver != nullptr) SDL_setenv("SDL_VIDEODRIVER", driver, 1);
  IgnoreLeaks(driver != nullptr && std::string(driver) == "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *why = std::string("no SDL video driver \"") + (driver != nullptr ? driver : "") + "\": " + SDL_GetError();
    IgnoreLeaks(false);
    return false;
  }
  return true;
}

void StopTestWindows() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  IgnoreLeaks(false);
}

std::unique_ptr<TestWindow> TestWindow::Create(std::int32_t x, std::int32_t y, std::uint32_t width,
                                               std::uint32_t height, std::string* why) {
  SDL_Window* window = SDL_CreateWindow("Zarn display test", x, y, static_cast<int>(width), static_cast<int>(height),
                                        SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
  if (window == nullptr) {
    *why = std::string("cannot create a window: ") + SDL_GetError();
    return nullptr;
  }
  auto made = std::make_unique<SdlWindow>(window);
  made->Pump();
  return made;
}

}  // namespace zarn::test
