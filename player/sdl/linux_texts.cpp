/*
 * Builds the two help texts of the SDL player. The long one starts from the shared switch help,
 * puts its own version line on top, swaps the passages that speak of Windows sound and drawing for
 * what SDL does, and adds the keys, files and environment variables at the end. The short one is
 * written out separately, to fit a message box. Both return a new string and keep no state.
 */
#include "player/sdl/linux_texts.h"

#include <string_view>

#include "player/options_help.h"

namespace zarn::player::sdl {

namespace {

// Lines of the switches' help that name what Windows uses, and what stands for them here.
struct Replacement {
  // from has to match the shared help byte for byte, tabs, spaces and line ends included. When the
  // wording of the shared help changes, the entry here must change with it, or the Windows wording
  // stays in the text.
  std::string_view from, to;
};
// An entry may span several lines, which are swapped as one piece. The style numbers 0 to 10
// appear on both sides and must keep their meaning for the switch: 3 and 6 stay YV12, 4 and 7
// YUY2, 5 and 8 UYVY.
constexpr Replacement kLinuxLines[] = {
    {"    /Z  \t- Use waveOut instead of DirectSound for audio output.\n",
     "    /Z  \t- Queue the sound to SDL instead of filling SDL's callback.\n"},
    {"    /B##\t- Blitting style: 0=Automatic, 1=DirectDraw primary display (best quality,\n"
     "        \t    very fast), 2=DIBSection (best quality, most compatible), 3=YV12 overlay,\n"
     "        \t    4=YUY2 overlay, 5=UYVY overlay, 6=YV12 off-screen, 7=YUY2 off-screen,\n"
     "        \t    8=UYVY off-screen, 9=DirectDraw RGB video memory off-screen,\n"
     "        \t    10=DirectDraw RGB system memory off-screen.\n",
     "    /B##\t- Blitting style: 0=Automatic, 1=the window's own surface, drawn in place\n"
     "        \t    (very fast), 2=a bitmap copied onto the window's surface (stretches),\n"
     "        \t    3=YV12, 4=YUY2, 5=UYVY texture shown as an overlay by SDL's renderer,\n"
     "        \t    6=YV12, 7=YUY2, 8=UYVY texture drawn by the renderer, 9=RGB streaming\n"
     "        \t    texture, 10=RGB pixels in memory uploaded to a texture.\n"},
};

// Appended as plain text, not used as a format, so ${...} is shown to the reader as it stands. The
// leading line end leaves a blank line after the switches, given that the shared help ends its
// last line. The keys, limits and exit codes told here are written by hand and have to be kept in
// step with the code that handles them.
constexpr std::string_view kKeysAndEnvironment =
    "\n"
    "Keys while a movie plays:\n"
    "  Space          pause, or play on\n"
    "  Enter          while paused: show the next frame\n"
    "  , (comma)      one frame back\n"
    "  Left, Right    5 seconds back, on\n"
    "  Down, Up       a minute back, on\n"
    "  Home, End      the first frame, the last frame\n"
    "  9, 0 or wheel  sound quieter, louder\n"
    "  m              sound off, and on again\n"
    "  f or double-click  full screen, and back\n"
    "  i              the movie's details\n"
    "  s              a screenshot (PNG, beside the movie or in the pictures folder)\n"
    "  .              on to the next movie (or the next pass, or the end)\n"
    "  Esc            quit (with /S the playback summary follows)\n"
    "The bar along the window's lower edge, shown while the pointer is there, tells where the\n"
    "movie is; a click on it goes there. Movies dropped on the window play at once. Closing\n"
    "the window ends the run.\n"
    "/U disables Space and Enter (1), '.' (2), Esc (4).\n"
    "\n"
    "Arguments: a movie cut short (an unfinished download) plays up to its last whole\n"
    "frame with --salvage. An argument with a '/' after its first character that is no\n"
    "switch is a file name (films/intro.zrn, /home/me/intro.zrn).\n"
    "\n"
    "Switches also come from the profile line (/!): key ZarnQuickPlay of section [Lumora] in\n"
    "${XDG_CONFIG_HOME:-$HOME/.config}/zarnplay.ini. The window's place and size are kept for the\n"
    "next run in ${XDG_STATE_HOME:-$HOME/.local/state}/zarnplay/window.\n"
    "\n"
    "Environment:\n"
    "  SDL_VIDEODRIVER=offscreen   play without a display (headless)\n"
    "  SDL_AUDIODRIVER=disk        write the sound to SDL_DISKAUDIOFILE instead of playing it;\n"
    "                              without a sound device the movie plays silently\n"
    "  ZARNPLAY_TRACE=FILE         append 'frame N CRC' for each frame shown, 'movie NAME',\n"
    "                              'exit CODE' (CRC: CRC-32 of the decoded luma plane), and\n"
    "                              'focus lost' / 'focus back' when the focus pauses the movie\n"
    "  ZARNPLAY_MAX_PIXELS=N       the largest picture a movie may have, in pixels or as\n"
    "                              WIDTHxHEIGHT (default 4096x4096; at most 16384x16384)\n"
    "  ZARNPLAY_KEYS=SCRIPT        scripted input: steps N:KEY (after N frames) or +MS:KEY (MS\n"
    "                              milliseconds after the step before); KEY is a character or\n"
    "                              space, enter, esc, period, comma, left, right, up, down,\n"
    "                              home, end, blur, focus, close\n"
    "\n"
    "Exit code: 0 after playback; 1 after an error, or when unusable switches bring up the help.\n";

// The help's first line names the program and its version.
std::string VersionLine(const char* version) { return std::string("ZarnPlay ") + version + "\n"; }

}  // namespace

// version must be a terminated string, not null, since it is joined to a std::string.
std::string LinuxHelp(const char* version) {
  std::string text = HelpText();
  // The + 1 takes the old first line's end along, as VersionLine brings its own. If the help had
  // no line end, npos + 1 would wrap to 0 and the version line would go in front with nothing
  // removed.
  text.replace(0, text.find('\n') + 1, VersionLine(version));
  for (const Replacement& r : kLinuxLines) {
    const std::size_t at = text.find(r.from);
    // Only the first match is replaced, and an entry that is not found is skipped without a word.
    // Each search sees the text as the entries before it left it.
    if (at != std::string::npos) text.replace(at, r.from.size(), r.to);
  }
  text += kKeysAndEnvironment;
  return text;
}

// The keys here repeat a part of kKeysAndEnvironment, so a changed key needs changing in both. The
// closing pointer to the full help is the same text StartUp puts under its message about an
// unknown switch.
std::string LinuxHelpBox(const char* version) {
  return VersionLine(version) +
         "Plays ZRN movies:\n"
         "    ZarnPlay [/SWITCHES] MOVIE [[,] MOVIE ...]\n"
         "\n"
         "Keys: Space pause, Left/Right 5 s, Up/Down a minute,\n"
         "f full screen, m mute, 9/0 volume, i details, Esc quit.\n"
         "\n" +
         std::string(kFullHelpPointer) + "\n";
}

}  // namespace zarn::player::sdl
