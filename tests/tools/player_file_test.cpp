// The executable readers of zrn pack, info and options in process: the slot and the attached
// movie they find, the slot text they write in each system's units, and a table of damaged
// executables, each refused with its text whatever its fields say.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/executable_writer.h"
#include "tests/support/movie_writer.h"
#include "tools/packing/player_file.h"

namespace zarn::tools {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Runs the executable reader and the slot writer on small made-up players. Bytes built in memory
// go through one temporary file per test, which Read rewrites on each call and TearDown deletes.
// The round trip reads a player first, because EncodeSlot takes its unit size from the PlayerFile,
// then puts the encoded slot back into the bytes and reads them again. Offset parsing and slot
// limits need no file, so they are tested without the fixture.
class PlayerFileTest : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove(path_); }
  // A failed write is reported with EXPECT, since ASSERT cannot be used in a function that returns
  // a value; the read is then still tried.
  PlayerRead Read(const Bytes& bytes, PlayerFile* player, std::string* error) {
    EXPECT_TRUE(test::WriteBytesFile(path_, bytes));
    return ReadPlayerFile(path_, player, error);
  }

 private:
  // Named after the running test, so tests of this fixture running at the same time do not
  // overwrite each other's file.
  std::string path_ = (fs::path(::testing::TempDir()) /
                       ("zarn_player_file_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                          .string();
};

TEST_F(PlayerFileTest, FindsTheSlotTextAndTheAttachedMovie) {
  for (const bool windows : {true, false}) {
    SCOPED_TRACE(windows ? "Windows" : "Linux");
    test::FakeExecutable exe = windows ? test::BuildFakeWindowsPlayer() : test::BuildFakeLinuxPlayer();
    // Taken before the file grows: the image still ends here once data follows it, so this is also
    // the attached movie's offset.
    const std::uint64_t end = exe.bytes.size();
    // ":END /L" in the slot, with a non-ASCII name after it, and data past the image.
    const std::string text = ":" + std::to_string(end) + " /L \"caf\xC3\xA9\"";
    PlayerFile player;
    std::string error;
    ASSERT_EQ(Read(exe.bytes, &player, &error), PlayerRead::Player) << error;
    EXPECT_EQ(player.system, windows ? PlayerSystem::Windows : PlayerSystem::Linux);
    EXPECT_EQ(player.slotOffset, exe.slot);
    EXPECT_EQ(player.imageEnd, end);
    EXPECT_EQ(player.optionText, "");
    EXPECT_FALSE(player.attached);
    Bytes slot;
    ASSERT_TRUE(EncodeSlot(player, text, &slot, &error)) << error;
    // Both are 512 units: two bytes each on Windows, one on Linux.
    EXPECT_EQ(slot.size(), windows ? 1024u : 512u);
    if (windows) {
      // Only ASCII precedes the accented letter, so its byte index in the UTF-8 text equals its
      // unit index, and doubling gives the byte offset. With a four-digit end, index 13 becomes
      // byte 26. Its two UTF-8 bytes shrink to one unit, which puts the closing quote just two
      // bytes on.
      const std::size_t at = 2 * text.find('\xC3');  // U+00E9 as one UTF-16 unit
      EXPECT_EQ(slot[at], 0xE9);
      EXPECT_EQ(slot[at + 2], '"');
    }
    std::copy(slot.begin(), slot.end(), exe.bytes.begin() + exe.slot);
    exe.bytes.resize(end + 10, 0x77);
    ASSERT_EQ(Read(exe.bytes, &player, &error), PlayerRead::Player) << error;
    EXPECT_EQ(player.optionText, text);
    EXPECT_TRUE(player.attached);
    EXPECT_EQ(player.attachedOffset, end);
    // An offset inside the image or past the file names no attachment.
    for (const std::uint64_t offset : {end - 1, end + 10}) {
      ASSERT_TRUE(EncodeSlot(player, ":" + std::to_string(offset), &slot, &error));
      std::copy(slot.begin(), slot.end(), exe.bytes.begin() + exe.slot);
      ASSERT_EQ(Read(exe.bytes, &player, &error), PlayerRead::Player) << error;
      EXPECT_FALSE(player.attached) << offset;
    }
  }
}

TEST(PlayerFile, OwnOffsetAndSlotText) {
  struct Offset {
    const char* text;
    bool found;
    std::uint64_t offset;
  };
  // A quoted offset is passed over, and a malformed word such as :12x does not stop the search.
  // The largest 64-bit number is accepted, while one more is refused rather than wrapped to 0.
  const Offset offsets[] = {
      {":123 /L", true, 123},          {"/L  :45", true, 45},
      {"\":9\" :7", true, 7},           {"a.zrn, :8", true, 8},
      {":12x :3", true, 3},            {":", false, 0},
      {"/L3 a.zrn", false, 0},          {":18446744073709551615", true, ~std::uint64_t{0}},
      {":18446744073709551616", false, 0},
  };
  for (const Offset& c : offsets) {
    std::uint64_t offset = 0;
    EXPECT_EQ(FindOwnOffset(c.text, &offset), c.found) << c.text;
    if (c.found) {
      EXPECT_EQ(offset, c.offset) << c.text;
    }
  }
  PlayerFile bytes, windows;
  // Two-byte units select UTF-16; the other player keeps its default and takes bytes.
  windows.unitBytes = 2;
  Bytes slot;
  std::string error;
  for (const char* bad : {"/L\t", "a~b", "x\n"}) {
    EXPECT_FALSE(EncodeSlot(bytes, bad, &slot, &error)) << bad;
    EXPECT_FALSE(EncodeSlot(windows, bad, &slot, &error)) << bad;
  }
  EXPECT_TRUE(EncodeSlot(bytes, "\xFF", &slot, &error));  // bytes as they are
  EXPECT_FALSE(EncodeSlot(windows, "\xFF", &slot, &error));
  EXPECT_EQ(error, "The option text is not UTF-8.");
  // 511 characters fit: in bytes on Linux, in UTF-16 units on Windows.
  EXPECT_TRUE(EncodeSlot(bytes, std::string(511, 'x'), &slot, &error));
  EXPECT_FALSE(EncodeSlot(bytes, std::string(512, 'x'), &slot, &error));
  EXPECT_EQ(error, "The option text is 512 characters long; the slot holds at most 511.");
  std::string wide;
  // 255 pairs make 510 units, so one x reaches the limit of 511 and a second exceeds it. The
  // accepted text is 1021 bytes of UTF-8, which shows that units are counted.
  for (int i = 0; i < 255; ++i) wide += "\xF0\x9F\x8E\xAC";  // two units each
  EXPECT_TRUE(EncodeSlot(windows, wide + "x", &slot, &error));
  EXPECT_FALSE(EncodeSlot(windows, wide + "xy", &slot, &error));
}

TEST_F(PlayerFileTest, DamagedExecutablesAreRefusedWithATextOfTheirOwn) {
  const test::FakeExecutable pe = test::BuildFakeWindowsPlayer();
  const test::FakeExecutable elf = test::BuildFakeLinuxPlayer();
  struct Case {
    const char* what;
    bool windows;
    std::size_t at;       // where the field stands
    std::uint32_t value;  // what it becomes (a 32-bit field)
    std::size_t cut;      // or, when nonzero, the file is cut to this size
    const char* says;
  };
  const std::uint32_t r = pe.resources;
  // Each value replaces four little-endian bytes, so it may span two 16-bit fields: 0xFFFF014C
  // keeps the machine type 0x014C and sets the section count to 65535.
  const Case cases[] = {
      {"the PE header past the end", true, 0x3C, 0xFFFFFF00u, 0, "not a Windows executable"},
      {"no optional header", true, pe.header + 20, 0x01020000u, 0, "headers are damaged"},
      {"65535 sections", true, pe.header + 4, 0xFFFF014Cu, 0, "headers are damaged"},
      {"section data past the end", true, pe.sections + 16, 0x7FFFFFF0u, 0, "runs past the end"},
      {"resources outside the sections", true, pe.optional + 96 + 16, 0x9000, 0, "lies outside its sections"},
      {"a root with 65535 entries", true, r + 12, 0xFFFFFFFFu, 0, "resource directory is damaged"},
      {"a type entry pointing outside", true, r + 20, 0xFFFFFFF0u, 0, "resource directory is damaged"},
      {"a language that is a directory", true, r + 48 + 16 + 4, 0x80000000u | 24, 0, "resource directory is damaged"},
      {"a block past the section", true, r + 64 + 8 + 4, 0x7FFFFFFFu, 0, "string table is damaged"},
      {"string 0 longer than its block", true, r + 64 + 24, 0xFFFFu, 0, "string table is damaged"},
      {"headers larger than the file", true, pe.optional + 60, 0x7FFFFFFFu, 0, "headers are damaged"},
      {"cut inside the headers", true, 0, 0, 0x100, "headers are damaged"},
      {"program headers past the end", false, 32, 0x00FFFFFFu, 0, "point past the end"},
      {"65535 program headers", false, 56, 0xFFFFu, 0, "point past the end"},
      {"a segment past the end", false, 64 + 32, 0x7FFFFFFFu, 0, "point past the end"},
      {"section headers past the end", false, 40, 0x7FFFFFF0u, 0, "point past the end"},
      {"a section past the end", false, elf.sections + 64 + 32, 0x7FFFFFFFu, 0, "point past the end"},
      {"extended section count, huge", false, 60, 0, 0, "point past the end"},
      {"no class", false, 4, 0x00010109u, 0, "headers are damaged"},
      {"cut inside the header", false, 0, 0, 30, "headers are damaged"},
  };
  for (const Case& c : cases) {
    // A fresh copy per case, so each file carries only its own damage.
    Bytes bytes = c.windows ? pe.bytes : elf.bytes;
    if (c.cut != 0) {
      bytes.resize(c.cut);
    } else {
      test::Put32(bytes, c.at, c.value);
    }
    // In ELF a section count of zero means that the real count stands in section 0's size field,
    // so this case needs a second write. It is recognised by its offset, 60, which no other case
    // may share.
    if (!c.windows && c.at == 60) test::Put32(bytes, elf.sections + 32, 0xFFFFFFFFu);  // section 0's size: the count
    PlayerFile player;
    std::string error;
    EXPECT_EQ(Read(bytes, &player, &error), PlayerRead::Refused) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
}  // namespace zarn::tools
