// Writes a WebM or Matroska file: one video track (with an alpha stream beside it when
// asked) and any number of audio tracks, blocks given in time order, through an
// OutputFile that can go back (the segment's size, the seek head and the duration are
// filled in at the end). Timestamps are in nanoseconds; the file counts milliseconds.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/common/output_file.h"

namespace zarn::tools {

struct MatroskaVideoTrack {
  std::string codecId;  // "V_VP9", "V_VP8"; empty: the file has no video track
  std::uint32_t width = 0, height = 0;
  std::uint32_t displayWidth = 0, displayHeight = 0;  // 0: the pixel size
  bool alpha = false;          // every block carries its alpha picture as an addition
  std::uint64_t frameNs = 0;   // the duration of one frame
};

struct MatroskaAudioTrack {
  std::string codecId;  // "A_OPUS"
  std::string name;
  std::uint32_t rate = 48000, channels = 2;
  std::vector<std::uint8_t> codecPrivate;
  std::uint64_t codecDelayNs = 0, seekPreRollNs = 0;
};

class MatroskaWriter {
 public:
  MatroskaWriter();
  ~MatroskaWriter();
  MatroskaWriter(const MatroskaWriter&) = delete;
  MatroskaWriter& operator=(const MatroskaWriter&) = delete;

  // webm: the WebM document type (else Matroska). durationNs: the expected length, put
  // right by Finish. Track 1 is the video, then the audio tracks in order.
  bool Start(OutputFile& out, bool webm, const MatroskaVideoTrack& video, const std::vector<MatroskaAudioTrack>& audio,
             std::uint64_t durationNs, std::string* error);
  // A video frame at `ns`; `alpha` its alpha picture (tracks with alpha only).
  bool AddVideo(std::uint64_t ns, bool key, const std::uint8_t* data, std::size_t size, const std::uint8_t* alpha,
                std::size_t alphaSize);
  // An audio packet of audio track `index` (0-based); discardNs trims the end of the last one.
  bool AddAudio(std::uint32_t index, std::uint64_t ns, const std::uint8_t* data, std::size_t size,
                std::uint64_t discardNs = 0);
  bool Finish(std::uint64_t durationNs, std::string* error);

 private:
  struct State;
  bool Block(std::uint32_t track, std::uint64_t ns, bool key, const std::uint8_t* data, std::size_t size,
             const std::uint8_t* addition, std::size_t additionSize, std::uint64_t discardNs);
  bool Flush();
  std::unique_ptr<State> state_;
};

}  // namespace zarn::tools
