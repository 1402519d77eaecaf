// File identity on Windows, as std::filesystem gives it; names that do not exist are
// compared as given.
#include <filesystem>
#include <system_error>

#include "tools/common/file_identity.h"

namespace zarn::tools {

namespace {

bool IsDeviceName(const std::string& name) {
  std::string upper;
  for (char c : std::filesystem::path(name).stem().string()) upper.push_back(c >= 'a' && c <= 'z' ? c - 32 : c);
  return upper == "NUL" || upper == "CON";
}

}  // namespace

bool SameFileOrTarget(const std::string& a, const std::string& b) {
  std::error_code code;
  const bool hasA = std::filesystem::exists(a, code), hasB = std::filesystem::exists(b, code);
  if (hasA || hasB) return hasA && hasB && std::filesystem::equivalent(a, b, code) && !code;
  return std::filesystem::absolute(a, code).lexically_normal() == std::filesystem::absolute(b, code).lexically_normal();
}

bool IsStandardInput(const std::string&) { return false; }

bool IsDevice(const std::string& name) { return IsDeviceName(name); }

}  // namespace zarn::tools
