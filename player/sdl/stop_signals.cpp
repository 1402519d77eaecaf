#include "player/sdl/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace zarn::player::sdl {

namespace {

// What a signal handler may touch: the process's own flags.
volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t boxUp = 0;
pid_t forkingProcess = 0;

void OnStopSignal(int number) {
  if (boxUp != 0 || stopSignal != 0) _exit(128 + number);
  stopSignal = number;
}

// SDL shows a box from a process of its own, forked for it, and waits for that. Such a
// process goes when the player goes: it takes the player's end as a stop signal.
void BeforeFork() { forkingProcess = getpid(); }
void InForkedChild() {
  if (boxUp == 0) return;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != forkingProcess) _exit(128 + SIGTERM);  // the player went before that
}

}  // namespace

void CatchStopSignals() {
  pthread_atfork(&BeforeFork, nullptr, &InForkedChild);
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
}

int StopSignal() { return stopSignal; }

BoxShowing::BoxShowing() {
  boxUp = 1;
  // A signal that came just before the box: it would otherwise wait for the box's end.
  if (stopSignal != 0) _exit(128 + stopSignal);
}

BoxShowing::~BoxShowing() { boxUp = 0; }

}  // namespace zarn::player::sdl
