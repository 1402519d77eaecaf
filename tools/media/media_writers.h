// The picture and sound files the zrn commands write: YUV4MPEG2 streams and 16-bit PCM
// WAV files, each through an OutputFile (put in place only when the command succeeds).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/output_file.h"

namespace zarn::tools {

// The pictures of a YUV4MPEG2 stream: width x height luma, chromaWidth x chromaHeight
// chroma, the frame rate as a ratio.
struct Y4mFormat {
  std::uint32_t width, height;
  std::uint32_t chromaWidth, chromaHeight;
  std::uint32_t rateNumerator, rateDenominator;
};

// YUV4MPEG2 4:2:0: a header line, then per frame "FRAME\n" and the Y, U (Cb), V (Cr) planes.
class Y4mWriter {
 public:
  bool Open(const std::string& path, const std::vector<std::string>& inputs, const Y4mFormat& format,
            std::string* error, const OutputOptions& options = {});
  // One frame: luma from `luma` (lumaPitch a row); U and V from their planes (chromaPitch
  // a row), or 128 everywhere when null.
  bool Frame(const std::uint8_t* luma, std::uint32_t lumaPitch, const std::uint8_t* u, const std::uint8_t* v,
             std::uint32_t chromaPitch);
  bool Commit(std::string* error) { return out_.Commit(error); }
  const std::string& path() const { return out_.path(); }

 private:
  OutputFile out_;
  std::uint32_t width_ = 0, height_ = 0, chromaWidth_ = 0, chromaHeight_ = 0;
  std::vector<std::uint8_t> neutral_;
};

// A 16-bit PCM WAV file whose sizes are filled in when it is committed (on a device or
// pipe, which cannot go back, they say that the data runs to the end).
class WavWriter {
 public:
  bool Open(const std::string& path, const std::vector<std::string>& inputs, std::uint32_t rate,
            std::uint32_t channels, std::string* error);
  // Appends samples; false once the file would pass the format's 4 GiB limit or a write failed.
  bool Samples(const void* bytes, std::uint32_t size);
  bool tooLong() const { return tooLong_; }
  bool ok() const { return out_.ok() && !tooLong_; }
  const std::string& path() const { return out_.path(); }
  bool Commit(std::string* error);

 private:
  bool WriteHeader(std::uint32_t dataBytes, bool first);

  OutputFile out_;
  std::uint32_t rate_ = 0, channels_ = 1;
  std::uint32_t dataBytes_ = 0;
  bool tooLong_ = false;
  bool streamed_ = false;  // written to a device or pipe: the sizes say "to the end"
};

}  // namespace zarn::tools
