// File names as the commands hold them: in UTF-8 on Windows (whatever the code page) and
// as given elsewhere. std::filesystem reads a narrow name in the code page on Windows,
// so every name goes through here on its way to it and back.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace zarn::tools {

std::filesystem::path PathOf(const std::string& name);
std::string NameOf(const std::filesystem::path& path);

// The size of the file `name` names (long paths too); false when it cannot be opened.
bool FileSizeOf(const std::string& name, std::uint64_t* size);

}  // namespace zarn::tools
