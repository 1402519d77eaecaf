// zrn options: shows how the player reads its switches. It builds the option text from an
// embedded option string, the given arguments and a profile line exactly as the player does,
// takes every switch, and prints the resulting settings and the movies they name.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/options_source.h"
#include "player/movie_names.h"
#include "player/options_help.h"
#include "tools/commands/options_report.h"
#include "tools/commands/commands.h"
#include "tools/packing/player_file.h"

namespace zarn::tools {

namespace {

// Collects the inputs that decide the player's settings and prints the report EvaluateOptions
// makes of them. ParseArgs separates this command's own options from the arguments meant for the
// player. RunOptionsCommand then fills the embedded text from --embedded or a player file, joins
// the player's arguments into a command line, and picks a callback that supplies the profile line.
// The finished report is formatted as text or JSON, and its fault and help fields decide the exit
// code and, for text, the output stream.
constexpr const char* kOptionsHelp =
    "usage: zrn options [--embedded TEXT | --player FILE] [--profile TEXT] [--screen WxH]\n"
    "                   [--json] [--] [ARGS...]\n"
    "\n"
    "Shows how the player reads its switches: the option text it builds from its embedded\n"
    "option string, its command line ARGS and (with /!) the profile line, every setting the\n"
    "switches give (open and display flags in hexadecimal, the requested display mode), and\n"
    "each movie the remaining names point to (kind, file name, byte offset).\n"
    "\n"
    "  ARGS             the player's command line: joined by blanks, an argument naming an\n"
    "                   existing file in double quotes (so its '/' are no switches)\n"
    "  --embedded TEXT  the embedded option string (what stands before its first '~');\n"
    "                   default none\n"
    "  --player FILE    a player, Windows or Linux (zrn pack makes them): its embedded\n"
    "                   option string, and the file that ':OFFSET' names read from\n"
    "  --profile TEXT   the profile line /! appends; default the ZarnQuickPlay entry of\n"
    "                   section [Lumora] of "
#ifdef _WIN32
    "win.ini\n"
#else
    "${XDG_CONFIG_HOME:-$HOME/.config}/zarnplay.ini\n"
#endif
    "  --screen WxH     the screen size the system would report; default 1920x1080\n"
    "  --json           print JSON\n"
    "  --help           show this text\n"
    "\n"
    "Exit code 0 when the player would play, 1 where it would show its help box (the help\n"
    "text is printed) or the arguments are wrong.\n";

struct OptionsArgs {
  bool json = false;
  bool help = false;
  const char* embedded = nullptr;
  const char* player = nullptr;
  const char* profile = nullptr;
  player::ScreenSize screen{1920, 1080};
  std::vector<const char*> playerArgs;
};

// Reads "1024x768" in two steps: the first strtol stops at the x, the second must use up the rest.
// Trailing characters, a missing number or a side outside 1 to 65535 fail, and so does a number
// too big for long, which strtol clamps to a value out of range. The screen is changed only on
// success.
bool ParseScreen(const char* text, player::ScreenSize& screen) {
  char* end = nullptr;
  long width = std::strtol(text, &end, 10);
  if (end == text || (*end != 'x' && *end != 'X')) return false;
  const char* rest = end + 1;
  long height = std::strtol(rest, &end, 10);
  if (end == rest || *end != 0) return false;
  if (width < 1 || width > 65535 || height < 1 || height > 65535) return false;
  screen.width = static_cast<std::int32_t>(width);
  screen.height = static_cast<std::int32_t>(height);
  return true;
}

bool ParseArgs(int argc, char** argv, OptionsArgs& args) {
  bool rest = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Takes the following argument as the option's value, whatever it looks like, and advances i
    // so that the loop does not read it again.
    auto value = [&](const char*& into) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zrn options: %s needs a value\n", arg);
        return false;
      }
      into = argv[++i];
      return true;
    };
    // Anything that does not start with "--" belongs to the player, so its own switches need no
    // separator. "--" is needed only to pass on an argument such as "--json" or "-h".
    if (rest || std::strncmp(arg, "--", 2) != 0) {
      if (!rest && std::strcmp(arg, "-h") == 0) {
        args.help = true;
      } else {
        args.playerArgs.push_back(arg);
      }
    } else if (std::strcmp(arg, "--") == 0) {
      rest = true;
    } else if (std::strcmp(arg, "--help") == 0) {
      args.help = true;
    } else if (std::strcmp(arg, "--json") == 0) {
      args.json = true;
    } else if (std::strcmp(arg, "--embedded") == 0) {
      if (!value(args.embedded)) return false;
    } else if (std::strcmp(arg, "--player") == 0) {
      if (!value(args.player)) return false;
    } else if (std::strcmp(arg, "--profile") == 0) {
      if (!value(args.profile)) return false;
    } else if (std::strcmp(arg, "--screen") == 0) {
      const char* size = nullptr;
      if (!value(size)) return false;
      if (!ParseScreen(size, args.screen)) {
        std::fprintf(stderr, "zrn options: --screen wants WIDTHxHEIGHT, for example 1024x768, not '%s'\n", size);
        return false;
      }
    } else {
      std::fprintf(stderr, "zrn options: unknown option '%s'\n", arg);
      return false;
    }
  }
  // Checked after the loop, so the order of the two options does not matter.
  if (args.embedded != nullptr && args.player != nullptr) {
    std::fputs("zrn options: give --embedded or --player, not both\n", stderr);
    return false;
  }
  return true;
}

