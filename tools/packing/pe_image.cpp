#include "tools/packing/pe_image.h"

#include <algorithm>

namespace zarn::tools {

namespace {

// Field positions of the layout.
constexpr std::uint32_t kDosHeaderSize = 64;
constexpr std::uint32_t kNewHeaderField = 0x3C;     // e_lfanew: where "PE\0\0" stands
constexpr std::uint32_t kFileHeaderSize = 20;       // after the 4-byte signature
constexpr std::uint32_t kSectionEntrySize = 40;
constexpr std::uint32_t kSymbolSize = 18;
constexpr std::uint16_t kMagic32 = 0x10B;
constexpr std::uint16_t kMagic64 = 0x20B;
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kCertificateDirectory = 4;
constexpr std::uint32_t kStringType = 6;            // RT_STRING
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;
constexpr std::uint32_t kNamedEntryBit = 0x80000000u;
// String n lives in block n / 16 + 1 at place n % 16: string 1 is the second of block 1.
constexpr std::uint32_t kStringBlock = 1;
constexpr std::uint32_t kStringPlace = 1;
// A resource section larger than this is not a player's.
constexpr std::uint64_t kMostResourceBytes = 64u << 20;
// A string block holds 16 strings of at most 65535 units.
constexpr std::uint64_t kMostBlockBytes = 16 * (2 + 2 * 65535ull);

struct Section {
  std::uint32_t virtualAddress;
  std::uint32_t virtualSize;
  std::uint32_t rawSize;
  std::uint32_t rawOffset;
};

// The file offset of [rva, rva + size) when a section's data holds all of it.
bool MapRva(const std::vector<Section>& sections, std::uint32_t rva, std::uint64_t size, std::uint64_t* offset) {
  for (const Section& s : sections) {
    if (rva < s.virtualAddress) continue;
    const std::uint64_t into = rva - s.virtualAddress;
    if (into >= s.rawSize || size > s.rawSize - into) continue;
    *offset = s.rawOffset + into;
    return true;
  }
  return false;
}

struct DirectoryEntry {
  std::uint32_t id;
  std::uint32_t target;  // an offset into the resource data
  bool subdirectory;
};

// The entries with numeric ids of the directory at `at` in the resource data.
bool ReadDirectory(const std::vector<std::uint8_t>& data, std::uint32_t at, std::vector<DirectoryEntry>* entries) {
  entries->clear();
  if (at > data.size() || data.size() - at < 16) return false;
  const std::size_t count = std::size_t{Le16(&data[at + 12])} + Le16(&data[at + 14]);
  if (count > (data.size() - at - 16) / 8) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = &data[at + 16 + 8 * i];
    const std::uint32_t name = Le32(entry);
    const std::uint32_t target = Le32(entry + 4);
    if (name & kNamedEntryBit) continue;
    entries->push_back({name, target & ~kSubdirectoryBit, (target & kSubdirectoryBit) != 0});
  }
  return true;
}

// The place of string kStringPlace in a string block of `size` bytes at `offset`.
bool FindStringInBlock(InputFile& file, std::uint64_t offset, std::uint64_t size, PeString* string) {
  std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min(size, kMostBlockBytes)));
  if (!file.ReadAt(offset, block.data(), block.size())) return false;
  std::size_t at = 0;
  for (std::uint32_t place = 0;; ++place) {
    if (block.size() - at < 2) return false;
    const std::uint32_t units = Le16(&block[at]);
    if (2 * std::size_t{units} > block.size() - at - 2) return false;
    if (place == kStringPlace) {
      string->offset = offset + at + 2;
      string->units = units;
      return true;
    }
    at += 2 + 2 * std::size_t{units};
  }
}

bool Fail(std::string* error, const char* text) {
  *error = text;
  return false;
}

// Every language's string resource 1.
bool ReadStringOne(InputFile& file, const std::vector<Section>& sections, std::uint32_t directoryRva,
                   PeImage* image, std::string* error) {
  // The resource data from the directory's start to the end of its section's data.
  std::uint64_t start = 0, length = 0;
  for (const Section& s : sections) {
    if (directoryRva >= s.virtualAddress && directoryRva - s.virtualAddress < s.rawSize) {
      start = s.rawOffset + (directoryRva - s.virtualAddress);
      length = s.rawSize - (directoryRva - s.virtualAddress);
      break;
    }
  }
  if (length == 0) return Fail(error, "The executable's resource directory lies outside its sections.");
  if (length > kMostResourceBytes) return Fail(error, "The executable's resource section is too large for a player.");
  std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
  if (!file.ReadAt(start, data.data(), data.size())) return Fail(error, "Error reading file.");

  constexpr const char* kDamaged = "The executable's resource directory is damaged.";
  std::vector<DirectoryEntry> types, blocks, languages;
  if (!ReadDirectory(data, 0, &types)) return Fail(error, kDamaged);
  for (const DirectoryEntry& type : types) {
    if (type.id != kStringType) continue;
    if (!type.subdirectory || !ReadDirectory(data, type.target, &blocks)) return Fail(error, kDamaged);
    for (const DirectoryEntry& block : blocks) {
      if (block.id != kStringBlock) continue;
      if (!block.subdirectory || !ReadDirectory(data, block.target, &languages)) return Fail(error, kDamaged);
      for (const DirectoryEntry& language : languages) {
        if (language.subdirectory || language.target > data.size() || data.size() - language.target < 16) {
          return Fail(error, kDamaged);
        }
        const std::uint32_t rva = Le32(&data[language.target]);
        const std::uint32_t size = Le32(&data[language.target + 4]);
        std::uint64_t offset = 0;
        PeString string;
        if (!MapRva(sections, rva, size, &offset) || !FindStringInBlock(file, offset, size, &string)) {
          return Fail(error, "The executable's string table is damaged.");
        }
        string.language = language.id;
        if (string.units != 0) image->stringOne.push_back(string);
      }
    }
  }
  return true;
}

}  // namespace

