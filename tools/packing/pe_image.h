// What zrn reads of a Windows executable (the PE layout): where the loader's image ends,
// each copy of string resource 1 (the player's embedded option slot), the checksum field
// and the certificate table. Every count and offset is checked against the file before
// it is used, so a damaged or hostile file gives an error text and nothing else.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/input_file.h"

namespace zarn::tools {

// One copy of a string resource: where its first UTF-16 unit lies and how many it has.
struct PeString {
  std::uint64_t offset = 0;
  std::uint32_t units = 0;
  std::uint32_t language = 0;
};

struct PeImage {
  std::uint64_t imageEnd = 0;           // end of the headers, the sections' data and the symbols
  std::uint64_t checksumOffset = 0;     // the optional header's CheckSum field (4 bytes)
  std::uint32_t checksum = 0;
  std::uint64_t certificateEntry = 0;   // the certificate table's directory entry (8 bytes); 0: none
  std::uint32_t certificateOffset = 0;  // the certificate table, a file offset; 0 when unsigned
  std::uint32_t certificateSize = 0;
  std::vector<PeString> stringOne;      // string resource 1, once per language
};

// True when the file starts as a Windows executable does ("MZ").
bool LooksLikePe(InputFile& file);

// Reads the structure. False with *error (a sentence) when the file is not a Windows
// executable or its headers or resource directory are damaged.
bool ReadPeImage(InputFile& file, PeImage* image, std::string* error);

// The checksum of the optional header: the 16-bit little-endian words of the whole file
// (an odd last byte padded with zero) summed with end-around carry, plus the file's
// length; the field itself counts as zero. Fed the file's bytes in order, in pieces of
// any size.
class PeChecksum {
 public:
  void Add(const std::uint8_t* bytes, std::size_t count);
  std::uint32_t Finish() const;

 private:
  std::uint64_t sum_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace zarn::tools
