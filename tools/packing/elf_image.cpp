#include "tools/packing/elf_image.h"

#include <algorithm>
#include <vector>

namespace zarn::tools {

namespace {

constexpr std::uint8_t kClass32 = 1, kClass64 = 2;
constexpr std::uint8_t kLittleEndian = 1, kBigEndian = 2;
constexpr std::uint32_t kNoBits = 8;  // SHT_NOBITS: a section that takes no room in the file

// Fields of either byte order.
struct Fields {
  bool big;
  std::uint64_t Get(const std::uint8_t* p, int bytes) const {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{p[big ? bytes - 1 - i : i]} << (8 * i);
    return value;
  }
};

bool Fail(std::string* error, const char* text) {
  *error = text;
  return false;
}

}  // namespace

bool LooksLikeElf(InputFile& file) {
  std::uint8_t ident[4];
  return file.ReadAt(0, ident, 4) && ident[0] == 0x7F && ident[1] == 'E' && ident[2] == 'L' && ident[3] == 'F';
}

bool ReadElfImageEnd(InputFile& file, std::uint64_t* imageEnd, std::string* error) {
  constexpr const char* kDamaged = "The executable's headers are damaged.";
  constexpr const char* kPastEnd = "The executable's headers point past the end of the file.";
  if (!LooksLikeElf(file)) return Fail(error, "The file is not a Linux executable.");
  std::uint8_t header[64];
  if (!file.ReadAt(0, header, 6) || (header[4] != kClass32 && header[4] != kClass64) ||
      (header[5] != kLittleEndian && header[5] != kBigEndian)) {
    return Fail(error, kDamaged);
  }
  const bool wide = header[4] == kClass64;
  const std::size_t headerSize = wide ? 64 : 52;
  if (!file.ReadAt(0, header, headerSize)) return Fail(error, kDamaged);
  const Fields f{header[5] == kBigEndian};
  const int word = wide ? 8 : 4;
  // e_phoff, e_shoff, then e_flags, e_ehsize, e_phentsize, e_phnum, e_shentsize, e_shnum.
  const std::size_t at = 24 + word;  // after e_ident, e_type, e_machine, e_version, e_entry
  const std::uint64_t programAt = f.Get(header + at, word);
  const std::uint64_t sectionAt = f.Get(header + at + word, word);
  const std::size_t small = at + 2 * word + 4;
  const std::uint64_t elfHeaderSize = f.Get(header + small, 2);
  const std::uint64_t programEntry = f.Get(header + small + 2, 2);
  std::uint64_t programCount = f.Get(header + small + 4, 2);
  const std::uint64_t sectionEntry = f.Get(header + small + 6, 2);
  std::uint64_t sectionCount = f.Get(header + small + 8, 2);
  const std::size_t programNeeds = wide ? 56 : 32;
  const std::size_t sectionNeeds = wide ? 64 : 40;
  if (elfHeaderSize < headerSize || !file.Holds(0, elfHeaderSize)) return Fail(error, kDamaged);

  std::uint64_t end = elfHeaderSize;
  std::vector<std::uint8_t> entry(sectionNeeds);
  // Extended numbering: with no count in the header, section 0 holds the counts.
  if (sectionAt != 0 && sectionEntry >= sectionNeeds && (sectionCount == 0 || programCount == 0xFFFF)) {
    if (!file.ReadAt(sectionAt, entry.data(), sectionNeeds)) return Fail(error, kPastEnd);
    if (sectionCount == 0) sectionCount = f.Get(entry.data() + (wide ? 32 : 20), word);
    if (programCount == 0xFFFF) programCount = f.Get(entry.data() + (wide ? 44 : 28), 4);
  }
  // Each table is read whole; a table larger than this is no player's.
  constexpr std::uint64_t kMostTableBytes = 16u << 20;
  std::vector<std::uint8_t> table;
  auto readTable = [&](std::uint64_t offset, std::uint64_t count, std::uint64_t size, std::size_t needs) {
    if (size < needs || count > kMostTableBytes / size || !file.Holds(offset, count * size)) return false;
    table.resize(static_cast<std::size_t>(count * size));
    if (!file.ReadAt(offset, table.data(), table.size())) return false;
    end = std::max(end, offset + count * size);
    return true;
  };
  auto takeData = [&](std::uint64_t offset, std::uint64_t size) {
    if (size == 0) return true;
    if (!file.Holds(offset, size)) return false;
    end = std::max(end, offset + size);
    return true;
  };
  if (programCount != 0) {
    if (!readTable(programAt, programCount, programEntry, programNeeds)) return Fail(error, kPastEnd);
    for (std::uint64_t i = 0; i < programCount; ++i) {
      const std::uint8_t* p = &table[static_cast<std::size_t>(i * programEntry)];
      if (!takeData(f.Get(p + (wide ? 8 : 4), word), f.Get(p + (wide ? 32 : 16), word))) return Fail(error, kPastEnd);
    }
  }
  if (sectionCount != 0) {
    if (!readTable(sectionAt, sectionCount, sectionEntry, sectionNeeds)) return Fail(error, kPastEnd);
    for (std::uint64_t i = 0; i < sectionCount; ++i) {
      const std::uint8_t* p = &table[static_cast<std::size_t>(i * sectionEntry)];
      if (f.Get(p + 4, 4) == kNoBits) continue;
      if (!takeData(f.Get(p + (wide ? 24 : 16), word), f.Get(p + (wide ? 32 : 20), word))) return Fail(error, kPastEnd);
    }
  }
  *imageEnd = end;
  return true;
}

}  // namespace zarn::tools
