// zrn pack: makes a self-playing executable, a copy of the player with the movie attached
// and ':' plus the movie's offset and the switches written into its embedded option slot.
// Windows and Linux players alike, whichever system zrn runs on.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "format/format_file.h"
#include "platform/file.h"
#include "tools/commands/options_report.h"
#include "tools/commands/commands.h"
#include "tools/common/file_names.h"
#include "tools/common/input_file.h"
#include "tools/commands/movie_argument.h"
#include "tools/common/output_file.h"
#include "tools/packing/player_file.h"
#include "tools/common/progress.h"

namespace zarn::tools {

namespace {

constexpr int kInterrupted = -1;
constexpr OutputOptions kPackOutput{true, "one of the inputs (the movie or the player)"};
constexpr std::size_t kChunk = 1 << 20;

#ifdef _WIN32
constexpr const char kPlayerName[] = "ZarnPlay.exe";
#else
constexpr const char kPlayerName[] = "ZarnPlay";
#endif

constexpr const char* kPackHelp =
    "usage: zrn pack MOVIE [--switches TEXT] [--player PLAYER] -o OUT\n"
    "\n"
    "Makes OUT, a copy of the player that plays MOVIE when it is started: the movie is\n"
    "attached at the end and the player's embedded option string names it (\":\" and its\n"
    "byte offset in OUT) followed by the switches. Started with no arguments it plays the\n"
    "movie; switches on its command line come after the embedded ones (/-X cancels\n"
    "those of letter X). Windows players (.exe) and Linux players alike, on either system.\n"
    "\n"
    "  MOVIE            a movie file, FILE|OFFSET, or a packed player (its movie)\n"
    "  --switches TEXT  the player's switches, for example \"/L /R\"; checked as the\n"
    "                   player reads them\n"
    "  --player PLAYER  the player to copy; default the ZarnPlay beside zrn. A packed\n"
    "                   player gets the new movie and switches in place of its own\n"
    "  -o, --output OUT the self-playing executable to write\n"
    "  --help           show this text\n"
    "\n"
    "Refused, with nothing written: a movie `zrn info` refuses, a player without an\n"
    "embedded option slot or with two, an option text longer than the slot (511\n"
    "characters), and an output that is one of the inputs. A Windows player's checksum is\n"
    "brought up to date and its signature, which the change breaks, is removed.\n"
    "\n"
    "Exit code 0 when OUT was written, 1 otherwise.\n";

struct PackArgs {
  std::string movie;
  std::string switches;
  std::string player;
  std::string output;
  bool help = false;
};

void PackFail(const std::string& text) { std::fprintf(stderr, "zrn pack: %s\n", text.c_str()); }

bool ParseArgs(int argc, char** argv, PackArgs* args) {
  bool names = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) {
        PackFail(arg + " needs a value");
        return false;
      }
      *into = argv[++i];
      return true;
    };
    if (names || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!args->movie.empty()) {
        PackFail("name one movie, not '" + args->movie + "' and '" + arg + "'");
        return false;
      }
      args->movie = arg;
    } else if (arg == "--") {
      names = true;
    } else if (arg == "--help" || arg == "-h") {
      args->help = true;
    } else if (arg == "--switches") {
      if (!value(&args->switches)) return false;
    } else if (arg == "--player") {
      if (!value(&args->player)) return false;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(&args->output)) return false;
    } else {
      PackFail("unknown option '" + arg + "'");
      return false;
    }
  }
  if (args->help) return true;
  if (args->movie.empty() || args->output.empty()) {
    PackFail(args->movie.empty() ? "name the movie to pack" : "name the output with -o");
    return false;
  }
  return true;
}

// The player beside the running zrn.
bool DefaultPlayer(std::string* player) {
  char self[4096];
  if (!platform::ExecutablePath(self, sizeof self)) {
    PackFail("cannot tell where zrn is; name the player with --player.");
    return false;
  }
  *player = NameOf(PathOf(self).parent_path() / kPlayerName);
  if (!platform::FileExists(player->c_str())) {
    PackFail("there is no player beside zrn ('" + *player + "' does not exist); name one with --player.");
    return false;
  }
  return true;
}

