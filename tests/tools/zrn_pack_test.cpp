// zrn pack end to end on players of both systems' layouts (made by the test writer, so
// that either build packs Windows and Linux players): the bytes it writes, what zrn info
// and zrn options make of them, repacking, and every refusal, after which no file is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/format/format_movies.h"
#include "tests/support/executable_writer.h"
#include "tests/support/movie_writer.h"
#include "tests/support/run_command.h"

namespace zarn {
namespace {

#ifdef ZRN_EXECUTABLE

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Runs the zrn program named by ZRN_EXECUTABLE as a separate process. The tests judge it by three
// things a user would see: the exit status (0 for success, 1 for a refusal), the printed output,
// and the files left in the test's folder. When no ZRN_EXECUTABLE is defined, neither this helper
// nor any test here is compiled.
test::CommandRun Zrn(const std::vector<std::string>& args) {
  return test::RunCommand(test::HostProgramPath(ZRN_EXECUTABLE), args);
}

// Binary mode keeps Windows from translating line ends inside a player or movie. A file that can't
// be opened reads as an empty vector, so a missing output shows up as a size mismatch in the
// caller.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same frame count must give the same bytes on each call: the refusal test builds Movie(3)
// anew to check that the file on disk is unchanged.
Bytes Movie(std::uint32_t frames) {
  const test::MovieParams params = test::OneTrackParams();
  return test::BuildMovie(params, test::PlainFrames(params, frames));
}

// The slot as it must stand after packing: the text, then '~', in the slot's units.
Bytes SlotBytes(const std::string& text, bool wide) {
  Bytes slot;
  // The '~' fills the whole rest of the slot, not just one unit, so nothing of an earlier, longer
  // text can remain. Narrow slots come to 512 bytes and wide ones to 1024, low byte first: ":9 "
  // becomes 3A 00 39 00 20 00, then 7E 00 repeated. The text must be ASCII and at most 511
  // characters, or no '~' would end it.
  for (std::size_t i = 0; i < 512; ++i) {
    slot.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : '~');
    if (wide) slot.push_back(0);
  }
  return slot;
}

// The name is more than a trace label: expected messages and JSON are built from it, so it must
// match the system name zrn prints.
struct PlayerKind {
  const char* name;
  bool windows;
};
constexpr PlayerKind kKinds[] = {{"Windows", true}, {"Linux", false}};

test::FakeExecutable FakePlayer(bool windows) {
  return windows ? test::BuildFakeWindowsPlayer() : test::BuildFakeLinuxPlayer();
}

// Each test works in a folder named after itself, so tests don't see each other's files. Within a
// test, both player kinds share that folder and reuse its file names, so the second round packs
// over the first round's output.
class ZrnPack : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::path(::testing::TempDir()) / (std::string("zarn_pack_") + info->name());
    // An interrupted run never reaches TearDown, so leftovers are cleared here too; they would
    // otherwise appear in Names().
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = Path(name);
    // A failed write is recorded but doesn't stop the test; the path is returned either way.
    EXPECT_TRUE(test::WriteBytesFile(path, bytes));
    return path;
  }
  // The names in the test's folder: what a refused command must leave as it was.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so two listings are comparable only once sorted.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path folder_;
};

