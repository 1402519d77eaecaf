// Small executables in both systems' layouts, for the tests of the tools that read and
// patch players: a Windows one whose resource section holds string resource 1 in the
// languages asked for, and a Linux one holding the embedded option slot's marker as many
// times as asked. They are laid out as loaders expect but do not run.
#pragma once
#include <cstdint>
#include <vector>

namespace zarn::test {

struct FakeWindowsPlayerParams {
  std::vector<std::uint32_t> languages = {0x409};  // string resource 1 in each of these
  std::uint32_t stringOneUnits = 512;              // its length, in '~' characters
  bool checksum = true;                            // the header carries the file's checksum, else 0
  std::vector<std::uint8_t> certificate;           // a certificate table at the end (none when empty)
};

struct FakeExecutable {
  std::vector<std::uint8_t> bytes;
  // Where the parts stand, for tests that damage them.
  std::uint32_t header = 0;       // Windows: "PE\0\0"; Linux: the ELF header (0)
  std::uint32_t optional = 0;     // Windows: the optional header
  std::uint32_t sections = 0;     // Windows: the section table; Linux: the section header table
  std::uint32_t resources = 0;    // Windows: the resource directory
  std::uint32_t slot = 0;         // the first slot's first character (0 when there is none)
};

FakeExecutable BuildFakeWindowsPlayer(const FakeWindowsPlayerParams& params = {});

struct FakeLinuxPlayerParams {
  std::uint32_t slots = 1;     // marker and 512 '~' this many times
  bool sectionTable = true;    // a section header table at the end, as linkers write it
};

FakeExecutable BuildFakeLinuxPlayer(const FakeLinuxPlayerParams& params = {});

// The optional header's checksum of a Windows executable, from the format's definition:
// the file's 16-bit little-endian words (the checksum field as zero, an odd last byte
// padded) summed with end-around carry, folded to 16 bits, plus the file's length.
std::uint32_t WindowsFileChecksum(const std::vector<std::uint8_t>& bytes, std::uint32_t checksumField);

// Little-endian fields, for building and damaging.
void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);
std::uint32_t Get32(const std::vector<std::uint8_t>& bytes, std::size_t at);

}  // namespace zarn::test
