// The arguments of zrn encode and their help text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "format/format.h"

namespace zarn::tools {

extern const char* const kEncodeHelp;

struct EncodeOptions {
  std::string input;
  std::string output;
  std::string alphaInput;           // a separate alpha source (its luma, or a PNG's alpha)
  std::string reconstruction;       // the encoder's pictures as YUV4MPEG2
  std::string reconstructionAlpha;  // and its alpha planes
  // The sound tracks: a WAV file, or a WebM/Matroska file's audio track number
  // audioTracks[k] (from 1; the first for --audio); an empty name is the picture input
  // (--audio-track).
  std::vector<std::string> audio;
  std::vector<std::uint32_t> audioTracks;
  std::vector<std::uint32_t> trackIds;

  // The part of a WebM/Matroska input taken (nanoseconds; duration 0: to the end).
  bool hasStart = false, hasDuration = false;
  std::uint64_t startNs = 0, durationNs = 0;

  bool hasRate = false;
  std::uint32_t rateNumerator = 0, rateDenominator = 0;
  std::uint32_t bitRateKbps = 0;  // 0: constant quality
  bool hasQuality = false;
  std::uint32_t quality = 60;
  int preset = 1;  // 0 fast, 1 default, 2 best
  bool visual = false;  // --tune visual
  bool hasKeyInterval = false;
  std::uint32_t keyInterval = 0;
  bool sceneCuts = true;
  char revision = 'i';
  bool grayscale = false;
  bool noAlpha = false;
  std::uint32_t scalingMode = 0;
  std::uint32_t threads = 0;
  std::uint32_t pass = 0;  // 0 one pass, 1 or 2 of two
  std::string stats;       // the first pass's notes

  bool hasAudioQuality = false;
  std::uint32_t audioQuality = 0;
  std::uint32_t audioBitRateKbps = 0;

  bool quiet = false;
  std::uint64_t maxPixels = kDefaultMaxPicturePixels;  // the largest picture read
};

// 0 = go on, 1 = error (said on stderr), 2 = help shown.
int ParseEncodeOptions(int argc, char** argv, EncodeOptions* options);

// Prints "zrn encode: TEXT" on stderr.
void EncodeFail(const std::string& text);

}  // namespace zarn::tools
