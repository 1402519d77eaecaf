// ZarnPlay on Linux, ended by a signal: SIGTERM, SIGINT and SIGHUP end the run with
// 128 + the signal's number, while a movie plays and while a message box is up; and a
// system whose sound library finds no sound card prints none of its own lines.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/player/play/play_fixture.h"

extern char** environ;

namespace zarn::test {
namespace {

// A program started with some variables of its own, its standard error read back.
class Started {
 public:
  Started(const std::vector<std::string>& args, const std::vector<std::string>& variables) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const std::string& v : variables) replaced |= v.substr(0, v.find('=')) == name;
      if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), variables.begin(), variables.end());
    int err[2];
    if (pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    err_ = err[0];
    fcntl(err_, F_SETFL, O_NONBLOCK);
  }
  ~Started() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (err_ >= 0) close(err_);
  }
  bool Running() const { return pid_ > 0; }
  // Reads standard error until it holds `text` (true) or `seconds` pass.
  bool WaitForOutput(const std::string& text, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until) return false;
      pollfd p{err_, POLLIN, 0};
      poll(&p, 1, 20);
      char buffer[4096];
      const ssize_t n = read(err_, buffer, sizeof buffer);
      if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  void Signal(int number) const { kill(pid_, number); }
  // The exit code, or -1 when it did not exit by itself (within 20 seconds: then it is
  // killed).
  int Wait() {
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended_ = true;
    // What is left of its output, up to the end of the pipe.
    fcntl(err_, F_SETFL, 0);
    char buffer[4096];
    for (ssize_t n; (n = read(err_, buffer, sizeof buffer)) > 0;) output_.append(buffer, static_cast<std::size_t>(n));
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  bool ended_ = false;
  std::string output_;
};

// An X server of our own for a real message box; empty when there is none here.
class XServer {
 public:
  XServer() {
    int fd[2];
    if (pipe(fd) != 0) return;
    const std::string displayFd = std::to_string(fd[1]);
    const char* argv[] = {"Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fd[1]);
    char number[16] = {};
    pollfd p{fd[0], POLLIN, 0};
    if (pid_ > 0 && poll(&p, 1, 10000) > 0 && read(fd[0], number, sizeof number - 1) > 0) {
      display_ = ":" + std::string(number, std::strcspn(number, "\n"));
    }
    close(fd[0]);
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class ZarnPlaySignals : public ZarnPlay {};

TEST_F(ZarnPlaySignals, AStopSignalEndsTheRunWithItsStatus) {
  const std::string path = Write(TimedSoundMovie(30, 22050, 1, true), "long.zrn");
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    const std::string trace = Path("trace.txt");
    std::filesystem::remove(trace);
    Started player({ZARNPLAY_EXECUTABLE, "/J", path},
                   {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "ZARNPLAY_TRACE=" + trace});
    ASSERT_TRUE(player.Running());
    // Playing: its frames are in the trace.
    for (int i = 0; i < 500 && ReadBytes(trace).size() < 64; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    player.Signal(number);
    EXPECT_EQ(player.Wait(), 128 + number) << player.output();
    // It ended through its own end: the trace says so.
    const std::vector<std::uint8_t> written = ReadBytes(trace);
    EXPECT_NE(std::string(written.begin(), written.end()).find("exit " + std::to_string(128 + number)), std::string::npos);
  }
}

TEST_F(ZarnPlaySignals, AStopSignalEndsTheRunWhileABoxOrTheWaitingWindowIsUp) {
  XServer x;
  if (x.display().empty()) GTEST_SKIP() << "no X server (Xvfb) to show a box on";
  struct Case {
    std::vector<std::string> arguments;
    const char* title;  // the box's; none: the window that waits for a movie to be dropped on it
  };
  const Case cases[] = {{{"/Y"}, "Zarn Error"}, {{"no-such-movie.zrn"}, "Zarn Error"}, {{}, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title != nullptr ? c.title : "waiting for a movie");
    std::vector<std::string> args = {ZARNPLAY_EXECUTABLE};
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    // For the sanitizer's build, which ends this run with its leak check: the session bus
    // library's own block left out, and the GL driver kept loaded (play_fixture.cpp says why).
    std::vector<std::string> variables = {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                          std::string("LSAN_OPTIONS=suppressions=") + ZARN_DESKTOP_LEAKS};
#ifdef ZARN_PLAYER_PRELOAD
    variables.push_back(std::string("LD_PRELOAD=") + ZARN_PLAYER_PRELOAD);
#endif
    Started player(args, variables);
    ASSERT_TRUE(player.Running());
    if (c.title != nullptr) {
      ASSERT_TRUE(player.WaitForOutput(c.title, 20)) << player.output();
    }
    // The box (or the window) is up by then; a signal before it ends the run the same way.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.title != nullptr ? 200 : 1000));
    player.Signal(SIGTERM);
    EXPECT_EQ(player.Wait(), 128 + SIGTERM) << player.output();
  }
}

TEST_F(ZarnPlaySignals, NoSoundCardLeavesOneLineOfOurOwn) {
  const std::string path = Write(TimedSoundMovie(1, 22050, 1, true), "short.zrn");
  // The system's sound library, asked for a card that is not there, would print a
  // page of its own failures.
  Started player({ZARNPLAY_EXECUTABLE, "/J", path},
                 {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=alsa", "ALSA_CARD=9"});
  ASSERT_TRUE(player.Running());
  EXPECT_EQ(player.Wait(), 0) << player.output();
  EXPECT_EQ(player.output().find("ALSA"), std::string::npos) << player.output();
  EXPECT_EQ(player.output(), "ZarnPlay: no sound device: the movies play without sound\n");
}

}  // namespace
}  // namespace zarn::test
