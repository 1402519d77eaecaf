#include "player/frame_trace.h"

#include <array>

#include "platform/file.h"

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
  const std::uint8_t* luma = movie.planeSets[movie.currentPlaneSet & 1];
  if (luma == nullptr) return 0;
  std::uint32_t crc = 0;
  for (std::uint32_t row = 0; row < movie.frameHeight && row < movie.lumaRows; ++row) {
    const std::uint32_t width = movie.frameWidth < movie.lumaPitch ? movie.frameWidth : movie.lumaPitch;
    crc = Crc32(luma + std::size_t{row} * movie.lumaPitch, width, crc);
  }
  return crc;
}

FrameTrace::~FrameTrace() {
  if (file_ != nullptr) std::fclose(file_);
}

bool FrameTrace::Open(const char* fileName) {
  if (fileName == nullptr || fileName[0] == 0) return true;
  file_ = platform::OpenStdioFile(fileName, "ab");
  return file_ != nullptr;
}

void FrameTrace::MovieOpened(const char* name) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "movie %s\n", name);
  std::fflush(file_);
}

void FrameTrace::FramePresented(const Movie& movie) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "frame %u %08x\n", movie.shownFrame, LumaCrc(movie));
  std::fflush(file_);
}

void FrameTrace::FocusChanged(bool gained) {
  if (file_ == nullptr) return;
  std::fputs(gained ? "focus back\n" : "focus lost\n", file_);
  std::fflush(file_);
}

void FrameTrace::Exit(int code) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "exit %d\n", code);
  std::fflush(file_);
}

}  // namespace zarn::player
