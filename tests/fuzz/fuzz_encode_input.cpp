// Fuzz target: zrn encode's inputs. The first byte picks the reader (a YUV4MPEG2
// stream, a PNG picture, a WAV file), the second the encoder's quality, and the rest is
// the file. Pictures within zrn encode's limit are read as it reads them; small ones
// are encoded, the encoder made once the first picture is whole, and every frame it
// makes must be one the decoder reads without any of its guards. Sound is read to its
// end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "encoder/video/video_encoder.h"
#include "format/format.h"
#include "tests/encoder/video/stream_checker.h"
#include "tests/fuzz/fuzz_files.h"
#include "tools/media/png_sequence_reader.h"
#include "tools/media/wav_reader.h"
#include "tools/media/y4m_reader.h"

namespace {

using namespace zarn;
using namespace zarn::tools;
using fuzz::FilePath;
using fuzz::WriteFile;

constexpr int kPictures = 6;
// Pictures up to this many pixels are encoded too (a row of 16384 pixels among them).
constexpr std::uint64_t kEncodedPixels = 16384 * 16;


[[noreturn]] void Found(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  __builtin_trap();
}

// Takes the frames the encoder has ready; each must read without a decoder guard.
void TakeFrames(encoder::VideoEncoder& encoder, std::uint32_t width, std::uint32_t height) {
  encoder::EncodedVideoFrame frame;
  while (encoder.ReceiveFrame(frame)) {
    const std::string problem =
        test::CheckVideoFrame(frame.data, frame.size, width, height, encoder.DecoderFlags(), encoder.HeaderFlags());
    if (!problem.empty()) Found("the encoder wrote a frame the decoder must guard against", problem);
  }
  if (encoder.Error()[0] != '\0') Found("encoding failed", encoder.Error());
}

// Reads the pictures; encodes them too when they are small and are pictures (an alpha
// source's luma is only the alpha of other pictures).
void ReadPictures(VideoInput& input, std::uint32_t quality, bool alphaSource) {
  const std::uint64_t pixels = std::uint64_t{input.width()} * input.height();
  if (pixels > kDefaultMaxPicturePixels) return;  // zrn encode refuses it
  std::unique_ptr<encoder::VideoEncoder> encoder;
  InputPicture picture;
  std::string error;
  for (int n = 0; n < kPictures && input.Next(picture, &error); ++n) {
    if (pixels > kEncodedPixels || alphaSource) continue;
    if (!encoder) {
      encoder::VideoEncoderSettings settings =
          encoder::VideoEncoderPreset(encoder::VideoPreset::Fast, input.width(), input.height());
      settings.threads = 1;
      settings.lookahead = 2;
      settings.quality = quality;
      settings.alpha = input.hasAlpha();
      encoder = std::make_unique<encoder::VideoEncoder>(settings);
      if (!encoder->Ready()) Found("the encoder refused a picture zrn encode takes", encoder->Error());
    }
    if (!encoder->SendPicture(EncoderPicture(picture, input.hasAlpha()))) Found("a picture was refused", encoder->Error());
    TakeFrames(*encoder, input.width(), input.height());
  }
  if (encoder) {
    encoder->EndPictures();
    TakeFrames(*encoder, input.width(), input.height());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const std::uint32_t kind = data[0] % 3, quality = data[1] % 101;
  const std::uint8_t* file = data + 2;
  const std::size_t bytes = size - 2;
  std::string error;
  if (kind == 0) {
    // As from a pipe: the reader never seeks.
    std::vector<std::uint8_t> copy(file, file + bytes);
    copy.push_back(0);  // fmemopen wants a buffer of at least one byte
    std::FILE* stream = fmemopen(copy.data(), bytes, "rb");
    if (!stream) return 0;
    {
      Y4mReader reader;
      if (reader.Open(stream, "input", true, &error)) ReadPictures(reader, quality, false);
    }
    std::fclose(stream);
  } else if (kind == 1) {
    const std::string path = FilePath("picture.png");
    if (!WriteFile(path, file, bytes)) return 0;
    PngSequenceReader reader;
    const bool alphaSource = (quality & 1) != 0;
    if (reader.Open(path, alphaSource, &error)) ReadPictures(reader, quality, alphaSource);
  } else {
    const std::string path = FilePath("sound.wav");
    if (!WriteFile(path, file, bytes)) return 0;
    WavReader reader;
    if (!reader.Open(path, &error)) return 0;
    std::vector<std::int16_t> samples(4096 * 2);
    while (reader.Read(samples.data(), 4096, &error) != 0) {
    }
  }
  return 0;
}
