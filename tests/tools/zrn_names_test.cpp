// zrn and the names of files: names outside any code page, long and relative paths and
// the forms Windows has, for inputs and outputs alike; one file by two spellings is one
// file (whether it exists yet or not), devices are written in place, and a failure to put
// an output in place says why in the system's words.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/core/core_test_movies.h"
#include "tests/support/executable_writer.h"
#include "tests/support/host_names.h"
#include "tests/support/movie_writer.h"
#include "tests/support/run_command.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zarn {
namespace {

namespace fs = std::filesystem;

using test::HostPath;
using test::RemoveTree;

std::string Utf8(const fs::path& path) { return test::Utf8Name(path); }

test::CommandRun Zrn(const std::vector<std::string>& args) {
  return test::RunCommand(test::HostProgramPath(ZRN_EXECUTABLE), args);
}

class ZrnNames : public ::testing::Test {
 protected:
  void SetUp() override {
    // In the current folder, so that relative names reach it.
    root_ = fs::current_path() /
            ("zrn_names_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    Remove();
    fs::create_directories(root_ / "sub");
    movie_ = Put("movie.zrn", test::BuildCoreMovie(test::SoundMovie(3, 22050, 2, 4)));
  }
  void TearDown() override { Remove(); }

  void Remove() { RemoveTree(root_); }
  // A file of the test's folder by its UTF-8 name (folders in it made as needed).
  std::string Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = (root_ / HostPath(name)).make_preferred();
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return Utf8(path);
  }
  // By this system's own separators.
  std::string At(const std::string& name) const { return Utf8((root_ / HostPath(name)).make_preferred()); }
  // The names in the test's folder that are not the movie.
  std::vector<std::string> Made() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(root_)) {
      const std::string name = Utf8(entry.path().filename());
      if (name != "movie.zrn" && name != "sub") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
  std::string movie_;
};

// A path of six folders of 60 characters, past 380 in all.
std::string DeepName(const std::string& leaf) {
  std::string name;
  for (int i = 0; i < 6; ++i) name += std::string(60, static_cast<char>('a' + i)) + "/";
  return name + leaf;
}

const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC";  // no Latin code page has these
const std::string kEmoji = "\xF0\x9F\x8E\xAC";             // beyond the 16-bit range

TEST_F(ZrnNames, InputsAndOutputsByEveryNameForm) {
  const std::vector<std::uint8_t> bytes = test::BuildCoreMovie(test::PictureMovie(32, 32, 3));
  const std::string unicode = Put(kJapanese + " " + kEmoji + ".zrn", bytes);
  const std::string deep = Put(DeepName("long.zrn"), bytes);
  ASSERT_GT(deep.size(), 380u);
  struct Case {
    std::string input, output;
  };
  std::vector<Case> cases = {
      {unicode, At(kJapanese + " out.y4m")},
      {deep, At(DeepName(kJapanese + ".y4m"))},
      {Utf8(fs::relative(HostPath(deep))), Utf8(fs::relative(HostPath(At(DeepName("relative.y4m")))))},
  };
#ifdef _WIN32
  std::string backslashed = deep;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  std::string forward = At(DeepName("forward.y4m"));
  std::replace(forward.begin(), forward.end(), '\\', '/');
  cases.push_back({"\\\\?\\" + backslashed, "\\\\?\\" + At(DeepName("prefixed.y4m"))});
  cases.push_back({backslashed, forward});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const test::CommandRun info = Zrn({"info", c.input});
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("32 x 32"), std::string::npos) << info.output;
    const test::CommandRun decode = Zrn({"decode", c.input, "--video", c.output});
    EXPECT_EQ(decode.status, 0) << decode.output;
    EXPECT_TRUE(test::ExistsByAnyLength(c.output)) << c.output;
  }
}

// The spellings of one output that its system takes for it.
std::vector<std::string> SpellingsOf(const std::string& name, const std::string& folder) {
  std::vector<std::string> spellings = {(fs::path(folder) / "." / name).string(),
                                        (fs::path(folder) / "sub" / ".." / name).string()};
#ifdef _WIN32
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  spellings.push_back((fs::path(folder) / upper).string());
  spellings.push_back((fs::path(folder) / (name + ".")).string());   // trailing dots and blanks go
  spellings.push_back((fs::path(folder) / (name + " ")).string());
  spellings.push_back("\\\\?\\" + (fs::path(folder) / name).string());
  // The folder by its short name, where the file system has them.
  wchar_t shortName[MAX_PATH];
  const std::wstring longFolder = fs::path(folder).wstring();
  const DWORD n = GetShortPathNameW(longFolder.c_str(), shortName, MAX_PATH);
  if (n != 0 && n < MAX_PATH && longFolder != shortName) {
    spellings.push_back((fs::path(std::wstring(shortName, n)) / name).string());
  }
#endif
  return spellings;
}

