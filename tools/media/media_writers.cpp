/*
 * Two writers that stream raw media through an OutputFile, which is opened first and put in place
 * by Commit. The YUV4MPEG2 writer fixes its plane sizes when it is opened and then emits whole
 * frames, row by row. The WAV writer puts down a 44-byte header, appends samples while counting
 * their bytes, and goes back on commit to write the real sizes when the output allows it.
 */
#include "tools/media/media_writers.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace zarn::tools {

bool Y4mWriter::Open(const std::string& path, const std::vector<std::string>& inputs, const Y4mFormat& format,
                     std::string* error, const OutputOptions& options) {
  if (!out_.Open(path, inputs, error, options)) return false;
  width_ = format.width;
  height_ = format.height;
  chromaWidth_ = format.chromaWidth;
  chromaHeight_ = format.chromaHeight;
  // One row of mid-level chroma, written again for each chroma row of a plane that is passed as
  // null.
  neutral_.assign(chromaWidth_, 128);
  char header[128];
  std::snprintf(header, sizeof header, "YUV4MPEG2 W%" PRIu32 " H%" PRIu32 " F%" PRIu32 ":%" PRIu32 " Ip A1:1 C420jpeg\n",
                format.width, format.height, format.rateNumerator, format.rateDenominator);
  return out_.Write(header, std::strlen(header));
}

bool Y4mWriter::Frame(const std::uint8_t* luma, std::uint32_t lumaPitch, const std::uint8_t* u, const std::uint8_t* v,
                      std::uint32_t chromaPitch) {
  out_.Write("FRAME\n", 6);
  for (std::uint32_t row = 0; row < height_; ++row) out_.Write(luma + std::size_t{row} * lumaPitch, width_);
  for (const std::uint8_t* plane : {u, v}) {
    for (std::uint32_t row = 0; row < chromaHeight_; ++row) {
      out_.Write(plane ? plane + std::size_t{row} * chromaPitch : neutral_.data(), chromaWidth_);
    }
  }
  return out_.ok();
}

namespace {

void PutU16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// The 64 bytes held back keep the RIFF size from wrapping or meeting kUnknownSize: at the limit,
// 0xFFFFFFBF + 36 + 1 gives 0xFFFFFFE4.
constexpr std::uint32_t kMaxWavData = 0xFFFFFFFFu - 64;
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFFu;

}  // namespace

bool WavWriter::Open(const std::string& path, const std::vector<std::string>& inputs, std::uint32_t rate,
                     std::uint32_t channels, std::string* error) {
  rate_ = rate;
  channels_ = channels;
  if (!out_.Open(path, inputs, error)) return false;
  // A device or pipe cannot have its sizes filled in at the end: it is told that the
  // data runs to the end of the stream.
  streamed_ = !out_.CanGoBack();
  return WriteHeader(streamed_ ? kUnknownSize : 0, true);
}

bool WavWriter::Samples(const void* bytes, std::uint32_t size) {
  // The sum is taken in 64 bits, as a 32-bit one could wrap and pass the check. A block that does
  // not fit is refused whole, and tooLong_ stays set so that Commit fails too.
  if (std::uint64_t{dataBytes_} + size > kMaxWavData) {
    tooLong_ = true;
    return false;
  }
  dataBytes_ += size;
  return out_.Write(bytes, size);
}

bool WavWriter::Commit(std::string* error) {
  if (tooLong_) {
    *error = "the sound is too long for a WAV file.";
    return false;
  }
  if (dataBytes_ & 1) out_.Write("", 1);  // chunks are padded to even sizes
  if (!streamed_) WriteHeader(dataBytes_, false);
  return out_.Commit(error);
}

bool WavWriter::WriteHeader(std::uint32_t dataBytes, bool first) {
  std::uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes but counts the pad byte, which the data size
  // does not: 3 data bytes give 40 here and 3 in the data chunk.
  PutU32(h + 4, dataBytes == kUnknownSize ? kUnknownSize : 36 + dataBytes + (dataBytes & 1));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutU32(h + 16, 16);
  PutU16(h + 20, 1);  // PCM
  PutU16(h + 22, channels_);
  PutU32(h + 24, rate_);
  PutU32(h + 28, rate_ * channels_ * 2);
  PutU16(h + 32, channels_ * 2);
  PutU16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutU32(h + 40, dataBytes);
  // Written first at the start; rewritten there with the sizes just before closing.
  return first ? out_.Write(h, sizeof h) : out_.WriteAt(0, h, sizeof h);
}

}  // namespace zarn::tools
