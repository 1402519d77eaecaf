// zrn: inspects and works with ZRN movies. `zrn COMMAND [ARGS...]`; each command takes
// its own arguments and answers --help.
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "tools/commands/commands.h"
#include "zarn/zarn.h"

namespace {

struct Command {
  const char* name;
  // Gets the arguments with the command's own name in argv[0]; the result becomes the exit code of
  // zrn.
  int (*run)(int argc, char** argv);
  const char* summary;
};

// Usage and lookup both walk this table, so a new command needs only a row here and its function.
// The order is the one shown to the user.
constexpr Command kCommands[] = {
    {"info", zarn::tools::RunInfoCommand, "describe movies: layout, frame rate, key frames, data rates, tracks"},
    {"options", zarn::tools::RunOptionsCommand, "show how the player reads its switches"},
    {"decode", zarn::tools::RunDecodeCommand, "decode a movie's pictures and sound into files"},
    {"encode", zarn::tools::RunEncodeCommand, "make a movie from YUV4MPEG2, PNG or WebM pictures and WAV or WebM sound"},
    {"pack", zarn::tools::RunPackCommand, "make a player that plays a movie attached to it"},
    {"export", zarn::tools::RunExportCommand, "write a movie as WebM or Matroska (VP9 and Opus)"},
};

void PrintUsage(std::FILE* out) {
  std::fputs("usage: zrn COMMAND [ARGS...]\n\ncommands:\n", out);
  // Names are padded to nine columns; a longer one would push its summary out of line.
  for (const Command& command : kCommands) std::fprintf(out, "  %-9s %s\n", command.name, command.summary);
  std::fputs("\n`zrn COMMAND --help` or `zrn help COMMAND` describes a command; `zrn --version` tells\n"
             "the version.\n", out);
}

// Matches the whole name, case included; null when there is no such command.
const Command* FindCommand(const char* name) {
  for (const Command& command : kCommands) {
    if (std::strcmp(command.name, name) == 0) return &command;
  }
  return nullptr;
}

// The command line, whatever system it came from.
int RunZrn(int argc, char** argv) {
  // A call without a command is an error: usage goes to stderr with exit code 1, whereas asking
  // for help prints it to stdout with 0.
  if (argc < 2) {
    PrintUsage(stderr);
    return 1;
  }
  const char* name = argv[1];
  if (std::strcmp(name, "--version") == 0) {
    std::printf("zrn %s\n", ZarnVersion());
    return 0;
  }
  if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
      (std::strcmp(name, "help") == 0 && argc == 2)) {
    PrintUsage(stdout);
    return 0;
  }
  if (std::strcmp(name, "help") == 0) {
    // argv[2] exists here, because "help" alone was answered above.
    const Command* command = FindCommand(argv[2]);
    if (!command) {
      std::fprintf(stderr, "zrn: unknown command '%s'\n\n", argv[2]);
      PrintUsage(stderr);
      return 1;
    }
    // A writable array, since commands take char** and a string literal is const.
    char help[] = "--help";
    // Rebuilds `zrn help info` as `info --help`, so each command keeps its help in one place.
    // Words after the command name are dropped.
    char* args[] = {argv[2], help, nullptr};
    return command->run(2, args);
  }
  const Command* command = FindCommand(name);
  if (!command) {
    std::fprintf(stderr, "zrn: unknown command '%s'\n\n", name);
    PrintUsage(stderr);
    return 1;
  }
  // Memory is taken as the data asks for it; when there is none, the command ends with
  // its outputs removed (their owners unwind) and says so.
  try {
    // Drops the program's name: `zrn info a.zrn` has argc 3 and reaches the command as 2, with
    // argv[0] "info".
    return command->run(argc - 1, argv + 1);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "zrn %s: out of memory.\n", name);
    return 1;
  }
}

}  // namespace

#ifdef _WIN32
// Windows hands the arguments over in UTF-16; inside, every name is UTF-8.
int wmain(int argc, wchar_t** wide) {
  std::vector<std::string> texts;
  for (int i = 0; i < argc; ++i) {
    const std::size_t units = std::wcslen(wide[i]);
    // The first call, with no buffer, only measures the UTF-8 length; the second fills a string of
    // that size.
    std::string text(zarn::platform::Utf8FromWide(
                         std::u16string_view(reinterpret_cast<const char16_t*>(wide[i]), units), nullptr, 0),
                     '\0');
    zarn::platform::Utf8FromWide(std::u16string_view(reinterpret_cast<const char16_t*>(wide[i]), units), text.data(),
                                 text.size());
    texts.push_back(std::move(text));
  }
  // Pointers are taken only once texts has stopped growing: growth moves the strings, and short
  // ones keep their characters inside the object.
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  // Ends the array with null as C does for main; argc does not count it.
  argv.push_back(nullptr);
  return RunZrn(argc, argv.data());
}
#else
int main(int argc, char** argv) { return RunZrn(argc, argv); }
#endif