TEST_F(ZrnPack, AttachesTheMovieAndNamesItInTheSlot) {
  for (const PlayerKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const test::FakeExecutable player = FakePlayer(kind.windows);
    const std::string playerPath = Write("player", player.bytes);
    const Bytes movie = Movie(4);
    const std::string moviePath = Write("movie.zrn", movie);
    const std::string out = Path("packed");

    const test::CommandRun run = Zrn({"pack", moviePath, "--switches", "/L2 /R", "--player", playerPath, "-o", out});
    ASSERT_EQ(run.status, 0) << run.output;
    // The movie is appended straight after the player, so its offset equals the player's original
    // length.
    const std::string offset = std::to_string(player.bytes.size());
    // For a player of 4096 bytes this is ":4096 /L2 /R ", with one space after the offset and one
    // after the switches.
    const std::string text = ":" + offset + " /L2 /R ";
    EXPECT_NE(run.output.find(std::string(kind.name) + " player, movie of " + std::to_string(movie.size()) +
                              " bytes at offset " + offset + "; option text \"" + text + "\""),
              std::string::npos)
        << run.output;

    // The player as it was but for the slot (and a Windows player's checksum), then the movie.
    const Bytes packed = ReadAll(out);
    // Stops here on a wrong length, before the contents are compared.
    ASSERT_EQ(packed.size(), player.bytes.size() + movie.size());
    Bytes expected = player.bytes;
    const Bytes slot = SlotBytes(text, kind.windows);
    std::copy(slot.begin(), slot.end(), expected.begin() + player.slot);
    expected.insert(expected.end(), movie.begin(), movie.end());
    // The checksum covers the slot and the appended movie, so it has to be computed after both are
    // in place. Doing it earlier would give the value of a different file.
    if (kind.windows) {
      const std::uint32_t field = player.optional + 64;
      test::Put32(expected, field, test::WindowsFileChecksum(expected, field));
    }
    EXPECT_TRUE(packed == expected);
#ifndef _WIN32
    // The output takes over the player's mode, so an executable player stays executable once
    // packed.
    EXPECT_EQ(fs::status(out).permissions(), fs::status(playerPath).permissions());
#endif

    // zrn info finds the movie through the slot, or at the offset; zrn options reads the slot.
    test::CommandRun info = Zrn({"info", out});
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("attached to     a " + std::string(kind.name) + " player, its option text \"" +
                               text + "\"\n"),
              std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("movie           " + std::to_string(movie.size()) + " bytes at offset " + offset),
              std::string::npos)
        << info.output;
    info = Zrn({"info", "--json", out});
    EXPECT_NE(info.output.find("\"player\": {\"system\": \"" + std::string(kind.name) + "\", \"optionText\": \"" +
                               text + "\"}"),
              std::string::npos)
        << info.output;
    // The "file|offset" form names the movie by its place in the file.
    EXPECT_EQ(Zrn({"info", out + "|" + offset}).status, 0);
    const test::CommandRun options = Zrn({"options", "--player", out});
    EXPECT_EQ(options.status, 0) << options.output;
    EXPECT_NE(options.output.find("1. \":" + offset + "\"  own executable"), std::string::npos) << options.output;
    // The 2 comes from the /L2 given to pack, which shows that the switches survive the trip
    // through the slot.
    EXPECT_NE(options.output.find("loopCount                 2"), std::string::npos) << options.output;
  }
}

