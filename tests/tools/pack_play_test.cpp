// Packed players end to end: zrn pack makes a self-playing copy of the real ZarnPlay (the
// .exe under Wine on Windows), which plays its movie when started with no arguments,
// still takes switches and movies from its command line and the profile line, and plays
// only the new movie once packed again. Checked through the player's frame trace.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/options_source.h"
#include "tests/player/play/play_fixture.h"

#ifdef _WIN32
#include <windows.h>
#include <imagehlp.h>
#endif

namespace zarn::test {
namespace {

class PackedPlayer : public ZarnPlay {
 protected:
  // Packs movie into a copy of player with these switches; the movie's offset in it.
  std::uint64_t Pack(const std::string& movie, const std::string& switches, const std::string& packed,
                     const std::string& player = HostProgramPath(ZARNPLAY_EXECUTABLE)) {
    std::vector<std::string> args = {"pack", movie, "--player", player, "-o", packed};
    if (!switches.empty()) args.insert(args.end(), {"--switches", switches});
    const CommandRun run = RunCommand(HostProgramPath(ZRN_EXECUTABLE), args);
    EXPECT_EQ(run.status, 0) << run.output;
    const std::size_t at = run.output.find(" bytes at offset ");
    return at == std::string::npos ? 0 : std::strtoull(run.output.c_str() + at + 17, nullptr, 10);
  }
};

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Concatenated(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(PackedPlayer, PlaysItsMovieWithNoArguments) {
  const std::string movie = Write(PictureMovie(32, 32, 6), "movie.zrn");
  const std::string packed = Path("packed.exe");
  const std::uint64_t offset = Pack(movie, "/F", packed);
  EXPECT_EQ(std::filesystem::file_size(packed), offset + std::filesystem::file_size(movie));

  const ZarnPlayRun r = RunProgram(packed, {});
  EXPECT_EQ(r.code, 0) << r.output;
  ASSERT_GE(r.trace.size(), 2u);
  EXPECT_EQ(r.trace.front(), "movie :" + std::to_string(offset));
  EXPECT_EQ(FrameLines(r.trace), DecodedTrace(movie));
  EXPECT_EQ(r.trace.back(), "exit 0");

  // zrn decode takes the packed player for its movie.
  for (const std::string& source : {movie, packed}) {
    const CommandRun run = RunCommand(HostProgramPath(ZRN_EXECUTABLE),
                                      {"decode", source, "--video", Path(source == movie ? "a.y4m" : "b.y4m")});
    EXPECT_EQ(run.status, 0) << run.output;
  }
  const std::vector<std::uint8_t> pictures = ReadBytes(Path("a.y4m"));
  EXPECT_FALSE(pictures.empty());
  EXPECT_EQ(ReadBytes(Path("b.y4m")), pictures);
}

TEST_F(PackedPlayer, TakesSwitchesAndMoviesFromItsCommandLine) {
  const std::string a = Write(PictureMovie(32, 32, 4), "a.zrn"), b = Write(PictureMovie(48, 32, 3), "b.zrn");
  const std::string packed = Path("packed.exe");
  Pack(a, "/F /L2", packed);
  const std::vector<std::string> once = DecodedTrace(a);

  ZarnPlayRun r = RunProgram(packed, {});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(FrameLines(r.trace), Concatenated({once, once}));
  // /-L cancels the embedded /L2; a name follows the embedded text as a second movie.
  r = RunProgram(packed, {"/-L", b});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(FrameLines(r.trace), Concatenated({once, DecodedTrace(b)}));
}

TEST_F(PackedPlayer, PackedAgainPlaysOnlyTheNewMovie) {
  const std::string a = Write(PictureMovie(32, 32, 5), "a.zrn"), b = Write(PictureMovie(40, 24, 3), "b.zrn");
  const std::string once = Path("once.exe"), twice = Path("twice.exe");
  const std::uint64_t offset = Pack(a, "/F", once);
  EXPECT_EQ(Pack(b, "/F", twice, once), offset);
  EXPECT_EQ(std::filesystem::file_size(twice), offset + std::filesystem::file_size(b));
  const ZarnPlayRun r = RunProgram(twice, {});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(FrameLines(r.trace), DecodedTrace(b));
}

#ifndef _WIN32
void SetVariable(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
#endif

// The profile line /! appends: ${XDG_CONFIG_HOME:-$HOME/.config}/zarnplay.ini on Linux, the
// user's win.ini (the Wine prefix's) on Windows; read by the packed player and zrn options.
class ProfileLine {
 public:
  explicit ProfileLine(const std::string& folder) : folder_(folder) {}
  ~ProfileLine() {
#ifdef _WIN32
    WriteProfileStringA(platform::kProfileSection, platform::kProfileKey, saved_ ? saved_->c_str() : nullptr);
#else
    for (const auto& [name, value] : savedVariables_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
    std::filesystem::remove_all(folder_);
#endif
  }
  ProfileLine(const ProfileLine&) = delete;
  ProfileLine& operator=(const ProfileLine&) = delete;

  // Sets the line; on Linux in the user's config folder (useHome: $HOME/.config).
  void Set(const std::string& line, bool useHome = false) {
#ifdef _WIN32
    (void)useHome;
    if (!savedOnce_) {
      char old[300];
      const DWORD n = GetProfileStringA(platform::kProfileSection, platform::kProfileKey, "\x01", old, sizeof old);
      if (!(n == 1 && old[0] == '\x01')) saved_ = std::string(old, n);
      savedOnce_ = true;
    }
    ASSERT_TRUE(WriteProfileStringA(platform::kProfileSection, platform::kProfileKey, line.c_str()));
#else
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
      if (savedVariables_.size() < 2) {
        const char* value = std::getenv(name);
        savedVariables_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      }
    }
    const std::filesystem::path config = std::filesystem::path(folder_) / (useHome ? ".config" : "config");
    std::filesystem::create_directories(config);
    std::ofstream(config / "zarnplay.ini") << "; switches for ZarnPlay /!\n[Lumora]\nZarnQuickPlay = " << line << "\n";
    SetVariable("XDG_CONFIG_HOME", useHome ? "" : config.string());
    SetVariable("HOME", folder_);
#endif
  }

 private:
  std::string folder_;
#ifdef _WIN32
  bool savedOnce_ = false;
  std::optional<std::string> saved_;
#else
  std::vector<std::pair<const char*, std::optional<std::string>>> savedVariables_;
#endif
};

TEST_F(PackedPlayer, ProfileLineOfThisSystem) {
  const std::string movie = Write(PictureMovie(32, 32, 3), "movie.zrn");
  const std::string packed = Path("packed.exe");
  Pack(movie, "/F /!", packed);
  ProfileLine profile(Path("home"));
  profile.Set("/L2");
  const std::vector<std::string> once = DecodedTrace(movie);
  const ZarnPlayRun r = RunProgram(packed, {});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(FrameLines(r.trace), Concatenated({once, once}));

  // zrn options reads the same line; on Linux also from $HOME/.config.
  profile.Set("/L3 /S", true);
  const CommandRun options = RunCommand(HostProgramPath(ZRN_EXECUTABLE), {"options", "a.zrn", "/!"});
  EXPECT_EQ(options.status, 0) << options.output;
  EXPECT_NE(options.output.find("option text   \"a.zrn /L3 /S\""), std::string::npos) << options.output;
  EXPECT_NE(options.output.find("loopCount                 3"), std::string::npos) << options.output;
}

#ifdef _WIN32
// The checksum in the packed .exe is the one the system computes for the file.
TEST_F(PackedPlayer, ChecksumAsTheSystemComputesIt) {
  const std::string movie = Write(PictureMovie(32, 32, 2), "movie.zrn");
  const std::string packed = Path("packed.exe");
  Pack(movie, "", packed);
  for (const std::string& file : {HostProgramPath(ZARNPLAY_EXECUTABLE), packed}) {
    DWORD inHeader = 0, computed = 0;
    ASSERT_EQ(MapFileAndCheckSumA(file.c_str(), &inHeader, &computed), CHECKSUM_SUCCESS) << file;
    EXPECT_NE(inHeader, 0u) << file;
    EXPECT_EQ(inHeader, computed) << file;
  }
}
#endif

}  // namespace
}  // namespace zarn::test
