// Scripted input for unattended runs: when the environment variable ZARNPLAY_KEYS holds a
// script, the player puts its steps into the window's message queue one after the other,
// where they arrive as the real keys, focus changes and close requests would.
//
// The script is a list of steps separated by blanks or commas. Each step is WHEN:WHAT:
//   WHEN  N    once N frames have been presented in this run (counted over every movie
//              and pass, from 1);
//         +MS  MS milliseconds after the step before it fired (or after the start);
//   WHAT  one printable character ('.', 'f', 'm', ...), or one of the names space, enter,
//         esc, period, comma, left, right, up, down, home, end, blur (the window loses the
//         focus), focus (it gets it back), close (the viewer closes the window); or the
//         mouse: move:X:Y (the pointer to (X, Y) of the client area), click:X:Y (there,
//         and its left button pressed), wheel:N (N notches, negative towards the viewer).
// Example: "10:space +500:enter +500:space 30:esc" pauses after frame 10, steps one
// frame, resumes and quits after frame 30.
#pragma once
#include <cstdint>

#include "player/player_host.h"

namespace zarn::player {

inline constexpr const char kInputScriptVariable[] = "ZARNPLAY_KEYS";
// For unattended runs as well: milliseconds after which a message box closes by itself
// (the Windows build; elsewhere boxes are printed on the standard error stream too).
inline constexpr const char kBoxTimeoutVariable[] = "ZARNPLAY_BOX_TIMEOUT";

struct InputStep {
  bool afterTime = false;   // WHEN is +MS
  std::uint32_t when = 0;   // N frames or MS milliseconds
  InjectedInput input = InjectedInput::Character;
  std::uint32_t character = 0;  // for Character: the character, or one of the kKey* keys
  // A step of the mouse instead (None: a key or window step as above), its place or
  // (Wheel) its notches in x.
  InjectedPointer pointer = InjectedPointer::None;
  std::int32_t x = 0, y = 0;
};

class InputScript {
 public:
  static constexpr std::uint32_t kMaxSteps = 64;

  // Reads a script; false (and an empty script) when a step cannot be read.
  bool Parse(const char* text);
  bool empty() const { return count_ == 0; }
  std::uint32_t size() const { return count_; }
  const InputStep& step(std::uint32_t i) const { return steps_[i]; }

  // Starts the clock of a leading +MS step.
  void Start(std::uint32_t now) { lastFired_ = now; }
  // The next step when it is due, else null.
  const InputStep* Due(std::uint32_t framesPresented, std::uint32_t now);
  // Milliseconds from now until the next step falls due by the time; kNoTimedStep when
  // the next step waits for frames, or there is none.
  static constexpr std::uint32_t kNoTimedStep = 0xFFFFFFFFu;
  std::uint32_t MillisecondsToNextStep(std::uint32_t now) const;

 private:
  InputStep steps_[kMaxSteps];
  std::uint32_t count_ = 0;
  std::uint32_t next_ = 0;
  std::uint32_t lastFired_ = 0;
};

}  // namespace zarn::player
