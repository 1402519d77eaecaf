/*
 * Follows a movie name from the program's arguments to the file and offset it stands for.
 * Arguments are joined into one line, with quotes around those that must be read as names; the
 * option reader takes the switches out and leaves a list; names are taken off that list one at a
 * time; and each is resolved to a file, a file at an offset, or an offset in the player's own
 * executable. The tests check each stage alone and, in one case, the chain from joining to taking
 * names. File checks are replaced by functions over fixed names, so no movie need be on disk.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "player/movie_names.h"
#include "player/options.h"

namespace zarn::player {
namespace {

// Takes names until the list is used up. The loop tests at its end, so an empty or blank list
// still gives one empty name, as the cases below expect.
std::vector<std::string> AllNames(const char* text) {
  OptionString list(text);
  std::vector<std::string> names;
  do {
    OptionString name;
    TakeNextName(list, name);
    names.emplace_back(name.view());
  } while (!list.empty());
  return names;
}

TEST(PlayerTakeNextName, SplitsTheList) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* list;
    Names names;
  };
  // A comma separates only when it stands where a name could start: after blanks or right after a
  // closing quote. So "a b","c d" gives two names, while a.zrn,b.zrn stays one.
  const Case cases[] = {
      {"intro", {"intro"}},
      {"", {""}},
      {"   ", {""}},
      {"  a   b  ", {"a", "b"}},
      {"a\tb", {"a", "b"}},
      {"a.zrn , b.zrn", {"a.zrn", "b.zrn"}},
      {"a.zrn,b.zrn", {"a.zrn,b.zrn"}},   // a comma right after a name is part of it
      {"a.zrn, b.zrn", {"a.zrn,", "b.zrn"}},
      {"a.zrn ,b.zrn", {"a.zrn", "b.zrn"}},
      {"a , , b", {"a", ",", "b"}},        // one comma is skipped, not two
      {"a ,", {"a"}},
      {"\"my movie.zrn\" b", {"my movie.zrn", "b"}},
      {"\"a b\" , \"c d\"", {"a b", "c d"}},
      {"\"a b\",\"c d\"", {"a b", "c d"}},
      {"\" spaced \"", {"spaced"}},
      {"\"never closed a b", {"never closed a b"}},
      {"x\"y z\"", {"x\"y", "z\""}},      // only a leading quote opens a name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AllNames(c.list), c.names) << c.list;
  }
}

TEST(PlayerTakeNextName, LeavesTheRestTrimmed) {
  // The comma between the two names left stays in the list; it is skipped only when the next name
  // is taken.
  OptionString list("  first   second , third  ");
  OptionString name;
  TakeNextName(list, name);
  EXPECT_EQ(name.view(), "first");
  EXPECT_EQ(list.view(), "second , third");
}

TEST(PlayerResolveMovieName, ThreeKindsOfSource) {
  struct Case {
    const char* name;
    bool ok;
    MovieSourceKind kind;
    const char* fileName;
    std::uint64_t offset;
  };
  const char* exe = "/opt/zarn/zarnplay";
  // The extension is added when the last part of the path has no dot: a dot in a folder such as
  // dir.v does not count, but the bare dot that ends "intro." does. Offsets may use all 64 bits,
  // so 18446744073709551615 passes and one more is refused.
  const Case cases[] = {
      {"intro", true, MovieSourceKind::File, "intro.zrn", 0},
      {"intro.", true, MovieSourceKind::File, "intro.", 0},
      {"movie.zrn", true, MovieSourceKind::File, "movie.zrn", 0},
      {"c:\\dir.v\\intro", true, MovieSourceKind::File, "c:\\dir.v\\intro.zrn", 0},
      {"c:intro", true, MovieSourceKind::File, "c:intro.zrn", 0},
      {"C:/Movies.new/intro", true, MovieSourceKind::File, "C:/Movies.new/intro.zrn", 0},
      {"/home/u/v1.2/intro", true, MovieSourceKind::File, "/home/u/v1.2/intro.zrn", 0},
      {":123904", true, MovieSourceKind::OwnExecutable, exe, 123904},
      {":0", true, MovieSourceKind::OwnExecutable, exe, 0},
      {":18446744073709551615", true, MovieSourceKind::OwnExecutable, exe, 18446744073709551615ull},
      {"movie.dat|4096", true, MovieSourceKind::FileAtOffset, "movie.dat", 4096},
      {"a|b|12", true, MovieSourceKind::FileAtOffset, "a|b", 12},
      {"C:\\x.exe|5000000000", true, MovieSourceKind::FileAtOffset, "C:\\x.exe", 5000000000ull},
      {":", false, MovieSourceKind::OwnExecutable, "", 0},
      {":12x", false, MovieSourceKind::OwnExecutable, "", 0},
      {":-5", false, MovieSourceKind::OwnExecutable, "", 0},
      {":18446744073709551616", false, MovieSourceKind::OwnExecutable, "", 0},
      {"movie.dat|", false, MovieSourceKind::FileAtOffset, "", 0},
      {"movie.dat|+4", false, MovieSourceKind::FileAtOffset, "", 0},
  };
  for (const Case& c : cases) {
    MovieSource source;
    EXPECT_EQ(ResolveMovieName(c.name, exe, source), c.ok) << c.name;
    EXPECT_EQ(source.kind, c.kind) << c.name;
    // The kind is set even when the name is refused, so it is checked first; the file name and
    // offset are compared only after success.
    if (!c.ok) continue;
    EXPECT_STREQ(source.fileName, c.fileName) << c.name;
    EXPECT_EQ(source.offset, c.offset) << c.name;
  }
}

// Plays the part of the disk. Both intro and intro.zrn are here, to show which one wins, and b|12
// is absent, so that it gets split where a|12 does not.
bool OnlyOddNamesExist(const char* name) {
  const std::string n = name;
  return n == "we|ird.zrn" || n == "a|12" || n == "intro" || n == "intro.zrn" || n == "bare";
}

TEST(PlayerResolveMovieName, AnExistingFileIsTakenAsWritten) {
  struct Case {
    const char* name;
    MovieSourceKind kind;
    const char* fileName;
    std::uint64_t offset;
  };
  const Case cases[] = {
      {"we|ird.zrn", MovieSourceKind::File, "we|ird.zrn", 0},
      {"a|12", MovieSourceKind::File, "a|12", 0},          // the whole name exists
      {"b|12", MovieSourceKind::FileAtOffset, "b", 12},    // it does not: split
      {"intro", MovieSourceKind::File, "intro.zrn", 0},    // intro.zrn exists too: the extension rule
      {"bare", MovieSourceKind::File, "bare", 0},          // only the bare name exists: taken as it is
      {"gone", MovieSourceKind::File, "gone.zrn", 0},      // neither exists: the extension rule
  };
  for (const Case& c : cases) {
    MovieSource source;
    ASSERT_TRUE(ResolveMovieName(c.name, "", source, OnlyOddNamesExist)) << c.name;
    EXPECT_EQ(source.kind, c.kind) << c.name;
    EXPECT_STREQ(source.fileName, c.fileName) << c.name;
    EXPECT_EQ(source.offset, c.offset) << c.name;
  }
  MovieSource source;
  // The same name now splits at its bar, and "ird.zrn" is not a decimal number.
  EXPECT_FALSE(ResolveMovieName("we|ird.zrn", "", source));  // without the check: a bad offset
}

TEST(PlayerSplitFileAtOffset, SplitsAtTheLastBar) {
  std::string_view file;
  // Starts at 7 so that the zero expected for a name without a bar must have been written by the
  // call.
  std::uint64_t offset = 7;
  EXPECT_EQ(SplitFileAtOffset("plain.zrn", file, offset), OffsetSplit::NoOffset);
  EXPECT_EQ(file, "plain.zrn");
  EXPECT_EQ(offset, 0u);
  // zrn info once split this at the first '|' and refused it; it is "a|b" at 12.
  EXPECT_EQ(SplitFileAtOffset("a|b|12", file, offset), OffsetSplit::AtOffset);
  EXPECT_EQ(file, "a|b");
  EXPECT_EQ(offset, 12u);
  // No digits after the bar counts as not decimal, rather than as offset 0.
  EXPECT_EQ(SplitFileAtOffset("a|", file, offset), OffsetSplit::NotDecimal);
  EXPECT_EQ(SplitFileAtOffset("a|1x", file, offset), OffsetSplit::NotDecimal);
  EXPECT_EQ(SplitFileAtOffset("a|18446744073709551616", file, offset), OffsetSplit::TooLarge);
  EXPECT_EQ(SplitFileAtOffset("a|18446744073709551615", file, offset), OffsetSplit::AtOffset);
  EXPECT_EQ(offset, 18446744073709551615ull);
}

TEST(PlayerResolveMovieName, RefusesNamesThatDoNotFit) {
  MovieSource source;
  // With the four characters of ".zrn" this comes to exactly the capacity, which leaves no place
  // for the terminating zero. Five characters fewer fit.
  std::string longName(MovieSource::kNameCapacity - 4, 'n');
  EXPECT_FALSE(ResolveMovieName(longName, "", source));          // no room for ".zrn"
  EXPECT_TRUE(ResolveMovieName(longName.substr(5), "", source));
  EXPECT_EQ(std::string(source.fileName), longName.substr(5) + ".zrn");
  // The executable's path is held to the same capacity, though the name itself is only ":1".
  EXPECT_FALSE(ResolveMovieName(":1", std::string(MovieSource::kNameCapacity, 'e'), source));
}

// The set that Exists looks in. It is used without a null check, so a test must point it at a set
// before passing Exists on, and clears it at the end because that set is a local.
std::set<std::string>* existing = nullptr;
bool Exists(const char* name) { return existing->count(name) != 0; }

TEST(PlayerJoinArguments, QuotesNamesOfExistingFiles) {
  std::set<std::string> files = {"a.zrn", "my movie.zrn", "intro.zrn", "/tmp/c/movie.zrn", "pack.dat"};
  existing = &files;
  // What is looked up is the file a name leads to: "intro" is quoted because intro.zrn exists, and
  // "pack.dat|12" because pack.dat does. The text inside the quotes stays as it was given.
  const char* args[] = {"/L3", "a.zrn", "my movie.zrn", "intro", "pack.dat|12", ":5", "missing", "/tmp/c/movie.zrn"};
  EXPECT_EQ(JoinArguments(static_cast<int>(std::size(args)), args, Exists),
            "/L3 \"a.zrn\" \"my movie.zrn\" \"intro\" \"pack.dat|12\" :5 missing \"/tmp/c/movie.zrn\"");

  // Joined that way, a path full of slashes plays and the real switches still count.
  const char* run[] = {"/tmp/c/movie.zrn", "/s", "my movie.zrn"};
  const std::string line = JoinArguments(3, run, Exists);
  OptionInputs inputs;
  inputs.commandLine = line;
  inputs.screen = {800, 600};
  PlayerOptions options;
  OptionString names;
  ASSERT_TRUE(ReadPlayerOptions(inputs, options, names).usable);
  EXPECT_TRUE(options.showSummary);
  // The slashes inside the quoted path have set no switch; only the separate /s has.
  EXPECT_FALSE(options.hideCursor);
  EXPECT_EQ(options.playlistPasses, 1);
  OptionString name;
  TakeNextName(names, name);
  EXPECT_EQ(name.view(), "/tmp/c/movie.zrn");
  TakeNextName(names, name);
  EXPECT_EQ(name.view(), "my movie.zrn");
  existing = nullptr;
}

TEST(PlayerJoinArguments, PathsAreNamesEvenWhenTheirFileIsMissing) {
  // A '/' after the first character, outside a switch: a file name, whose open then
  // fails with its own reason instead of bringing up the help.
  const char* args[] = {"m/nonexist", "/home/u/film.zrn", "./clip", "/P/Q", "/W-2", "/L", "/x/y"};
  // /P/Q and /x/y have the shape of switches run together, so they stay bare even though they
  // could be paths.
  EXPECT_EQ(JoinArguments(static_cast<int>(std::size(args)), args, nullptr),
            "\"m/nonexist\" \"/home/u/film.zrn\" \"./clip\" /P/Q /W-2 /L /x/y");
  for (const char* path : {"m/nonexist", "/tmp/a", "dir/"}) EXPECT_TRUE(LooksLikePath(path)) << path;
  // The last one has a slash but also a quote, and quotes put around it would end at the inner
  // one.
  for (const char* other : {"/S", "/W-2/H-2", "a.zrn", "/", "say\"hi/x"}) EXPECT_FALSE(LooksLikePath(other)) << other;
}

TEST(PlayerJoinArguments, WithoutAFileCheckNothingIsQuoted) {
  const char* args[] = {"a.zrn", "/S"};
  // The name has no slash either; one that looks like a path is quoted even without a check, as
  // above.
  EXPECT_EQ(JoinArguments(2, args, nullptr), "a.zrn /S");
  EXPECT_TRUE(JoinArguments(0, nullptr, nullptr).empty());
}

TEST(PlayerJoinArguments, ArgumentsBeyondTheOptionTextAreRefusedNotCut) {
  // A long name is never cut into another one: the whole command line goes to the option
  // text, which refuses it.
  const std::string longName = "/F /X" + std::string(1014, '0') + " abcdefgh";
  // The text is 5 + 1014 + 9 = 1028 characters, with the movie name at its very end, where a cut
  // would leave a shorter but valid name.
  const char* args[] = {longName.c_str()};
  const std::string line = JoinArguments(1, args, nullptr);
  EXPECT_EQ(line, longName);
  OptionInputs inputs;
  inputs.commandLine = line;
  PlayerOptions options;
  OptionString names;
  const OptionsVerdict verdict = ReadPlayerOptions(inputs, options, names);
  EXPECT_FALSE(verdict.usable);
  EXPECT_EQ(verdict.fault, OptionTextFault::TooLong);
  // The refused text leaves no name behind that could be played by mistake.
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace zarn::player
