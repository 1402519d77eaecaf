/*
 * Parses a script of input steps and hands them out in order as they fall due. Parse either reads
 * the whole script or leaves it empty. Due then moves next_ forward by at most one step per call
 * and notes the firing time in lastFired_, from which the next +MS delay is counted. For a script
 * that opens with a +MS step, Start has to set that clock first.
 */
#include "player/input_script.h"

#include <cstring>
#include <string_view>

namespace zarn::player {

namespace {

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; }

struct NamedInput {
  const char* name;
  InjectedInput input;
  std::uint32_t character;
};

constexpr NamedInput kNames[] = {
    {"space", InjectedInput::Character, ' '},    {"enter", InjectedInput::Character, '\r'},
    {"esc", InjectedInput::Character, 27},       {"period", InjectedInput::Character, '.'},
    {"left", InjectedInput::Character, kKeyLeft}, {"right", InjectedInput::Character, kKeyRight},
    {"up", InjectedInput::Character, kKeyUp},     {"down", InjectedInput::Character, kKeyDown},
    {"home", InjectedInput::Character, kKeyHome}, {"end", InjectedInput::Character, kKeyEnd},
    {"comma", InjectedInput::Character, ','},
    {"blur", InjectedInput::FocusLost, 0},       {"focus", InjectedInput::FocusGained, 0},
    {"close", InjectedInput::Close, 0},
};

// A whole signed decimal number of at most six digits from *at to the next ':' or the end.
bool ReadNumber(const char*& at, const char* end, std::int32_t& value) {
  const bool negative = at < end && *at == '-';
  if (negative) ++at;
  std::int32_t n = 0, digits = 0;
  for (; at < end && *at != ':'; ++at, ++digits) {
    // A seventh digit fails, so the value stays within 999999 and n cannot overflow.
    if (*at < '0' || *at > '9' || digits == 6) return false;
    n = n * 10 + (*at - '0');
  }
  if (digits == 0) return false;
  value = negative ? -n : n;
  return true;
}

// move:X:Y, click:X:Y, wheel:N.
bool ReadPointer(const char* what, std::size_t length, InputStep& step) {
  const char* end = what + length;
  const char* colon = static_cast<const char*>(std::memchr(what, ':', length));
  if (colon == nullptr) return false;
  const std::string_view name(what, static_cast<std::size_t>(colon - what));
  const char* at = colon + 1;
  if (name == "wheel") {
    step.pointer = InjectedPointer::Wheel;
    return ReadNumber(at, end, step.x) && at == end;
  }
  if (name != "move" && name != "click") return false;
  step.pointer = name == "move" ? InjectedPointer::Move : InjectedPointer::Click;
  // A ':' must follow X: for "click:10:-5" x becomes 10, at stops on the second ':' and is moved
  // past it to read -5.
  if (!ReadNumber(at, end, step.x) || at == end) return false;
  ++at;
  return ReadNumber(at, end, step.y) && at == end;
}

bool ReadWhat(const char* what, std::size_t length, InputStep& step) {
  if (length == 1 && static_cast<unsigned char>(what[0]) > ' ' && static_cast<unsigned char>(what[0]) < 127) {
    step.input = InjectedInput::Character;
    step.character = static_cast<unsigned char>(what[0]);
    return true;
  }
  for (const NamedInput& n : kNames) {
    // The word is not zero-terminated and strncmp looks at its length only, so without the length
    // check "en" would match "enter".
    if (std::strlen(n.name) == length && std::strncmp(n.name, what, length) == 0) {
      step.input = n.input;
      step.character = n.character;
      return true;
    }
  }
  return ReadPointer(what, length, step);
}

}  // namespace

bool InputScript::Parse(const char* text) {
  count_ = next_ = 0;
  if (text == nullptr) return true;
  const char* p = text;
  for (;;) {
    while (IsSeparator(*p)) ++p;
    if (*p == 0) return true;
    const char* end = p;
    while (*end != 0 && !IsSeparator(*end)) ++end;
    InputStep step;
    const char* q = p;
    if (*q == '+') {
      step.afterTime = true;
      ++q;
    }
    if (*q < '0' || *q > '9') break;
    // Stops once value passes 32 bits, long before the 64-bit product could overflow; 4294967296
    // is read and then refused below.
    std::uint64_t value = 0;
    while (*q >= '0' && *q <= '9' && value <= 0xFFFFFFFFu) value = value * 10 + static_cast<std::uint32_t>(*q++ - '0');
    if (value > 0xFFFFFFFFu || *q != ':' || count_ == kMaxSteps) break;
    step.when = static_cast<std::uint32_t>(value);
    ++q;
    if (!ReadWhat(q, static_cast<std::size_t>(end - q), step)) break;
    steps_[count_++] = step;
    p = end;
  }
  // Every break lands here: one bad step, or a 65th, discards those already read.
  count_ = 0;
  return false;
}

const InputStep* InputScript::Due(std::uint32_t framesPresented, std::uint32_t now) {
  if (next_ >= count_) return nullptr;
  const InputStep& step = steps_[next_];
  // The unsigned subtraction holds across a wrap of the clock: now 5 and lastFired_ 4294967291
  // give 10.
  const bool due = step.afterTime ? now - lastFired_ >= step.when : framesPresented >= step.when;
  if (!due) return nullptr;
  ++next_;
  // Set to now, not to the moment the step fell due, so a late step also delays a +MS step after
  // it. Steps that wait for frames set it too.
  lastFired_ = now;
  return &step;
}

std::uint32_t InputScript::MillisecondsToNextStep(std::uint32_t now) const {
  if (next_ >= count_ || !steps_[next_].afterTime) return kNoTimedStep;
  const std::uint32_t passed = now - lastFired_;
  // With when 500 and 120 passed, 380 is left; an overdue step gives 0 instead of wrapping round.
  return passed >= steps_[next_].when ? 0 : steps_[next_].when - passed;
}

}  // namespace zarn::player
