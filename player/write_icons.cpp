// zarnplay_write_icons DIRECTORY: writes the player's icon and blank cursor as
// DIRECTORY/zarnplay.ico and DIRECTORY/blank.cur (the Windows build's resources, kept in
// player/win32), the icon as DIRECTORY/zarnplay.xpm, and (with PNG support) the icon at
// the desktop icon theme's usual sizes as DIRECTORY/hicolor/SxS/apps/zarnplay.png.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "player/player_icon.h"

#ifdef ZARNPLAY_ICON_PNG
#include <png.h>
#endif

namespace {

// Replaces an existing file; the folder must already exist, since fopen doesn't create it.
bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // too, because buffered bytes may reach the disk only then and fail there.
  return std::fclose(file) == 0 && ok;
}

#ifdef ZARNPLAY_ICON_PNG
// Stops at the first size that fails, leaving the smaller ones written.
bool WriteThemeIcons(const std::string& directory) {
  for (std::uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
    const std::vector<std::uint32_t> argb = zarn::player::ScaledIcon(size);
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t p : argb) {
      // Alpha moves from the top byte to the end, as PNG_FORMAT_RGBA wants: 0x80FF4020 becomes FF
      // 40 20 80.
      rgba.push_back(static_cast<std::uint8_t>(p >> 16));
      rgba.push_back(static_cast<std::uint8_t>(p >> 8));
      rgba.push_back(static_cast<std::uint8_t>(p));
      rgba.push_back(static_cast<std::uint8_t>(p >> 24));
    }
    const std::string folder = directory + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    std::error_code error;
    // The error code is there to keep this call from throwing. It isn't examined: a folder that
    // couldn't be made shows up as a failed PNG write below.
    std::filesystem::create_directories(folder, error);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = size;
    image.height = size;
    image.format = PNG_FORMAT_RGBA;
    // Row stride 0 lets libpng take tightly packed rows, which is how rgba was filled; RGBA needs
    // no colour map, hence the null.
    if (!png_image_write_to_file(&image, (folder + "/zarnplay.png").c_str(), 0, rgba.data(), 0, nullptr)) return false;
  }
  return true;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: zarnplay_write_icons DIRECTORY\n", stderr);
    return 1;
  }
  const std::string directory = argv[1];
  // The first failure skips the files after it, and the exit code 1 lets a build step stop.
  if (!Write(directory + "/zarnplay.ico", zarn::player::IconFileBytes()) ||
      !Write(directory + "/blank.cur", zarn::player::BlankCursorFileBytes())) {
    std::fprintf(stderr, "zarnplay_write_icons: cannot write into %s\n", argv[1]);
    return 1;
  }
  const std::string xpm = zarn::player::IconXpm();
  // The text goes out byte for byte through the binary writer, so its line ends are the same on
  // Windows.
  if (!Write(directory + "/zarnplay.xpm", std::vector<std::uint8_t>(xpm.begin(), xpm.end()))) {
    std::fprintf(stderr, "zarnplay_write_icons: cannot write into %s\n", argv[1]);
    return 1;
  }
#ifdef ZARNPLAY_ICON_PNG
  if (!WriteThemeIcons(directory)) {
    std::fprintf(stderr, "zarnplay_write_icons: cannot write the theme's icons into %s\n", argv[1]);
    return 1;
  }
#endif
  return 0;
}
