#include "player/frame_trace.h"

#include <array>

namespace zarn::player {

namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc) {
  std::uint32_t c = ~crc;
  for (std::size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

std::uint32_t LumaCrc(const Movie& movie) {
  const LumaView view = NewestLuma(&movie);
  if (view.luma == nullptr) return 0;
  std::uint32_t crc = 0;
  for (std::uint32_t row = 0; row < view.height; ++row) {
    crc = Crc32(view.luma + std::size_t{row} * view.pitch, view.width, crc);
  }
  return crc;
}

FrameTrace::~FrameTrace() {
  if (file_ != nullptr) std::fclose(file_);
}

bool FrameTrace::Open(const char* fileName) {
  if (fileName == nullptr || fileName[0] == 0) return true;
  file_ = std::fopen(fileName, "ab");
  return file_ != nullptr;
}

void FrameTrace::MovieOpened(const char* name) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "movie %s\n", name);
  std::fflush(file_);
}

void FrameTrace::FramePresented(const Movie& movie) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "frame %u %08x\n", PositionOf(&movie).shownFrame, LumaCrc(movie));
  std::fflush(file_);
}

void FrameTrace::Exit(int code) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "exit %d\n", code);
  std::fflush(file_);
}

}  // namespace zarn::player