// A player's option text comes from its file: zrn info writes its controls out as
// text (a terminal sees no escape sequence) and JSON escapes them; a file name that is
// not UTF-8 still gives valid JSON.
TEST_F(ZrnPack, AnOptionTextWithControlsReachesNoTerminal) {
  for (const PlayerKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const test::FakeExecutable player = FakePlayer(kind.windows);
    const std::string out = Path("packed");
    ASSERT_EQ(Zrn({"pack", Write("movie.zrn", Movie(2)), "--switches", "/L2", "--player",
                   Write("player", player.bytes), "-o", out})
                  .status,
              0);
    // ":OFFSET /L2 " becomes ":OFFSET \x1b]0 ": a terminal's title command.
    Bytes packed = ReadAll(out);
    const std::size_t unit = kind.windows ? 2 : 1;
    // Skips the ':', the digits of the offset and the space, to land on the '/' of "/L2". With a
    // 4096-byte player that is 1 + 4 + 1 = 6 units: 6 bytes into a Linux slot, 12 into a Windows
    // one.
    const std::size_t at = player.slot + unit * (1 + std::to_string(player.bytes.size()).size() + 1);
    const std::uint8_t control[] = {0x1B, ']', '0'};
    // Three characters replace three, so the text keeps its length and its closing space. Stepping
    // by unit leaves the zero high bytes of a wide slot alone, and the offset before them still
    // leads to the movie.
    for (std::size_t k = 0; k < 3; ++k) packed[at + unit * k] = control[k];
#ifdef _WIN32
    const std::string strange = Path("packed.exe");  // Windows names are UTF-16: UTF-8 here
#else
    // The lone byte E9 followed by '.' is not valid UTF-8. The hex escape ends at the dot, since
    // '.' is no hex digit.
    const std::string strange = Path(std::string("caf\xe9.exe"));
#endif
    ASSERT_TRUE(test::WriteBytesFile(strange, packed));
    const test::CommandRun text = Zrn({"info", strange});
    EXPECT_EQ(text.status, 0) << text.output;
    EXPECT_EQ(text.output.find('\x1b'), std::string::npos) << text.output;
    // Plain output spells the escape byte as the four characters \x1B, while the printable "]0"
    // after it stays as it is.
    EXPECT_NE(text.output.find("its option text \":" + std::to_string(player.bytes.size()) + " \\x1B]0 \""),
              std::string::npos)
        << text.output;
#ifndef _WIN32
    EXPECT_NE(text.output.find("caf\\xE9.exe"), std::string::npos) << text.output;
#endif
    const test::CommandRun json = Zrn({"info", "--json", strange});
    EXPECT_EQ(json.output.find('\x1b'), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\\u001b]0 "), std::string::npos) << json.output;
#ifndef _WIN32
    // JSON can't carry the raw byte, so the replacement character stands in for it, itself written
    // as an ASCII escape.
    EXPECT_NE(json.output.find("caf\\ufffd.exe"), std::string::npos) << json.output;
    EXPECT_EQ(json.output.find('\xe9'), std::string::npos) << "no byte that is not UTF-8";
#endif
  }
}

