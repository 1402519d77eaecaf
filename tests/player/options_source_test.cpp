/*
 * Checks where the player's option text comes from: the process command line without its program
 * name, and a profile line kept in the user's settings. Outside Windows a fixture writes INI files
 * into a temporary folder and points HOME and XDG_CONFIG_HOME at it; on Windows the entry in
 * win.ini is used. The variables and that entry outlive a test, so they are saved first and put
 * back afterwards. The readers report the whole length even when the buffer holds less.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/options_source.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zarn::platform {
namespace {

TEST(PlayerOptionSource, SkipProgramName) {
  struct Case {
    const char* line;
    const char* tail;
  };
  // A quoted program name ends at its closing quote, so "/S" right behind it is already the tail;
  // an unclosed quote swallows the line and leaves an empty tail.
  const Case cases[] = {
      {"zarnplay a.zrn /L3", "a.zrn /L3"},
      {"\"C:\\Program Files\\zarnplay.exe\" /L3 \"x y\"", "/L3 \"x y\""},
      {"\"C:\\my dir\\p.exe\"/S", "/S"},
      {"zarnplay", ""},
      {"zarnplay  \t  x", "x"},
      {"\"never closed", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(SkipProgramName(c.line), c.tail) << c.line;
  }
}

TEST(PlayerOptionSource, ProcessCommandTail) {
  // Junk in the buffer and the length shows that a refused read clears both.
  char tail[1024] = "junk";
  std::uint32_t length = 99;
#ifdef _WIN32
  EXPECT_TRUE(ReadProcessCommandTail(tail, sizeof tail, &length));
  EXPECT_STREQ(tail, SkipProgramName(GetCommandLineA()));
  EXPECT_EQ(length, std::strlen(tail));
  // Cut short, the whole length is still told.
  char shortTail[2];
  std::uint32_t whole = 0;
  EXPECT_TRUE(ReadProcessCommandTail(shortTail, sizeof shortTail, &whole));
  EXPECT_EQ(whole, length);
  // Two bytes hold one character and the terminator; the tail is empty when the test program was
  // started without arguments.
  EXPECT_LE(std::strlen(shortTail), 1u);
#else
  EXPECT_FALSE(ReadProcessCommandTail(tail, sizeof tail, &length));
  EXPECT_STREQ(tail, "");
  EXPECT_EQ(length, 0u);
#endif
}

#ifndef _WIN32

namespace fs = std::filesystem;

class PlayerProfileFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folder.
    dir_ = fs::temp_directory_path() / ("zarn_profile_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / ".config");
    Save("XDG_CONFIG_HOME", savedConfig_);
    Save("HOME", savedHome_);
  }
  void TearDown() override {
    Restore("XDG_CONFIG_HOME", savedConfig_);
    Restore("HOME", savedHome_);
    // With an error code, remove_all reports a file system failure instead of throwing out of the
    // teardown.
    std::error_code error;
    fs::remove_all(dir_, error);
  }

  std::string Write(const fs::path& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    return path.string();
  }

  // An unset variable leaves the optional empty, which lets Restore tell unset from set to an
  // empty text. The text is copied because a later setenv may invalidate getenv's pointer.
  static void Save(const char* name, std::optional<std::string>& value) {
    const char* v = std::getenv(name);
    if (v != nullptr) value = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  fs::path dir_;
  std::optional<std::string> savedConfig_;
  std::optional<std::string> savedHome_;
};

TEST_F(PlayerProfileFile, IniLookup) {
  struct Case {
    const char* text;
    bool found;
    const char* value;
  };
  // Section and key match in any case, the first matching key wins and the first '=' splits the
  // line. A matching pair of quotes is removed and the blanks inside are kept, while a lone quote
  // stays in the value. A key with nothing after '=' counts as found; one without '=' does not.
  const Case cases[] = {
      {"[Lumora]\nZarnQuickPlay=/L3 /S\n", true, "/L3 /S"},
      {"[lumora]\nzarnquickplay = /q \n", true, "/q"},
      {"  [ Lumora ]  \n\tZarnQuickPlay\t=\t/J\n", true, "/J"},
      {"[Lumora]\r\nZarnQuickPlay=/L3\r\n", true, "/L3"},
      {"[Lumora]\nZarnQuickPlay=\"  /L3 \"\n", true, "  /L3 "},
      {"[Lumora]\nZarnQuickPlay='/Z'", true, "/Z"},
      {"[Lumora]\nZarnQuickPlay=\"/Z\n", true, "\"/Z"},
      {"[Lumora]\nZarnQuickPlay=", true, ""},
      {"[Lumora]\nZarnQuickPlay=/A3 = gray", true, "/A3 = gray"},
      {"[Other]\nZarnQuickPlay=x\n[Lumora]\nZarnQuickPlay=y\n", true, "y"},
      {"[Lumora]\nZarnQuickPlay=first\nZarnQuickPlay=second\n", true, "first"},
      {"[Lumora]\n;ZarnQuickPlay=x\n#ZarnQuickPlay=y\nZarnQuickPlay=z", true, "z"},
      {"[Lumora]\nZarnQuickPlayer=x\nQuickPlay=y\nZarnQuickPlay\n", false, ""},
      {"ZarnQuickPlay=outside\n[Lumora]\n", false, ""},
      {"[Lumora\nZarnQuickPlay=x\n", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    std::string path = Write(dir_ / "test.ini", c.text);
    // Room for 256 characters and the terminator. The junk must be gone even when nothing is
    // found.
    char value[257] = "junk";
    EXPECT_EQ(ReadIniValue(path.c_str(), "Lumora", "ZarnQuickPlay", value, sizeof value), c.found) << c.text;
    EXPECT_STREQ(value, c.value) << c.text;
  }
  char value[8] = "junk";
  EXPECT_FALSE(ReadIniValue((dir_ / "missing.ini").c_str(), "Lumora", "ZarnQuickPlay", value, sizeof value));
  EXPECT_STREQ(value, "");
}

TEST_F(PlayerProfileFile, LongLinesAreCutAndTheirWholeLengthTold) {
  std::string path = Write(dir_ / "long.ini", "[Lumora]\nOther=" + std::string(5000, 'o') +
                                                  "\nZarnQuickPlay=" + std::string(2000, 'v') + "\n");
  char value[257];
  std::uint32_t length = 0;
  ASSERT_TRUE(ReadIniValue(path.c_str(), "Lumora", "ZarnQuickPlay", value, sizeof value, &length));
  EXPECT_EQ(std::string(value), std::string(256, 'v'));
  EXPECT_EQ(length, 2000u);
}

TEST_F(PlayerProfileFile, ProfileLineFromTheUsersConfigFolder) {
  Write(dir_ / "zarnplay.ini", "[Lumora]\nZarnQuickPlay=/from/xdg\n");
  Write(dir_ / ".config" / "zarnplay.ini", "[Lumora]\nZarnQuickPlay=/from/home " + std::string(300, 'h') + "\n");
  char line[600];

  ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  EXPECT_EQ(ReadProfileOptionLine(line, sizeof line), 9u);
  EXPECT_STREQ(line, "/from/xdg");

  // An empty XDG_CONFIG_HOME counts as unset: $HOME/.config; the whole line's length is
  // told (the player refuses one over 256), what fits is kept.
  ::setenv("XDG_CONFIG_HOME", "", 1);
  ::setenv("HOME", dir_.c_str(), 1);
  // "/from/home " has 11 characters and 300 times 'h' follows: 311.
  EXPECT_EQ(ReadProfileOptionLine(line, sizeof line), 311u);
  EXPECT_EQ(std::string(line).substr(0, 11), "/from/home ");

  ::unsetenv("XDG_CONFIG_HOME");
  // 12 bytes take those 11 characters and the terminator, so the cut falls just before the first
  // 'h'.
  EXPECT_EQ(ReadProfileOptionLine(line, 12), 311u);
  EXPECT_STREQ(line, "/from/home ");

  ::unsetenv("HOME");
  EXPECT_EQ(ReadProfileOptionLine(line, sizeof line), 0u);
  EXPECT_STREQ(line, "");

  ::setenv("XDG_CONFIG_HOME", (dir_ / "nowhere").c_str(), 1);
  EXPECT_EQ(ReadProfileOptionLine(line, sizeof line), 0u);
}

#else

// The profile line lives in the user's win.ini; the entry is put back as it was.
TEST(PlayerOptionSource, ProfileLineFromWinIni) {
  char saved[300];
  DWORD n = GetProfileStringA(kProfileSection, kProfileKey, "\x01", saved, sizeof saved);
  // The default "\x01" comes back when the entry is missing, so an entry that exists but is empty
  // still counts as present.
  bool hadEntry = !(n == 1 && saved[0] == '\x01');
  ASSERT_TRUE(WriteProfileStringA(kProfileSection, kProfileKey, "/L3 /S"));
  char line[300];
  EXPECT_EQ(ReadProfileOptionLine(line, sizeof line), 6u);
  EXPECT_STREQ(line, "/L3 /S");
  std::string longLine(300, 'w');
  ASSERT_TRUE(WriteProfileStringA(kProfileSection, kProfileKey, longLine.c_str()));
  EXPECT_EQ(ReadProfileOptionLine(line, 257), 300u);  // told whole, kept as far as it fits
  EXPECT_EQ(std::string(line), std::string(256, 'w'));
  // In UTF-8, whatever the code page: the profile is read through the wide functions. (An
  // ANSI win.ini keeps only what its code page has; this character every Latin one has.)
  ASSERT_TRUE(WriteProfileStringW(L"Lumora", L"ZarnQuickPlay", L"/L2 \u00E9"));
  // Bytes are counted, not characters: four for "/L2 " and two for the accented letter.
  EXPECT_EQ(ReadProfileOptionLine(line, sizeof line), 6u);
  EXPECT_STREQ(line, "/L2 \xC3\xA9");
  // A null value deletes the key, which is how a profile without the entry gets back to that
  // state.
  WriteProfileStringA(kProfileSection, kProfileKey, hadEntry ? saved : nullptr);
}

#endif

}  // namespace
}  // namespace zarn::platform
