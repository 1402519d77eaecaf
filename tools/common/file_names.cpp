/*
 * Converts names between strings and std::filesystem paths, and measures a file by opening it
 * through the platform layer.
 */
#include "tools/common/file_names.h"

#include "platform/file.h"

namespace zarn::tools {

std::filesystem::path PathOf(const std::string& name) {
#ifdef _WIN32
  // A char8_t string makes the path constructor decode UTF-8.
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
  return std::filesystem::path(name);
#endif
}

std::string NameOf(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.string();
#endif
}

bool FileSizeOf(const std::string& name, std::uint64_t* size) {
  const platform::FileHandle file = platform::OpenFileForReading(name.c_str(), platform::FileSharing::ReadWrite);
  if (file == platform::kNoFile) return false;
  const std::int64_t bytes = platform::FileSize(file);
  platform::CloseFile(file);
  // A negative size means failure; *size is then left untouched.
  if (bytes < 0) return false;
  *size = static_cast<std::uint64_t>(bytes);
  return true;
}

}  // namespace zarn::tools
