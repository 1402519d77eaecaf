#include "tests/player/desktop/desktop_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace zarn::test {

namespace {

bool OnPath(const char* tool) {
  const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int keepFd = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const std::string& assignment : environment) putenv(const_cast<char*>(assignment.c_str()));
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    if (std::getenv("ZARN_DESKTOP_VERBOSE") == nullptr) {
      dup2(null, 1);
      dup2(null, 2);
    }
  }
  for (int fd = 3; fd < 256; ++fd) {
    if (fd != keepFd) close(fd);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    SleepMs(20);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace

void SleepMs(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

DesktopSession::~DesktopSession() {
  Stop(program_);
  Stop(manager_);
  Stop(server_);
}

namespace {

// Whether ms have passed since start, by the clock (on a loaded machine each look takes
// longer than the nap between them).
bool Past(std::chrono::steady_clock::time_point start, std::uint32_t ms) {
  return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms);
}

// Whether the child has ended (it is then reaped and forgotten).
bool Ended(pid_t& pid) {
  if (pid <= 0 || waitpid(pid, nullptr, WNOHANG) != pid) return pid <= 0;
  pid = -1;
  return true;
}

}  // namespace

bool DesktopSession::Start(std::int32_t width, std::int32_t height, std::string* why) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool"}) {
    if (!OnPath(tool)) {
      *why = std::string(tool) + " is not installed";
      return false;
    }
  }
  // A window gone between two looks is no reason to end the tests' process (Xlib's own
  // handler would): the look finds nothing.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // Servers that other runs start at the same moment may take the number ours picked, and
  // a loaded machine may be slow to start the window manager: both are tried again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (attempt > 0) {
      Stop(manager_);
      Stop(server_);
      SleepMs(200);
    }
    if (StartServer(width, height) && StartManager()) return true;
  }
  *why = "no screen of our own with its window manager could be started";
  return false;
}

bool DesktopSession::StartServer(std::int32_t width, std::int32_t height) {
  // The server picks a free display and writes its number to the pipe.
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"}, {},
                  fds[1]);
  close(fds[1]);
  char number[16] = {};
  std::size_t got = 0;
  for (ssize_t n = 1; n > 0 && got < sizeof number - 1 && std::strchr(number, '\n') == nullptr; got += n > 0 ? n : 0) {
    n = read(fds[0], number + got, sizeof number - 1 - got);
  }
  close(fds[0]);
  // The number counts only from a server that is still ours and answers: else it may be
  // another's.
  if (got == 0 || std::strchr(number, '\n') == nullptr || Ended(server_)) return false;
  display_ = ":" + std::to_string(std::atoi(number));
  Display* x = XOpenDisplay(display_.c_str());
  if (x == nullptr) return false;
  XCloseDisplay(x);
  return true;
}

bool DesktopSession::StartManager() {
  manager_ = Spawn({"openbox"}, {"DISPLAY=" + display_});
  // The window manager is up once it tells the active window.
  const auto start = std::chrono::steady_clock::now();
  while (Xdotool("getactivewindow 2>&1").find("window manager") != std::string::npos) {
    if (Ended(manager_) || Past(start, 10000)) return false;
    SleepMs(20);
  }
  SleepMs(300);
  return !Ended(manager_);
}

void DesktopSession::StartProgram(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<std::string>& environment) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = environment;
  env.push_back("DISPLAY=" + display_);
  // The sanitizer's build reports the desktop libraries' own blocks as lost: not ours.
  env.push_back(std::string("LSAN_OPTIONS=suppressions=") + ZARN_DESKTOP_LEAKS);
  program_ = Spawn(argv, env);
}

int DesktopSession::WaitProgram(std::uint32_t ms) {
  if (program_ <= 0) return -1;
  for (std::uint32_t waited = 0; waited <= ms; waited += 20) {
    int status = 0;
    if (waitpid(program_, &status, WNOHANG) == program_) {
      program_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    SleepMs(20);
  }
  Stop(program_);
  return -1;
}

std::string DesktopSession::Xdotool(const std::string& args) {
  const std::string command = "DISPLAY=" + display_ + " xdotool " + args;
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  return out;
}

unsigned long DesktopSession::FindWindow(const std::string& title, std::uint32_t ms) {
  // The same window for a quarter of a second: the player may show a new window in the
  // place of its first one (for a renderer that needs another kind of window), and a
  // loaded machine makes the first one last long enough to be found.
  const auto start = std::chrono::steady_clock::now();
  unsigned long seen = 0;
  auto seenSince = start;
  do {
    const std::string found = Xdotool("search --name '^" + title + "$' 2>/dev/null");
    const unsigned long window = found.empty() ? 0 : std::strtoul(found.c_str(), nullptr, 10);
    if (window != seen) {
      seen = window;
      seenSince = std::chrono::steady_clock::now();
    } else if (window != 0 && Past(seenSince, 250)) {
      return window;
    }
    SleepMs(50);
  } while (!Past(start, ms));
  return 0;
}

WindowBox DesktopSession::Geometry(unsigned long window) {
  // The client area where the screen has it (the window manager's frame is its parent).
  WindowBox box;
  Display* x = XOpenDisplay(display_.c_str());
  if (x == nullptr) return box;
  XWindowAttributes a{};
  Window child = 0;
  int left = 0, top = 0;
  if (XGetWindowAttributes(x, window, &a) != 0 &&
      XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top, &child) != 0) {
    box = {left, top, a.width, a.height};
  }
  XCloseDisplay(x);
  return box;
}

WindowBox DesktopSession::WaitForSize(unsigned long window, std::int32_t width, std::int32_t height,
                                      std::uint32_t ms) {
  WindowBox box;
  const auto start = std::chrono::steady_clock::now();
  do {
    box = Geometry(window);
    // Framing moves the client area: its place counts once it is in the frame.
    if (box.width == width && box.height == height && Framed(window)) return Geometry(window);
    SleepMs(50);
  } while (!Past(start, ms));
  return box;
}

bool DesktopSession::Framed(unsigned long window) {
  Display* x = XOpenDisplay(display_.c_str());
  if (x == nullptr) return false;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  const bool listed = XQueryTree(x, window, &root, &parent, &children, &count) != 0;
  if (children != nullptr) XFree(children);
  XCloseDisplay(x);
  return listed && parent != root;
}

ScreenShot DesktopSession::Shot() {
  ScreenShot shot;
  Display* x = XOpenDisplay(display_.c_str());
  if (x == nullptr) return shot;
  const Window root = DefaultRootWindow(x);
  XWindowAttributes a{};
  XGetWindowAttributes(x, root, &a);
  if (XImage* image = XGetImage(x, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                AllPlanes, ZPixmap)) {
    shot.width = a.width;
    shot.height = a.height;
    shot.pixels.resize(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
    for (int y = 0; y < a.height; ++y) {
      for (int xx = 0; xx < a.width; ++xx) {
        shot.pixels[static_cast<std::size_t>(y) * a.width + xx] =
            static_cast<std::uint32_t>(XGetPixel(image, xx, y) & 0xFFFFFF);
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(x);
  return shot;
}

ScreenShot DesktopSession::ShotWhen(const std::function<bool(const ScreenShot&)>& ready, std::uint32_t ms) {
  const auto start = std::chrono::steady_clock::now();
  ScreenShot shot = Shot();
  while (!ready(shot) && !Past(start, ms)) {
    SleepMs(100);
    shot = Shot();
  }
  return shot;
}

}  // namespace zarn::test
