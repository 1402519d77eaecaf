/*
 * Turns a window's place into a line of text, reads such a line back with checks on its form and
 * ranges, and fits the result to the current screen.
 */
#include "player/window_memory.h"

#include <algorithm>
#include <charconv>

namespace zarn::player {

namespace {

constexpr std::int32_t kLeast = 16, kMost = 16384, kFar = 1 << 20;

}  // namespace

std::string WindowPlaceLine(const ScreenArea& area) {
  return std::to_string(area.x) + " " + std::to_string(area.y) + " " + std::to_string(area.width) + " " +
         std::to_string(area.height) + "\n";
}

bool ReadWindowPlace(std::string_view line, ScreenArea* area) {
  std::int32_t values[4];
  const char* at = line.data();
  const char* end = line.data() + line.size();
  for (std::int32_t& value : values) {
    while (at < end && *at == ' ') ++at;
    const auto [next, error] = std::from_chars(at, end, value);
    // from_chars stops at the first character that is no digit, and fails on an empty field or a
    // number beyond 32 bits. The caller's area is written only after every check has passed.
    if (error != std::errc() || next == at) return false;
    at = next;
  }
  while (at < end && (*at == ' ' || *at == '\n' || *at == '\r')) ++at;
  if (at != end) return false;
  if (values[2] < kLeast || values[3] < kLeast || values[2] > kMost || values[3] > kMost) return false;
  if (std::abs(values[0]) > kFar || std::abs(values[1]) > kFar) return false;
  *area = {values[0], values[1], values[2], values[3]};
  return true;
}

ScreenArea WithinWorkArea(const ScreenArea& area, const ScreenArea& work) {
  if (work.width <= 0 || work.height <= 0) return area;
  ScreenArea a = area;
  // The size shrinks first so that the clamp's upper bound cannot fall below its lower one. With a
  // work area 1920 wide from 0, a 640 wide window at 1800 moves to 1280.
  a.width = std::min(a.width, work.width);
  a.height = std::min(a.height, work.height);
  a.x = std::clamp(a.x, work.x, work.x + work.width - a.width);
  a.y = std::clamp(a.y, work.y, work.y + work.height - a.height);
  return a;
}

}  // namespace zarn::player
