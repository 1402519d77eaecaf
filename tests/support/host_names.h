// File names in tests that reach past ASCII and past Windows' old length limit: a UTF-8
// name as a path of this system (std::filesystem reads a narrow text in the code page on
// Windows) and back, and the two operations the runtime's own functions cannot do there
// for long paths.
#pragma once
#include <filesystem>
#include <string>

namespace zarn::test {

std::filesystem::path HostPath(const std::string& utf8);
std::string Utf8Name(const std::filesystem::path& path);

// Whether the file or folder exists, however long its path.
bool ExistsByAnyLength(const std::string& utf8);
// Removes a folder with everything in it, however long the paths inside.
void RemoveTree(const std::filesystem::path& root);

}  // namespace zarn::test
