// Fuzz target: zrn encode's WebM and Matroska reading. The input is a whole file: its
// head is read, then each track's frames by a reader of its own (as zrn encode reads
// them), pictures decoded through the video decoder's conversion to 4:2:0 and sound
// through the audio decoder, a bounded number of frames a track.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/media/webm_audio_decoder.h"
#include "tools/media/webm_reader.h"
#include "tools/media/webm_video_decoder.h"

namespace {

constexpr int kFramesATrack = 48;

bool OpenReader(std::vector<std::uint8_t>& bytes, zarn::tools::WebmReader* reader) {
  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
  std::string error;
  return file && reader->Open(file, "input", &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarn::tools;
  if (size == 0 || size > (1u << 20)) return 0;
  std::vector<std::uint8_t> bytes(data, data + size);
  WebmReader head;
  if (!OpenReader(bytes, &head)) return 0;
  for (const WebmTrack& track : head.tracks()) {
    WebmReader reader;
    if (!OpenReader(bytes, &reader)) return 0;
    WebmVideoDecoder video, alpha;
    WebmAudioDecoder audio;
    std::string error;
    // One thread each: the decoders' threads would call the compare functions whose
    // operands the fuzzer records at their own times, and no two runs would mutate alike.
    const bool isVideo = track.kind == WebmTrack::Kind::Video && video.Open(track.codecId, &error, 1) &&
                         alpha.Open(track.codecId, &error, 1);
    const bool isAudio = !isVideo && track.kind == WebmTrack::Kind::Audio && audio.Open(track, &error);
    WebmFrame frame;
    InputPicture picture;
    std::vector<float> samples;
    for (int n = 0; n < kFramesATrack && reader.Next(track.number, &frame, &error); ++n) {
      if (isVideo) {
        if (video.Send(frame.data.data(), frame.data.size(), &error)) {
          while (video.Receive(&picture, &error)) {
          }
        }
        if (!frame.alpha.empty() && alpha.Send(frame.alpha.data(), frame.alpha.size(), &error)) {
          while (alpha.Receive(&picture, &error)) {
          }
        }
      } else if (isAudio) {
        samples.clear();
        audio.Decode(frame, &samples, &error);
      }
    }
  }
  return 0;
}
