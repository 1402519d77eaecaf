// The names the commands give the scaling modes (--scale), as a movie's header stores
// the modes: 0 none, 1 to 6 the doubling and line-skipping modes.
#pragma once
#include <cstdint>
#include <string_view>

namespace zarn::tools {

struct ScalingName {
  const char* name;
  std::uint32_t mode;
};
inline constexpr ScalingName kScalingNames[] = {
    {"none", 0},         {"double-height", 1}, {"double-height-skip", 2}, {"double-width", 3},
    {"double", 4},       {"double-skip", 5},   {"alternate-lines", 6},
};

// The header's mode that name names; false when it names none.
inline bool ScalingModeNamed(std::string_view name, std::uint32_t* mode) {
  for (const ScalingName& s : kScalingNames) {
    if (name == s.name) {
      *mode = s.mode;
      return true;
    }
  }
  return false;
}

}  // namespace zarn::tools