bool LooksLikePe(InputFile& file) {
  std::uint8_t magic[2];
  return file.ReadAt(0, magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

bool ReadPeImage(InputFile& file, PeImage* image, std::string* error) {
  *image = PeImage{};
  constexpr const char* kNotPe = "The file is not a Windows executable.";
  constexpr const char* kDamagedHeaders = "The executable's headers are damaged.";
  std::uint8_t dos[kDosHeaderSize];
  if (!file.ReadAt(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return Fail(error, kNotPe);
  const std::uint64_t pe = Le32(dos + kNewHeaderField);
  std::uint8_t head[4 + kFileHeaderSize];
  if (!file.ReadAt(pe, head, sizeof head) || head[0] != 'P' || head[1] != 'E' || head[2] != 0 || head[3] != 0) {
    return Fail(error, kNotPe);
  }
  const std::uint8_t* coff = head + 4;
  const std::uint32_t sectionCount = Le16(coff + 2);
  const std::uint32_t symbolTable = Le32(coff + 8);
  const std::uint32_t symbolCount = Le32(coff + 12);
  const std::uint32_t optionalSize = Le16(coff + 16);

  const std::uint64_t optionalAt = pe + sizeof head;
  std::vector<std::uint8_t> optional(optionalSize);
  if (optionalSize < 2 || !file.ReadAt(optionalAt, optional.data(), optional.size())) {
    return Fail(error, kDamagedHeaders);
  }
  const std::uint16_t magic = Le16(optional.data());
  if (magic != kMagic32 && magic != kMagic64) return Fail(error, kDamagedHeaders);
  const std::uint32_t directoryCountAt = magic == kMagic32 ? 92 : 108;
  if (optionalSize < directoryCountAt + 4) return Fail(error, kDamagedHeaders);
  const std::uint32_t headersSize = Le32(&optional[60]);
  image->checksumOffset = optionalAt + 64;
  image->checksum = Le32(&optional[64]);
  const std::uint64_t directories = std::min<std::uint64_t>(Le32(&optional[directoryCountAt]),
                                                            (optionalSize - directoryCountAt - 4) / 8);
  auto directory = [&](std::uint32_t index, std::uint32_t* address, std::uint32_t* size) {
    if (index >= directories) return false;
    const std::uint32_t at = directoryCountAt + 4 + 8 * index;
    *address = Le32(&optional[at]);
    *size = Le32(&optional[at + 4]);
    return true;
  };

  const std::uint64_t sectionsAt = optionalAt + optionalSize;
  std::vector<std::uint8_t> table(std::size_t{sectionCount} * kSectionEntrySize);
  if (!file.ReadAt(sectionsAt, table.data(), table.size())) return Fail(error, kDamagedHeaders);
  if (headersSize > file.size()) return Fail(error, kDamagedHeaders);
  image->imageEnd = std::max<std::uint64_t>(headersSize, sectionsAt + table.size());
  std::vector<Section> sections;
  for (std::uint32_t i = 0; i < sectionCount; ++i) {
    const std::uint8_t* entry = &table[std::size_t{i} * kSectionEntrySize];
    const Section s{Le32(entry + 12), Le32(entry + 8), Le32(entry + 16), Le32(entry + 20)};
    if (s.rawSize == 0) continue;
    if (!file.Holds(s.rawOffset, s.rawSize)) {
      return Fail(error, "A section of the executable runs past the end of the file.");
    }
    image->imageEnd = std::max<std::uint64_t>(image->imageEnd, std::uint64_t{s.rawOffset} + s.rawSize);
    sections.push_back(s);
  }
  // The symbol table and its string table, when a linker left them after the sections.
  const std::uint64_t symbolsEnd = symbolTable + std::uint64_t{symbolCount} * kSymbolSize;
  std::uint8_t stringsSize[4];
  if (symbolTable != 0 && file.Holds(symbolTable, symbolsEnd - symbolTable)) {
    image->imageEnd = std::max(image->imageEnd, symbolsEnd);
    if (file.ReadAt(symbolsEnd, stringsSize, 4) && Le32(stringsSize) >= 4 &&
        file.Holds(symbolsEnd, Le32(stringsSize))) {
      image->imageEnd = std::max(image->imageEnd, symbolsEnd + Le32(stringsSize));
    }
  }

  std::uint32_t address = 0, size = 0;
  if (directory(kCertificateDirectory, &address, &size)) {
    image->certificateEntry = optionalAt + directoryCountAt + 4 + 8 * kCertificateDirectory;
    // A table that is not inside the file is no signature; the entry is cleared anyway.
    if (size != 0 && address != 0 && file.Holds(address, size)) {
      image->certificateOffset = address;
      image->certificateSize = size;
    }
  }
  if (directory(kResourceDirectory, &address, &size) && address != 0 && size != 0) {
    return ReadStringOne(file, sections, address, image, error);
  }
  return true;
}

void PeChecksum::Add(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, ++length_) {
    // A byte at an even position is a word's low half.
    sum_ += (length_ & 1) ? std::uint64_t{bytes[i]} << 8 : bytes[i];
  }
}

std::uint32_t PeChecksum::Finish() const {
  std::uint64_t sum = sum_;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + length_);
}

}  // namespace zarn::tools