std::uint32_t NoProfile(void*, char* buffer, std::uint32_t size) {
  if (size != 0) buffer[0] = 0;
  return 0;
}

// The player started with no arguments must play the attached movie: the switches are
// read as it reads them.
bool CheckOptionText(const std::string& text, const std::string& switches, std::uint64_t offset,
                     const std::string& output) {
  player::OptionInputs inputs;
  inputs.embedded = text;
  inputs.profile = player::ProfileSource{NoProfile, nullptr};
  inputs.screen = {1920, 1080};
  const OptionsReport report = EvaluateOptions(inputs, output);
  if (report.help || report.fault != player::OptionTextFault::None || report.movies.empty() ||
      report.movies[0].source.kind != player::MovieSourceKind::OwnExecutable ||
      report.movies[0].source.offset != offset) {
    PackFail("the player would not take the switches \"" + switches +
             "\": it would show its help box (a switch unknown, given twice or with a malformed "
             "argument; `zrn options` tells more).");
    return false;
  }
  return true;
}

// A change laid over the player's bytes as they are copied.
struct Patch {
  std::uint64_t offset;
  std::vector<std::uint8_t> bytes;
};

class PackWriter {
 public:
  PackWriter(OutputFile& out, PeChecksum* checksum, std::uint64_t total)
      : out_(out), checksum_(checksum), progress_("packing", static_cast<std::uint32_t>(total >> 20)) {}

  // Copies count bytes from `from` in the input to the end of the output, with the
  // patches (in output positions) laid over them. False on failure or interrupt.
  bool Copy(InputFile& in, std::uint64_t from, std::uint64_t count, const std::vector<Patch>& patches,
            std::string* error) {
    for (std::uint64_t done = 0; done < count;) {
      if (Interrupted()) return false;
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, count - done));
      if (!in.ReadAt(from + done, buffer_.data(), piece)) {
        *error = "Error reading file.";
        return false;
      }
      for (const Patch& patch : patches) {
        const std::uint64_t begin = std::max(patch.offset, written_);
        const std::uint64_t end = std::min(patch.offset + patch.bytes.size(), written_ + piece);
        if (begin < end) {
          std::memcpy(&buffer_[static_cast<std::size_t>(begin - written_)],
                      &patch.bytes[static_cast<std::size_t>(begin - patch.offset)], static_cast<std::size_t>(end - begin));
        }
      }
      if (checksum_ != nullptr) checksum_->Add(buffer_.data(), piece);
      if (!out_.Write(buffer_.data(), piece)) {
        *error = "writing '" + out_.path() + "' failed.";
        return false;
      }
      done += piece;
      written_ += piece;
      progress_.Update(static_cast<std::uint32_t>(written_ >> 20));
    }
    return true;
  }
  void Done() { progress_.Clear(); }

 private:
  OutputFile& out_;
  PeChecksum* checksum_;
  Progress progress_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kChunk);
  std::uint64_t written_ = 0;
};

