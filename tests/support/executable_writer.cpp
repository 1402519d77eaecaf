/*
 * Builds small Windows and Linux executables byte by byte in a vector, with the little-endian
 * accessors that tests share. Both builders start from zeroed headers, fill in fields by absolute
 * offset, append the payload and record in FakeExecutable where the parts landed. A field that is
 * not written stays zero. In the Windows builder the checksum comes last, since it covers the
 * finished bytes.
 */
#include "tests/support/executable_writer.h"

#include <cstddef>

#include "platform/options_source.h"

namespace zarn::test {

// Grows the vector with zeros when the field lies past its end, which lets StringResources write
// its tree without sizing it first. Only the low 16 bits of value are stored.
void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  if (bytes.size() < at + 2) bytes.resize(at + 2);
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  Put16(bytes, at, value & 0xFFFF);
  Put16(bytes, at + 2, value >> 16);
}

// Unlike the writers this does not grow or check: at + 4 must not pass the end. The top byte is
// widened to unsigned first, since 0x80 or more shifted by 24 would reach the sign bit of int.
std::uint32_t Get32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

namespace {

void Put64(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value) {
  Put32(bytes, at, static_cast<std::uint32_t>(value));
  Put32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

std::size_t Align(std::size_t value, std::size_t to) { return (value + to - 1) / to * to; }

// Windows layout: the DOS header, "PE\0\0" at 0x40, the file header, a 32-bit optional
// header with 16 data directories, one section (.rsrc) whose data starts at 0x200.
constexpr std::uint32_t kPeAt = 0x40;
// The signature takes 4 bytes and the file header 20, which gives 88. The section table then
// starts at 312 and its one 40-byte entry ends at 352, inside the 0x200 bytes kept for headers.
constexpr std::uint32_t kOptionalAt = kPeAt + 24;
constexpr std::uint32_t kOptionalSize = 224;
constexpr std::uint32_t kSectionsAt = kOptionalAt + kOptionalSize;
constexpr std::uint32_t kResourcesAt = 0x200;
constexpr std::uint32_t kResourceRva = 0x1000;

// The resource tree: type 6 (strings), block 1, one leaf a language; each leaf's block
// holds string 0 empty, string 1 of `units` '~', strings 2 to 15 empty.
std::vector<std::uint8_t> StringResources(const std::vector<std::uint32_t>& languages, std::uint32_t units) {
  std::vector<std::uint8_t> r;
  // A directory is 16 bytes with its count of numbered entries in the last two, so writing the
  // count also creates the zeroed rest.
  auto directory = [&](std::size_t at, std::uint32_t entries) { Put16(r, at + 14, entries); };
  const std::uint32_t n = static_cast<std::uint32_t>(languages.size());
  directory(0, 1);
  Put32(r, 16, 6);
  Put32(r, 20, 0x80000000u | 24);
  directory(24, 1);
  Put32(r, 40, 1);
  Put32(r, 44, 0x80000000u | 48);
  directory(48, n);
  // With one language the leaf is at 72 and its block at 88; each further language moves the first
  // block by 24. BuildFakeWindowsPlayer repeats this sum for slot, so the two must change
  // together.
  const std::size_t leaves = 64 + 8 * std::size_t{n};
  std::size_t block = leaves + 16 * std::size_t{n};
  const std::size_t blockSize = 2 + 2 + 2 * std::size_t{units} + 14 * 2;
  for (std::uint32_t i = 0; i < n; ++i) {
    Put32(r, 64 + 8 * i, languages[i]);
    Put32(r, 64 + 8 * i + 4, static_cast<std::uint32_t>(leaves + 16 * i));
    Put32(r, leaves + 16 * i, static_cast<std::uint32_t>(kResourceRva + block));
    Put32(r, leaves + 16 * i + 4, static_cast<std::uint32_t>(blockSize));
    Put16(r, block, 0);
    Put16(r, block + 2, units);
    for (std::uint32_t u = 0; u < units; ++u) Put16(r, block + 4 + 2 * u, '~');
    for (std::size_t s = 0; s < 14; ++s) Put16(r, block + 4 + 2 * units + 2 * s, 0);
    // An odd number of units gives a size that is not a multiple of 4: a block of 34 bytes takes
    // up 36.
    block = Align(block + blockSize, 4);
  }
  return r;
}

}  // namespace

FakeExecutable BuildFakeWindowsPlayer(const FakeWindowsPlayerParams& params) {
  FakeExecutable exe;
  std::vector<std::uint8_t>& b = exe.bytes;
  b.assign(kResourcesAt, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, kPeAt);
  b[kPeAt] = 'P';
  b[kPeAt + 1] = 'E';
  Put16(b, kPeAt + 4, 0x14C);        // i386
  Put16(b, kPeAt + 6, 1);            // one section
  Put16(b, kPeAt + 20, kOptionalSize);
  Put16(b, kPeAt + 22, 0x0102);      // executable, 32-bit
  Put16(b, kOptionalAt, 0x10B);      // PE32
  Put32(b, kOptionalAt + 28, 0x400000);
  Put32(b, kOptionalAt + 32, 0x1000);  // section alignment
  Put32(b, kOptionalAt + 36, 0x200);   // file alignment
  Put32(b, kOptionalAt + 60, kResourcesAt);  // size of the headers
  Put16(b, kOptionalAt + 68, 2);             // a GUI program
  Put32(b, kOptionalAt + 92, 16);            // data directories

  // Without languages: a root directory with no entries.
  std::vector<std::uint8_t> resources = params.languages.empty()
                                            ? std::vector<std::uint8_t>(16, 0)
                                            : StringResources(params.languages, params.stringOneUnits);
  const std::uint32_t rawSize = static_cast<std::uint32_t>(Align(resources.size(), 0x200));
  // By default 1144 bytes of resources take 1536 in the file and 0x1000 in memory, so the image
  // size is 0x2000.
  Put32(b, kOptionalAt + 56, static_cast<std::uint32_t>(kResourceRva + Align(rawSize, 0x1000)));  // image size
  Put32(b, kOptionalAt + 96 + 8 * 2, kResourceRva);
  Put32(b, kOptionalAt + 96 + 8 * 2 + 4, static_cast<std::uint32_t>(resources.size()));
  const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  for (int i = 0; i < 8; ++i) b[kSectionsAt + i] = static_cast<std::uint8_t>(name[i]);
  Put32(b, kSectionsAt + 8, static_cast<std::uint32_t>(resources.size()));
  Put32(b, kSectionsAt + 12, kResourceRva);
  Put32(b, kSectionsAt + 16, rawSize);
  Put32(b, kSectionsAt + 20, kResourcesAt);
  Put32(b, kSectionsAt + 36, 0x40000040u);  // initialised data, readable
  // Padding waits until here because the data directory and the section's virtual size record the
  // unpadded length.
  resources.resize(rawSize, 0);
  b.insert(b.end(), resources.begin(), resources.end());
  if (!params.certificate.empty()) {
    // Directory 4 holds a file offset, not a loaded address as directory 2 does, because
    // certificates are not mapped into memory.
    Put32(b, kOptionalAt + 96 + 8 * 4, static_cast<std::uint32_t>(b.size()));
    Put32(b, kOptionalAt + 96 + 8 * 4 + 4, static_cast<std::uint32_t>(params.certificate.size()));
    b.insert(b.end(), params.certificate.begin(), params.certificate.end());
  }
  if (params.checksum) Put32(b, kOptionalAt + 64, WindowsFileChecksum(b, kOptionalAt + 64));

  exe.header = kPeAt;
  exe.optional = kOptionalAt;
  exe.sections = kSectionsAt;
  exe.resources = kResourcesAt;
  // The last 4 skips the length words of strings 0 and 1, so with one language slot is 512 + 92 =
  // 604.
  if (!params.languages.empty()) exe.slot = kResourcesAt + 64 + 24 * static_cast<std::uint32_t>(params.languages.size()) + 4;
  return exe;
}

FakeExecutable BuildFakeLinuxPlayer(const FakeLinuxPlayerParams& params) {
  using platform::kEmbeddedMarkerSize;
  using platform::kEmbeddedSlotSize;
  FakeExecutable exe;
  std::vector<std::uint8_t>& b = exe.bytes;
  // The ELF header (64-bit, little-endian) and one loadable segment over the whole file.
  b.assign(64 + 56, 0);
  b[0] = 0x7F;
  b[1] = 'E';
  b[2] = 'L';
  b[3] = 'F';
  b[4] = 2;  // 64-bit
  b[5] = 1;  // little-endian
  b[6] = 1;
  Put16(b, 16, 2);     // an executable
  Put16(b, 18, 0x3E);  // x86-64
  Put32(b, 20, 1);
  Put64(b, 32, 64);    // program headers
  Put16(b, 52, 64);
  Put16(b, 54, 56);
  Put16(b, 56, 1);
  Put16(b, 58, 64);
  Put32(b, 64, 1);     // PT_LOAD
  Put32(b, 68, 5);
  char marker[kEmbeddedMarkerSize];
  platform::EmbeddedMarker(marker);
  const std::size_t data = b.size();
  for (std::uint32_t s = 0; s < params.slots; ++s) {
    // Only the first slot is recorded, at the '~' just past its marker.
    if (s == 0) exe.slot = static_cast<std::uint32_t>(b.size() + kEmbeddedMarkerSize);
    b.insert(b.end(), marker, marker + kEmbeddedMarkerSize);
    b.insert(b.end(), kEmbeddedSlotSize, '~');
    b.insert(b.end(), 40, 0);  // other data between slots
  }
  const std::size_t dataEnd = b.size();
  // The segment starts at file offset 0, so its size counts the headers too. A section table added
  // below stays outside it.
  Put64(b, 64 + 32, dataEnd);  // file size of the segment
  Put64(b, 64 + 40, dataEnd);
  if (params.sectionTable) {
    // A null section and one holding the data.
    b.resize(Align(b.size(), 8), 0);
    exe.sections = static_cast<std::uint32_t>(b.size());
    Put64(b, 40, exe.sections);
    Put16(b, 60, 2);
    b.resize(b.size() + 128, 0);
    const std::size_t section = exe.sections + 64;
    Put32(b, section + 4, 1);  // PROGBITS
    Put64(b, section + 24, data);
    Put64(b, section + 32, dataEnd - data);
  }
  return exe;
}

std::uint32_t WindowsFileChecksum(const std::vector<std::uint8_t>& bytes, std::uint32_t checksumField) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    std::uint32_t word = bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
    // Zeroing whole words fits the field only when checksumField is even, as kOptionalAt + 64 =
    // 152 is.
    if (i >= checksumField && i < checksumField + 4) word = 0;
    sum += word;
    // The carry returns at the bottom: 0xFFFF plus 2 is 0x10001, which becomes 2.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return sum + static_cast<std::uint32_t>(bytes.size());
}

}  // namespace zarn::test
