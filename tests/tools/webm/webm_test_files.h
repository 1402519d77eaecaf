// WebM and Matroska files for the tests of zrn export and of WebM input, written by our
// own writer and encoders: pictures from the encode tests' moving gradients, tones as
// sound, with the odd properties a test asks for (no video, times that stray from the
// rate, alpha, VP8, Vorbis, many channels). And the readers' side: a file's pictures
// and sound decoded, for comparison.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/media/video_input.h"

namespace zarn::test {

struct TestAudio {
  std::string codec = "opus";  // "opus" or "vorbis"
  std::uint32_t rate = 48000, channels = 2;
  double seconds = 1.0;
  double toneHz = 440.0;
  std::uint32_t startMs = 0;  // when the track's first packet plays
};

struct TestWebm {
  std::string videoCodec = "vp9";  // "vp9", "vp8" or "" (no video track)
  // VP9 only: 4:4:4 chroma (profile 1) or 10-bit samples (profile 2), coded straight
  // with libvpx (the export's encoder takes 8-bit 4:2:0 alone).
  bool chroma444 = false, tenBit = false;
  std::uint32_t width = 64, height = 48;
  bool alpha = false;
  std::uint32_t frames = 10;
  std::uint32_t keyEvery = 0;          // a key frame every N frames (0: the first only)
  std::uint32_t rateNumerator = 10, rateDenominator = 1;
  bool frameDuration = true;           // the track states its frame duration
  std::vector<std::int64_t> frameMs;   // each frame's time (default: frame n at n / rate)
  std::vector<TestAudio> audio;
  bool webm = true;
};

bool WriteTestWebm(const std::string& path, const TestWebm& recipe, std::string* error);

// The pictures of the picture input of frame n, as the writer codes them.
zarn::tools::InputPicture TestPicture(std::uint32_t width, std::uint32_t height, std::uint32_t frame, bool alpha);

// Every picture of a file's video track, decoded (alpha planes from its alpha stream).
std::vector<zarn::tools::InputPicture> DecodeWebmPictures(const std::string& path, std::string* error);

// The sound of audio track `index` (from 0) of a file as the WebM input reads it.
std::vector<std::int16_t> DecodeWebmSound(const std::string& path, std::uint32_t index, std::uint32_t* rate,
                                          std::uint32_t* channels, std::string* error);

// PSNR of a plane against another (99 when they are equal).
double PlanePsnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

}  // namespace zarn::test