int Pack(const PackArgs& args) {
  // The movie, checked as zrn info checks it.
  const MovieArgument movie = ParseMovieArgument(args.movie);
  if (!movie.error.empty()) {
    PackFail(args.movie + ": " + movie.error);
    return 1;
  }
  MovieFileInfo info;
  const FormatProblem problem = InspectMovieFile(movie.path.c_str(), movie.offset, &info);
  if (problem != FormatProblem::None) {
    PackFail(args.movie + ": " + MovieProblemMessage(problem));
    return 1;
  }
  const std::uint64_t movieOffset = info.movieOffset;
  const std::uint64_t movieSize = info.layout.movieSize;
  CloseMovieFileInfo(&info);

  std::string playerPath = args.player;
  if (playerPath.empty() && !DefaultPlayer(&playerPath)) return 1;
  PlayerFile player;
  std::string error;
  if (ReadPlayerFile(playerPath, &player, &error) != PlayerRead::Player) {
    PackFail(playerPath + ": " + error);
    return 1;
  }

  // What of the player is kept: all of it but a movie attached before (replaced, never
  // stacked) and a Windows signature at its end (the change breaks it).
  std::uint64_t keep = player.attached ? player.attachedOffset : player.fileSize;
  const PeImage& pe = player.pe;
  const bool windows = player.system == PlayerSystem::Windows;
  if (windows && pe.certificateSize != 0 && pe.certificateOffset >= player.imageEnd) {
    keep = std::min<std::uint64_t>(keep, pe.certificateOffset);
  }

  std::string text(1, ':');
  text += std::to_string(keep);
  if (!args.switches.empty()) {
    text += ' ';
    text += args.switches;
  }
  text += ' ';  // command-line switches stay apart from the embedded text
  std::vector<Patch> patches(1);
  patches[0].offset = player.slotOffset;
  if (!EncodeSlot(player, text, &patches[0].bytes, &error)) {
    PackFail(error);
    return 1;
  }
  if (!CheckOptionText(text, args.switches, keep, args.output)) return 1;
  if (windows) {
    if (pe.certificateEntry != 0) patches.push_back({pe.certificateEntry, std::vector<std::uint8_t>(8, 0)});
    patches.push_back({pe.checksumOffset, std::vector<std::uint8_t>(4, 0)});
  }

  OutputFile out;
  if (!out.Open(args.output, {movie.path, playerPath}, &error, kPackOutput) ||
      !out.UsePermissionsOf(playerPath, &error)) {
    PackFail(error);
    return 1;
  }
  InputFile playerFile, movieFile;
  if (!playerFile.Open(playerPath) || !movieFile.Open(movie.path)) {
    PackFail("Error opening file.");
    return 1;
  }
  PeChecksum checksum;
  const bool updateChecksum = windows && pe.checksum != 0;
  PackWriter writer(out, updateChecksum ? &checksum : nullptr, keep + movieSize);
  const bool copied = writer.Copy(playerFile, 0, keep, patches, &error) &&
                      writer.Copy(movieFile, movieOffset, movieSize, {}, &error);
  writer.Done();
  if (Interrupted()) return kInterrupted;
  if (!copied) {
    PackFail(error);
    return 1;
  }
  if (updateChecksum) {
    std::uint8_t field[4];
    PutLe32(field, checksum.Finish());
    out.WriteAt(pe.checksumOffset, field, sizeof field);
  }
  // The packed player read back as zrn info and the player read it: a damaged player
  // can read well and still not lead to its movie once packed.
  PlayerFile packed;
  if (!out.Flush() || ReadPlayerFile(out.writingPath(), &packed, &error) != PlayerRead::Player ||
      !packed.attached || packed.attachedOffset != keep || packed.optionText != text) {
    PackFail(playerPath + ": the packed player would not find its movie (the player is damaged: its layout does "
                          "not hold an attached movie where its option text names it).");
    return 1;
  }
  if (!out.Commit(&error)) {
    PackFail(error);
    return 1;
  }
  std::printf("%s: %s player, movie of %" PRIu64 " bytes at offset %" PRIu64 "%s; option text \"%s\"\n",
              args.output.c_str(), PlayerSystemName(player.system), movieSize, keep,
              player.attached ? " (in place of the one it carried)" : "", text.c_str());
  return 0;
}

}  // namespace

int RunPackCommand(int argc, char** argv) {
  PackArgs args;
  if (!ParseArgs(argc, argv, &args)) {
    std::fputs(kPackHelp, stderr);
    return 1;
  }
  if (args.help) {
    std::fputs(kPackHelp, stdout);
    return 0;
  }
  CatchInterrupts();
  const int result = Pack(args);  // the output is in place or removed by now
  if (result == kInterrupted) EndAsInterrupted();
  return result;
}

}  // namespace zarn::tools