TEST_F(ZrnNames, TwoSpellingsOfOneOutputAreRefusedBeforeAnythingIsWritten) {
  // A folder with a long name and blanks, so that it has a short name too where the file
  // system makes them.
  const std::string folder = At("output folder with a long name");
  fs::create_directories(HostPath(folder) / "sub");
  const std::string output = Utf8(HostPath(folder) / "o.y4m");
  for (bool exists : {false, true}) {
    if (exists) Put("output folder with a long name/o.y4m", {'o', 'l', 'd'});
    for (const std::string& spelling : SpellingsOf("o.y4m", folder)) {
      SCOPED_TRACE(spelling + (exists ? " (existing)" : " (new)"));
      const test::CommandRun r = Zrn({"decode", movie_, "--video", output, "--audio", spelling});
      EXPECT_EQ(r.status, 1) << r.output;
      EXPECT_NE(r.output.find("two outputs name the same file"), std::string::npos) << r.output;
      std::ifstream in(HostPath(output), std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      EXPECT_EQ(text, exists ? "old" : "");
    }
  }
}

TEST_F(ZrnNames, AnInputByAnotherSpellingIsNoOutput) {
  const std::string player = Put("player.exe", test::BuildFakeWindowsPlayer().bytes);
  for (const std::string& spelling : SpellingsOf("movie.zrn", Utf8(root_))) {
    SCOPED_TRACE(spelling);
    const test::CommandRun r = Zrn({"decode", movie_, "--video", spelling});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("choose another output"), std::string::npos) << r.output;
  }
  for (const std::string& spelling : SpellingsOf("player.exe", Utf8(root_))) {
    SCOPED_TRACE(spelling);
    const test::CommandRun r = Zrn({"pack", movie_, "--player", player, "-o", spelling});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("choose another output"), std::string::npos) << r.output;
  }
  EXPECT_EQ(Made(), (std::vector<std::string>{"player.exe"}));
}

TEST_F(ZrnNames, TheNullDeviceIsWrittenInPlace) {
#ifdef _WIN32
  const std::vector<std::string> devices = {"NUL", "nul", "\\\\.\\NUL", At("NUL")};
#else
  const std::vector<std::string> devices = {"/dev/null"};
#endif
  const fs::path before = fs::current_path();
  fs::current_path(root_);
  for (const std::string& device : devices) {
    SCOPED_TRACE(device);
    for (const char* kind : {"--video", "--audio"}) {
      const test::CommandRun r = Zrn({"decode", movie_, kind, device});
      EXPECT_EQ(r.status, 0) << r.output;
    }
  }
  fs::current_path(before);
  EXPECT_TRUE(Made().empty());  // no file named like the device, nothing left behind
}

#ifdef _WIN32
TEST_F(ZrnNames, AnOutputThatCannotBePutInPlaceSaysWhy) {
  const std::string output = Put("held.y4m", {'o', 'l', 'd'});
  // Held open by another program that shares it with nobody.
  HANDLE held = CreateFileW(HostPath(output).wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const test::CommandRun r = Zrn({"decode", movie_, "--video", output});
  CloseHandle(held);
  EXPECT_EQ(r.status, 1);
  const std::string said = "cannot put '" + output + "' in place: ";
  const std::size_t at = r.output.find(said);
  ASSERT_NE(at, std::string::npos) << r.output;
  const std::string why = r.output.substr(at + said.size());
  EXPECT_EQ(why.find("Success"), std::string::npos) << why;
  EXPECT_EQ(why.find("No error"), std::string::npos) << why;
  EXPECT_GT(why.size(), 3u) << why;
  EXPECT_EQ(Made(), (std::vector<std::string>{"held.y4m"}));  // the unfinished file is gone
}
#endif

}  // namespace
}  // namespace zarn
