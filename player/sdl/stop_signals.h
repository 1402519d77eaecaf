// The signals that ask a program to stop (SIGTERM, SIGINT, SIGHUP). The player takes
// them itself rather than as SDL's quit event, which would end the run as if it had
// played through: it gives everything back and ends with the signal's status, 128 + n.
// While a message box is up, whose own event loop does not return to the player's, a
// signal ends the process at once with that status; so does a second signal.
#pragma once

namespace zarn::player::sdl {

// Installs the handlers (once, before SDL starts).
void CatchStopSignals();
// The number of the stop signal that came, 0 while none did.
int StopSignal();

// While one of these lives a message box is up.
class BoxShowing {
 public:
  BoxShowing();
  ~BoxShowing();
  BoxShowing(const BoxShowing&) = delete;
  BoxShowing& operator=(const BoxShowing&) = delete;
};

}  // namespace zarn::player::sdl
