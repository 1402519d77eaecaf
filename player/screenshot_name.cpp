#include "player/screenshot_name.h"

#include "player/osd.h"

namespace zarn::player {

std::string ScreenshotName(std::string_view movieName, std::uint64_t milliseconds) {
  // The name without its extension; the time as the display shows it, ':' being no
  // character every file system takes.
  const std::size_t dot = movieName.rfind('.');
  std::string name(dot != std::string_view::npos && dot > 0 ? movieName.substr(0, dot) : movieName);
  char time[16];
  OsdTime(milliseconds, true, time, sizeof time);
  std::string stamp(time);
  for (char& c : stamp) {
    if (c == ':') c = '-';
  }
  return name + " " + stamp + ".png";
}

std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash == 0 ? 1 : slash));
}

}  // namespace zarn::player