TEST_F(ZrnPack, PackingAPackedPlayerReplacesItsMovie) {
  for (const PlayerKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const test::FakeExecutable player = FakePlayer(kind.windows);
    const std::string playerPath = Write("player", player.bytes);
    // Different frame counts let the checks below tell which movie a file carries. The second is
    // the shorter, so any tail left from the first would show in the size.
    const Bytes first = Movie(6), second = Movie(3);
    const std::string a = Write("a.zrn", first), b = Write("b.zrn", second);
    ASSERT_EQ(Zrn({"pack", a, "--switches", "/L3", "--player", playerPath, "-o", Path("once")}).status, 0);

    // No --switches here: the expected text below is the bare offset, so the /L3 stored by the
    // first pack must not carry over.
    const test::CommandRun run = Zrn({"pack", b, "--player", Path("once"), "-o", Path("twice")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("(in place of the one it carried)"), std::string::npos) << run.output;
    const Bytes twice = ReadAll(Path("twice"));
    // Measured from the bare player's length, not that of "once": the old movie is cut off before
    // the new one is added, and the offset stays the same.
    ASSERT_EQ(twice.size(), player.bytes.size() + second.size());
    EXPECT_TRUE(Bytes(twice.begin() + static_cast<std::ptrdiff_t>(player.bytes.size()), twice.end()) == second);
    const std::string text = ":" + std::to_string(player.bytes.size()) + " ";
    const Bytes slot = SlotBytes(text, kind.windows);
    EXPECT_TRUE(std::equal(slot.begin(), slot.end(), twice.begin() + player.slot));

    // A packed player as the movie stands for the movie attached to it.
    ASSERT_EQ(Zrn({"pack", Path("once"), "--player", playerPath, "-o", Path("again")}).status, 0);
    const Bytes again = ReadAll(Path("again"));
    // Only the attached movie is taken from "once"; had its player part come along, the file would
    // be longer by that player's length.
    ASSERT_EQ(again.size(), player.bytes.size() + first.size());
    EXPECT_TRUE(Bytes(again.begin() + static_cast<std::ptrdiff_t>(player.bytes.size()), again.end()) == first);
  }
}

TEST_F(ZrnPack, ASignedWindowsPlayerLosesItsSignature) {
  test::FakeWindowsPlayerParams params;
  params.certificate.assign(24, 0xC5);
  const test::FakeExecutable player = test::BuildFakeWindowsPlayer(params);
  const std::string playerPath = Write("signed.exe", player.bytes);
  const Bytes movie = Movie(2);
  const test::CommandRun run = Zrn({"pack", Write("m.zrn", movie), "--player", playerPath, "-o", Path("out.exe")});
  ASSERT_EQ(run.status, 0) << run.output;
  const Bytes packed = ReadAll(Path("out.exe"));
  // The certificate is the last thing in the signed file, so the movie begins where it began, 24
  // bytes before the old end.
  const std::size_t unsigned_ = player.bytes.size() - params.certificate.size();
  ASSERT_EQ(packed.size(), unsigned_ + movie.size());
  // In a PE32 optional header the data directories start at byte 96 and take 8 bytes each; entry 4
  // is the certificate table. Its offset and size must both be zero, or the header would point
  // into the movie.
  const std::uint32_t entry = player.optional + 96 + 8 * 4;
  EXPECT_EQ(test::Get32(packed, entry), 0u);
  EXPECT_EQ(test::Get32(packed, entry + 4), 0u);
  EXPECT_TRUE(Bytes(packed.begin() + static_cast<std::ptrdiff_t>(unsigned_), packed.end()) == movie);
  const std::uint32_t field = player.optional + 64;
  EXPECT_EQ(test::Get32(packed, field), test::WindowsFileChecksum(packed, field));

  // A player without a checksum keeps none.
  params.certificate.clear();
  params.checksum = false;
  const std::string plain = Write("plain.exe", test::BuildFakeWindowsPlayer(params).bytes);
  ASSERT_EQ(Zrn({"pack", Path("m.zrn"), "--player", plain, "-o", Path("plain_out.exe")}).status, 0);
  // Reuses the checksum position worked out from the signed player, which relies on both fake
  // players having the same header layout.
  EXPECT_EQ(test::Get32(ReadAll(Path("plain_out.exe")), field), 0u);
}

TEST_F(ZrnPack, RefusalsLeaveNoFileBehind) {
  const std::string movie = Write("movie.zrn", Movie(3));
  Bytes damaged = Movie(3);
  // Cutting the last 5 bytes leaves the start of the movie intact, so it is refused as damaged
  // rather than as not a Zarn file.
  damaged.resize(damaged.size() - 5);
  Write("damaged.zrn", damaged);
  Write("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
  Write("win.exe", test::BuildFakeWindowsPlayer().bytes);
  Write("linux", test::BuildFakeLinuxPlayer().bytes);
  test::FakeWindowsPlayerParams peParams;
  peParams.languages = {};
  Write("win_none.exe", test::BuildFakeWindowsPlayer(peParams).bytes);
  // Each language gets its own copy of string resource 1, so two languages mean two candidate
  // slots.
  peParams.languages = {0x409, 0x407};
  Write("win_two.exe", test::BuildFakeWindowsPlayer(peParams).bytes);
  // Back to a single language, so that the short string is the only thing wrong with this player.
  peParams.languages = {0x409};
  peParams.stringOneUnits = 100;
  Write("win_short.exe", test::BuildFakeWindowsPlayer(peParams).bytes);
  // A symbol table named just past the file's end is no part of the player, until the
  // movie packed after it fills that place: the player would then end past its movie.
  test::FakeExecutable symbols = test::BuildFakeWindowsPlayer();
  const auto symbolsAt = static_cast<std::uint32_t>(symbols.bytes.size() + 16);
  // Writes two 32-bit header fields, low byte first: the symbol table's file offset and the symbol
  // count. An offset of 0x1234 is stored as 34 12 00 00.
  for (int i = 0; i < 4; ++i) {
    symbols.bytes[symbols.header + 12 + i] = static_cast<std::uint8_t>(symbolsAt >> (8 * i));
    symbols.bytes[symbols.header + 16 + i] = i == 0 ? 1 : 0;  // one symbol
  }
  Write("win_symbols.exe", symbols.bytes);
  test::FakeLinuxPlayerParams elfParams;
  elfParams.slots = 0;
  Write("linux_none", test::BuildFakeLinuxPlayer(elfParams).bytes);
  elfParams.slots = 2;
  Write("linux_two", test::BuildFakeLinuxPlayer(elfParams).bytes);
  const std::string out = Path("out");
  // The says text is a fragment that must occur somewhere in the output; it also labels the case
  // when a check fails.
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // 520 characters exceed the limit of 511 on their own, however many digits the offset takes.
  const std::string tooLong(520, 'x');
  const Case cases[] = {
      {{movie, "--player", Path("linux"), "--switches", "/L " + tooLong}, "the slot holds at most 511"},
      {{movie, "--player", Path("win.exe"), "--switches", "/L " + tooLong}, "the slot holds at most 511"},
      {{movie, "--player", Path("linux"), "--switches", "/L~"}, "may not hold a '~'"},
      {{movie, "--player", Path("linux"), "--switches", "/p1"}, "would show its help box"},
      {{movie, "--player", Path("win.exe"), "--switches", "/L2 /L3"}, "would show its help box"},
      {{movie, "--player", Path("win_none.exe")}, "has no embedded option slot (string resource 1)"},
      {{movie, "--player", Path("win_two.exe")}, "more than one embedded option slot (string resource 1 in 2"},
      {{movie, "--player", Path("win_short.exe")}, "holds 100 characters, not an embedded option slot"},
      {{movie, "--player", Path("win_symbols.exe")}, "the packed player would not find its movie"},
      {{movie, "--player", Path("linux_none")}, "has no embedded option slot"},
      {{movie, "--player", Path("linux_two")}, "more than one embedded option slot"},
      {{movie, "--player", Path("notes.txt")}, "neither a Windows nor a Linux executable"},
      {{movie, "--player", Path("missing")}, "Error opening file."},
      {{Path("damaged.zrn"), "--player", Path("linux")}, "The file is damaged."},
      {{Path("notes.txt"), "--player", Path("linux")}, "Not a Zarn file."},
      {{Path("linux"), "--player", Path("linux")}, "a player with no movie attached"},
      {{Path("missing.zrn"), "--player", Path("linux")}, "Error opening file."},
      {{Path("win.exe"), "--player", Path("linux")}, "a player with no movie attached"},
      // Without --player: the build keeps no player beside zrn.
      {{movie}, "there is no player beside zrn"},
  };
  // Taken after all the inputs are written and before the first run. "out" is not among the names,
  // so its appearance would fail the comparison, as would a leftover temporary file.
  const std::vector<std::string> before = Names();
  for (const Case& c : cases) {
    std::vector<std::string> args = {"pack"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", out});
    const test::CommandRun run = Zrn(args);
    EXPECT_EQ(run.status, 1) << c.says << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(Names(), before) << c.says;
  }
  // An output that is one of the inputs, by any name.
  for (const std::string& input : {movie, Path("linux")}) {
    const test::CommandRun run = Zrn({"pack", movie, "--player", Path("linux"), "-o", input});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("is one of the inputs"), std::string::npos) << run.output;
  }
  // Equal names alone wouldn't reveal an input that was overwritten or emptied, so the movie's
  // contents are compared as well.
  EXPECT_EQ(ReadAll(movie), Movie(3));
  EXPECT_EQ(Names(), before);
}

#endif  // ZRN_EXECUTABLE

}  // namespace
}  // namespace zarn
