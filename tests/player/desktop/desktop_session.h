// A desktop of the test's own for ZarnPlay's window: a virtual X screen of a chosen size
// with a window manager (Xvfb and openbox), the player started on it as a process of
// its own, the viewer's keys and mouse through xdotool, and pictures of the screen.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zarn::test {

// The screen's pixels, 0x00RRGGBB, row by row.
struct ScreenShot {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(std::int32_t x, std::int32_t y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A window's client area on the screen.
struct WindowBox {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

class DesktopSession {
 public:
  DesktopSession() = default;
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Starts the screen and its window manager; false (with the reason) when the tools
  // are not there.
  bool Start(std::int32_t width, std::int32_t height, std::string* why);

  // Starts a program on the screen with these environment assignments (VAR=VALUE).
  void StartProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& environment);
  // Waits for the program to end (at most ms: the sanitizer's build on a loaded machine is
  // slow to end); its exit code, or -1 (it is then killed).
  int WaitProgram(std::uint32_t ms = 15000);

  // xdotool with these arguments; what it printed.
  std::string Xdotool(const std::string& args);
  // The window whose title is exactly `title`, once it has stayed (waiting for it at most
  // ms); 0 none.
  unsigned long FindWindow(const std::string& title, std::uint32_t ms = 20000);
  WindowBox Geometry(unsigned long window);
  // Waits until the window's client area has this size and the window manager has put it
  // in its frame, which moves it (at most ms); its box then.
  WindowBox WaitForSize(unsigned long window, std::int32_t width, std::int32_t height, std::uint32_t ms = 3000);
  ScreenShot Shot();
  // Shots until one is `ready` (at most ms): the player draws in its own time, which on a
  // loaded machine is later. The last shot taken.
  ScreenShot ShotWhen(const std::function<bool(const ScreenShot&)>& ready, std::uint32_t ms = 10000);

 private:
  bool StartServer(std::int32_t width, std::int32_t height);
  bool StartManager();
  // Whether the window manager has put the window into a frame of its own.
  bool Framed(unsigned long window);

  pid_t server_ = -1, manager_ = -1, program_ = -1;
  std::string display_;
};

void SleepMs(std::uint32_t ms);

}  // namespace zarn::test
