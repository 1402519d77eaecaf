// zarnplay_write_icons DIRECTORY: writes the player's icon and blank cursor as
// DIRECTORY/zarnplay.ico and DIRECTORY/blank.cur (the Windows build's resources, kept in
// player/win32) and the icon as DIRECTORY/zarnplay.xpm (installed for the menu entry).
#include <cstdio>
#include <string>
#include <vector>

#include "player/player_icon.h"

namespace {

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: zarnplay_write_icons DIRECTORY\n", stderr);
    return 1;
  }
  const std::string directory = argv[1];
  if (!Write(directory + "/zarnplay.ico", zarn::player::IconFileBytes()) ||
      !Write(directory + "/blank.cur", zarn::player::BlankCursorFileBytes())) {
    std::fprintf(stderr, "zarnplay_write_icons: cannot write into %s\n", argv[1]);
    return 1;
  }
  const std::string xpm = zarn::player::IconXpm();
  if (!Write(directory + "/zarnplay.xpm", std::vector<std::uint8_t>(xpm.begin(), xpm.end()))) {
    std::fprintf(stderr, "zarnplay_write_icons: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
