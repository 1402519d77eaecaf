/*
 * Checks finding, reading and patching the option slot, a 512-byte text field that follows a
 * 16-byte marker inside a program file. The fixture gives a test its own temporary directory,
 * where files are built from filler, marker and padded slot, so the expected offset, text or error
 * is known exactly. The last tests turn to the running executable: its own slot is read, then a
 * patched copy is started as a child process, in which the probe compares the stored text with an
 * environment variable set by the parent.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/memory.h"
#include "platform/file.h"
#include "platform/options_source.h"
#include "player/embedded_slot.h"

namespace zarn::player {
namespace {

namespace fs = std::filesystem;

std::string Marker() {
  char m[platform::kEmbeddedMarkerSize];
  platform::EmbeddedMarker(m);
  return std::string(m, sizeof m);
}

// Pads with '~' to the full 512 bytes and stores no terminator. Readers end the text at the first
// '~', so Slot("a") is one letter and 511 '~' and reads back as "a".
std::string Slot(const std::string& text) {
  std::string slot = text;
  slot.resize(platform::kEmbeddedSlotSize, '~');
  return slot;
}

std::string Filler(std::size_t size, char seed) {
  std::string s(size, '\0');
  // Each byte is 7 above the one before, modulo 256. The marker's first two characters are 30
  // apart, so filler can never contain a marker by accident, whatever its seed or size.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * 7);
  return s;
}

class PlayerEmbeddedSlot : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("zarn_slot_" + std::string(info->name()) + "_" + std::to_string(std::rand()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code error;
    // The error_code overload reports a failed removal instead of throwing, so cleanup does not
    // fail the test.
    fs::remove_all(dir_, error);
  }

  std::string Write(const char* name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns a string. The null check below therefore has to guard the write.
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
      EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
      std::fclose(f);
    }
    return path;
  }

  static std::string ReadAll(const std::string& path) {
    std::string bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened reads as empty, so callers compare with contents known to be
    // non-empty.
    if (f == nullptr) return bytes;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, got);
    std::fclose(f);
    return bytes;
  }

  fs::path dir_;
};

TEST_F(PlayerEmbeddedSlot, MarkerIsTheSixteenBytesTheSlotStartsWith) {
  // Spelled backwards here: this program must hold the plain marker only in its own slot.
  std::string marker = Marker();
  // A second plain marker among the program's constants would make the search through this
  // executable, in the patched copy test, fail with "more than one".
  EXPECT_EQ(std::string(marker.rbegin(), marker.rend()), ">215snoitpOnraZ<");
  EXPECT_EQ(platform::kEmbeddedSlotSize, 512u);
}

TEST_F(PlayerEmbeddedSlot, FindsAndReadsTheSlot) {
  // Once well inside the first read, once across the boundary between two reads.
  for (std::size_t before : {std::size_t{1000}, std::size_t{16384 - 7}, std::size_t{0}}) {
    std::string file = Filler(before, 'a') + Marker() + Slot(":70000 /L3 /i2") + Filler(3000, 'z');
    std::string path = Write("player", file);
    std::uint64_t offset = 0;
    ASSERT_TRUE(FindEmbeddedSlot(path.c_str(), offset)) << before;
    // The offset is that of the text, just past the marker. For 16384 - 7 the marker starts at
    // 16377, has 7 bytes before 16384 and 9 after it, and the result is 16393.
    EXPECT_EQ(offset, before + 16);
    char text[600];
    ASSERT_TRUE(ReadEmbeddedSlot(path.c_str(), text, sizeof text));
    EXPECT_STREQ(text, ":70000 /L3 /i2");
  }
}

TEST_F(PlayerEmbeddedSlot, ReadsAtMost511Characters) {
  std::string full(512, 'x');
  // The slot ends the file and holds no '~', so only the length limits stop the text: 511
  // characters out of 512 bytes, or 9 plus the terminator in a buffer of 10.
  std::string path = Write("player", "head" + Marker() + full);
  char text[600];
  ASSERT_TRUE(ReadEmbeddedSlot(path.c_str(), text, sizeof text));
  EXPECT_EQ(std::string(text), std::string(511, 'x'));
  ASSERT_TRUE(ReadEmbeddedSlot(path.c_str(), text, 10));
  EXPECT_EQ(std::string(text), std::string(9, 'x'));
}

TEST_F(PlayerEmbeddedSlot, RefusesFilesWithoutExactlyOneWholeSlot) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  };
  // One missing byte decides the last two cases: 511 slot bytes after a complete marker are a slot
  // cut short, while 15 of the 16 marker bytes are no slot at all.
  const Case cases[] = {
      {"none", Filler(5000, 'q'), "The file has no embedded option slot."},
      {"empty", "", "The file has no embedded option slot."},
      {"two", Marker() + Slot("a") + Marker() + Slot("b"), "The file has more than one embedded option slot."},
      {"short", Filler(40, 'q') + Marker() + std::string(511, '~'), "The file's embedded option slot is cut short."},
      {"half marker", Marker().substr(0, 15), "The file has no embedded option slot."},
  };
  for (const Case& c : cases) {
    std::string path = Write("bad", c.bytes);
    std::uint64_t offset = 0;
    EXPECT_FALSE(FindEmbeddedSlot(path.c_str(), offset)) << c.what;
    EXPECT_STREQ(GetLastErrorText(), c.error) << c.what;
    // Left uninitialised, so finding "" afterwards shows that a refused read still writes the
    // terminator.
    char text[8];
    EXPECT_FALSE(ReadEmbeddedSlot(path.c_str(), text, sizeof text)) << c.what;
    EXPECT_STREQ(text, "") << c.what;
  }
  std::uint64_t offset = 0;
  EXPECT_FALSE(FindEmbeddedSlot((dir_ / "missing").string().c_str(), offset));
  EXPECT_STREQ(GetLastErrorText(), "Error opening file.");
  EXPECT_FALSE(FindEmbeddedSlot(dir_.string().c_str(), offset));  // a directory
}

TEST_F(PlayerEmbeddedSlot, PatchesACopyAndLeavesTheOriginal) {
  std::string original = Filler(20000, 'p') + Marker() + Slot("") + Filler(40000, 'k');
  std::string source = Write("player", original);
  std::string copy = (dir_ / "packed").string();
  ASSERT_TRUE(PatchEmbeddedSlotCopy(source.c_str(), copy.c_str(), ":60528 /L /r"));
  EXPECT_EQ(ReadAll(source), original);
  std::string patched = ReadAll(copy);
  std::string expected = Filler(20000, 'p') + Marker() + Slot(":60528 /L /r") + Filler(40000, 'k');
  EXPECT_EQ(patched.size(), expected.size());
  EXPECT_TRUE(patched == expected);
  char text[600];
  ASSERT_TRUE(ReadEmbeddedSlot(copy.c_str(), text, sizeof text));
  EXPECT_STREQ(text, ":60528 /L /r");

  // A copy of the copy replaces the text as a whole; 511 characters is the most.
  std::string again = (dir_ / "again").string();
  std::string longest(511, 'o');
  ASSERT_TRUE(PatchEmbeddedSlotCopy(copy.c_str(), again.c_str(), longest));
  ASSERT_TRUE(ReadEmbeddedSlot(again.c_str(), text, sizeof text));
  EXPECT_EQ(std::string(text), longest);
  // The destination already exists here and is replaced. Since the original slot was all '~',
  // equality with it proves that the empty text overwrote all 511 'o' characters with padding and
  // touched nothing else.
  ASSERT_TRUE(PatchEmbeddedSlotCopy(again.c_str(), copy.c_str(), ""));
  EXPECT_TRUE(ReadAll(copy) == original);
}

TEST_F(PlayerEmbeddedSlot, RefusesUnusableTextsAndTheOriginalAsDestination) {
  std::string original = Filler(100, 'p') + Marker() + Slot("keep");
  std::string source = Write("player", original);
  std::string copy = (dir_ / "packed").string();
  struct Case {
    std::string text;
    const char* error;
  };
  // The zero-byte text is built with an explicit length, because a string made from the bare
  // literal would stop at the zero and hold just "a".
  const Case cases[] = {
      {std::string(512, 'o'), "The option text is longer than 511 characters."},
      {"a~b", "The option text may not hold a '~' or a zero byte."},
      {std::string("a\0b", 3), "The option text may not hold a '~' or a zero byte."},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(PatchEmbeddedSlotCopy(source.c_str(), copy.c_str(), c.text));
    EXPECT_STREQ(GetLastErrorText(), c.error);
    // The text is checked before the destination is created, so a refusal leaves no file behind.
    EXPECT_FALSE(fs::exists(copy));
  }
  EXPECT_FALSE(PatchEmbeddedSlotCopy(source.c_str(), source.c_str(), "x"));
  EXPECT_STREQ(GetLastErrorText(), "The copy would replace the original file.");
  // Another spelling of the same path: comparing the two strings would not notice that the copy
  // lands on its own source.
  std::string sameFile = (dir_ / "." / "player").string();
  EXPECT_FALSE(PatchEmbeddedSlotCopy(source.c_str(), sameFile.c_str(), "x"));
  EXPECT_EQ(ReadAll(source), original);
  EXPECT_FALSE(PatchEmbeddedSlotCopy(source.c_str(), (dir_ / "no" / "such" / "dir").string().c_str(), "x"));
  EXPECT_STREQ(GetLastErrorText(), "Error creating file.");
}

// The running program's own slot: 511 '~' as stored (string resource 1 of the player's
// resource script on Windows, the marked slot elsewhere), so the option text is empty.
TEST_F(PlayerEmbeddedSlot, OwnSlotIsEmptyPadding) {
  char text[600];
  EXPECT_EQ(platform::ReadEmbeddedOptionText(text, sizeof text), 511u);
  EXPECT_EQ(std::string(text), std::string(511, '~'));
  // The count returned is what fitted, 7 characters plus the terminator in 8 bytes, not the stored
  // length of 511.
  EXPECT_EQ(platform::ReadEmbeddedOptionText(text, 8), 7u);
  EXPECT_STREQ(text, "~~~~~~~");
}

#ifndef _WIN32
// The marker stands once in the executable, so the packaging step finds the slot; a patched
// copy then reads its new text from its own memory when it runs.
TEST_F(PlayerEmbeddedSlot, PatchedCopyOfThisProgramReadsItsNewText) {
  char self[4096];
  ASSERT_TRUE(platform::ExecutablePath(self, sizeof self));
  std::uint64_t offset = 0;
  ASSERT_TRUE(FindEmbeddedSlot(self, offset)) << GetLastErrorText();
  char text[600];
  ASSERT_TRUE(ReadEmbeddedSlot(self, text, sizeof text));
  EXPECT_STREQ(text, "");

  std::string copy = (dir_ / "patched_tests").string();
  ASSERT_TRUE(PatchEmbeddedSlotCopy(self, copy.c_str(), ":4242 /L3 \"a b\""));
  // The shell strips the single quotes, so the double quotes inside the option text reach the
  // variable intact. The copy is run directly and must therefore be executable; exit status 0
  // means that the probe, the one test the filter selects, did not fail.
  std::string command = "ZARN_EXPECT_EMBEDDED=':4242 /L3 \"a b\"' '" + copy +
                        "' --gtest_filter=PlayerEmbeddedProbe.* > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
}
#endif

// Run by the test above in the patched copy; does nothing in a normal run.
TEST(PlayerEmbeddedProbe, OwnTextMatchesTheEnvironment) {
  const char* expected = std::getenv("ZARN_EXPECT_EMBEDDED");
  if (expected == nullptr) GTEST_SKIP() << "only run inside a patched copy";
  char text[600];
  platform::ReadEmbeddedOptionText(text, sizeof text);
  std::string stored = text;
  // This read returns the padding too, unlike ReadEmbeddedSlot, so the text is cut at the first
  // '~' before comparing.
  EXPECT_EQ(stored.substr(0, stored.find('~')), expected);
}

}  // namespace
}  // namespace zarn::player
