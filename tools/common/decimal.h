// Reading a decimal number from an argument or a header field.
#pragma once
#include <cstdint>
#include <string>

namespace zarn::tools {

// True when text is only decimal digits (at least one) whose value is at most limit.
inline bool ParseDecimal(const std::string& text, std::uint64_t limit, std::uint32_t* value) {
  if (text.empty() || limit > 0xFFFFFFFFu) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > limit) return false;
  }
  *value = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace zarn::tools