// The embedded option string of a packed player, Windows or Linux.
bool ReadPlayerOptionText(const char* file, char* text, std::uint32_t size, std::string* error) {
  PlayerFile player;
  text[0] = 0;
  if (ReadPlayerFile(file, &player, error) != PlayerRead::Player) return false;
  // Cuts the text to leave room for the terminator; size must be at least 1, or size - 1 would
  // wrap around.
  const std::size_t n = std::min<std::size_t>(player.optionText.size(), size - 1);
  std::memcpy(text, player.optionText.data(), n);
  text[n] = 0;
  return true;
}

struct ProfileText {
  const char* text;
};

// Copies as much as fits but returns the full length, so a result of size or more reveals a cut:
// 20 characters into a buffer of 16 store 15 and return 20. The size must not be 0.
std::uint32_t ReadGivenProfile(void* context, char* buffer, std::uint32_t size) {
  const char* text = static_cast<ProfileText*>(context)->text;
  const std::size_t whole = std::strlen(text);
  const std::size_t n = whole < size - 1 ? whole : size - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
  return static_cast<std::uint32_t>(whole);
}

// Gives the platform's reader the signature that ProfileSource expects; it needs no context.
std::uint32_t ReadSystemProfile(void*, char* buffer, std::uint32_t size) {
  return platform::ReadProfileOptionLine(buffer, size);
}

}  // namespace

int RunOptionsCommand(int argc, char** argv) {
  OptionsArgs args;
  if (!ParseArgs(argc, argv, args)) {
    std::fputs(kOptionsHelp, stderr);
    return 1;
  }
  if (args.help) {
    std::fputs(kOptionsHelp, stdout);
    return 0;
  }

  // Zero-filled, so the copy below needs no terminator of its own: at most all but the last byte
  // is overwritten.
  char embedded[platform::kEmbeddedSlotSize] = {};
  if (args.embedded != nullptr) {
    std::size_t n = std::strlen(args.embedded);
    if (n > sizeof embedded - 1) n = sizeof embedded - 1;
    std::memcpy(embedded, args.embedded, n);
  } else if (std::string error; args.player != nullptr && !ReadPlayerOptionText(args.player, embedded, sizeof embedded, &error)) {
    std::fprintf(stderr, "zrn options: %s: %s\n", args.player, error.c_str());
    return 1;
  }

  // FileExists is passed in so that arguments naming existing files can be quoted, which keeps a
  // '/' in a path from being read as a switch.
  const std::string commandLine = player::JoinArguments(static_cast<int>(args.playerArgs.size()),
                                                        args.playerArgs.data(), platform::FileExists);

  // Inputs may point to this object, so it has to stay alive until EvaluateOptions returns. Its
  // text is null without --profile, but then ReadSystemProfile is chosen and never looks at it.
  ProfileText given{args.profile};
  player::OptionInputs inputs;
  inputs.embedded = embedded;
  inputs.commandLine = commandLine;
  inputs.profile = args.profile != nullptr ? player::ProfileSource{ReadGivenProfile, &given}
                                           : player::ProfileSource{ReadSystemProfile, nullptr};
  inputs.screen = args.screen;

  OptionsReport report = EvaluateOptions(inputs, args.player != nullptr ? args.player : "");
  std::string out = args.json ? FormatOptionsJson(report) : FormatOptionsText(report);
  // A fault is tested before help and always gives 1. JSON stays on stdout even then, so a program
  // reading it finds the report in one place.
  if (report.fault != player::OptionTextFault::None) {
    // The player's error box, and its exit code.
    std::fputs(out.c_str(), args.json ? stdout : stderr);
    return 1;
  }
  std::fputs(out.c_str(), stdout);
  return report.help ? player::kHelpExitCode : 0;
}

}  // namespace zarn::tools
