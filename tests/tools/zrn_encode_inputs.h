// The inputs the end-to-end tests of zrn encode write: YUV4MPEG2 streams in every
// chroma layout, WAV files of every sample kind, PNG pictures, and the running of zrn.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/run_command.h"

namespace zarn::test {

// A picture with full-resolution chroma (and alpha), from which the streams of every
// layout are written. Chroma is made constant over each 2 x 2 square, so that every
// layout turns into the same 4:2:0 picture.
struct FullPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> y, cb, cr, alpha;
};
// Moving gradients and edges; `frame` shifts them.
FullPicture MakePicture(std::uint32_t width, std::uint32_t height, std::uint32_t frame);

enum class Layout { C420, C422, C444, C444Alpha, Mono };
// Writes the pictures as a YUV4MPEG2 stream of the layout (the header's C field).
bool WriteY4m(const std::string& path, const std::vector<FullPicture>& pictures, Layout layout,
              const std::string& rate = "10:1");

// A chord with a beat: interleaved 16-bit samples, `frames` sample frames.
std::vector<std::int16_t> MakeTune(std::uint32_t rate, std::uint32_t channels, std::uint32_t frames);
// Writes samples as PCM WAV of 8 or 16 bits (8-bit keeps the top byte); the samples
// as the 8-bit file holds them are returned through `stored` when given.
bool WriteWav(const std::string& path, std::uint32_t rate, std::uint32_t channels, std::uint32_t bits,
              const std::vector<std::int16_t>& samples, std::vector<std::int16_t>* stored = nullptr);
// Reads the samples of a 16-bit PCM WAV file with a 44-byte header (as zrn decode writes).
std::vector<std::int16_t> ReadWav16(const std::string& path);

// Any bytes as a file.
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path);

#ifdef ZRN_WRITES_PNG
// RGB or RGBA pixels (3 or 4 bytes each, rows packed) as a PNG file.
bool WritePngFile(const std::string& path, std::uint32_t width, std::uint32_t height, bool alpha,
                  const std::vector<std::uint8_t>& pixels);
// A PNG file's pixels as 8-bit RGB or RGBA; empty when it cannot be read.
std::vector<std::uint8_t> ReadPngFile(const std::string& path, bool alpha, std::uint32_t* width,
                                      std::uint32_t* height);
#endif

#ifdef ZRN_EXECUTABLE
// Runs `zrn COMMAND ARGS...`, standard input from `input` when named.
inline CommandRun RunZrn(const std::string& command, std::vector<std::string> args, const std::string& input = {},
                         unsigned memoryLimitMb = 0) {
  args.insert(args.begin(), command);
  return RunCommand(HostProgramPath(ZRN_EXECUTABLE), args, input, memoryLimitMb);
}
#endif

}  // namespace zarn::test
