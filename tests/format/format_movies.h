// Movies the format tests share, made with the test movie writer.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/support/movie_writer.h"

namespace zarn::test {

// `frames` frames of even-sized placeholder pictures, a key frame every `keyEvery`, and
// for each track of `params` an audio part of 4 + 2 x track bytes per frame.
inline std::vector<MovieFrame> PlainFrames(const MovieParams& params, std::uint32_t frames,
                                           std::uint32_t keyEvery = 10) {
  std::vector<MovieFrame> list(frames);
  for (std::uint32_t k = 0; k < frames; ++k) {
    list[k].key = k % keyEvery == 0;
    for (std::uint32_t t = 0; t < params.tracks.size(); ++t) {
      list[k].audio.push_back(AudioPart(100 * (t + 1), std::vector<std::uint8_t>(2 * t, 0x5A)));
    }
    list[k].picture.assign(20 + 2 * (k % 5), static_cast<std::uint8_t>(k));
  }
  return list;
}

inline MovieParams OneTrackParams() {
  MovieParams params;
  params.tracks.push_back({4096, TrackFormatWord(22050, 1, 16), 7});
  return params;
}

// The movie the format describes as representative: revision 'i', 640 x 480, 2064
// frames at 15/1, one 16-bit mono 44100 Hz track (buffer 69120, id 0), only frame 0 a
// key frame. The first packet's audio is 11104 bytes yielding 69120 PCM bytes; later
// packets carry 3840 audio bytes, or 7680 for frames 1000 to 1099; every picture is 100 bytes.
inline constexpr std::uint32_t kRepresentativeFrames = 2064;
inline constexpr std::uint32_t kRepresentativePicture = 100;

inline MovieParams RepresentativeParams() {
  MovieParams params;
  params.width = 640;
  params.height = 480;
  params.rateNumerator = 15;
  params.rateDenominator = 1;
  params.tracks.push_back({69120, TrackFormatWord(44100, 1, 16, true), 0});
  return params;
}

inline std::vector<MovieFrame> RepresentativeFrames() {
  std::vector<MovieFrame> frames(kRepresentativeFrames);
  for (std::uint32_t k = 0; k < kRepresentativeFrames; ++k) {
    frames[k].key = k == 0;
    const std::uint32_t audio = k == 0 ? 11104 : (k >= 1000 && k < 1100 ? 7680 : 3840);
    const std::uint32_t pcm = k == 0 ? 69120 : audio * 4;
    frames[k].audio.push_back(AudioPart(pcm, std::vector<std::uint8_t>(audio - 4, 0x33)));
    frames[k].picture.assign(kRepresentativePicture, 0x77);
  }
  return frames;
}

}  // namespace zarn::test
