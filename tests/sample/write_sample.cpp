// Writes the small sample movie the README's main job describes with `zrn info`:
// three seconds at 15 frames per second, 160 x 120, one 16-bit mono track at 22050 Hz,
// a key frame each second. The first packet carries half a second of sound so that
// playback can buffer ahead; the last frames carry none. Audio blocks and picture data
// are placeholder bytes until the test writers for coded sound and pictures exist.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tests/support/movie_writer.h"

namespace {

constexpr std::uint32_t kFrames = 45;
constexpr std::uint32_t kFps = 15;
constexpr std::uint32_t kSampleRate = 22050;
constexpr std::uint32_t kPcmPerFrame = kSampleRate * 2 / kFps;  // 2940 bytes
constexpr std::uint32_t kLeadFrames = 8;                         // sound the first packet carries

std::vector<std::uint8_t> Placeholder(std::uint32_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: zarn_write_sample OUTPUT.zrn\n", stderr);
    return 1;
  }
  zarn::test::MovieParams params;
  params.width = 160;
  params.height = 120;
  params.rateNumerator = kFps;
  params.rateDenominator = 1;
  params.tracks.push_back({kLeadFrames * kPcmPerFrame, zarn::test::TrackFormatWord(kSampleRate, 1, 16), 0});

  std::vector<zarn::test::MovieFrame> frames(kFrames);
  std::uint32_t soundFrames = 0;  // frames of sound written so far
  for (std::uint32_t k = 0; k < kFrames; ++k) {
    zarn::test::MovieFrame& frame = frames[k];
    frame.key = k % kFps == 0;
    const std::uint32_t carry = k == 0 ? kLeadFrames : (soundFrames < kFrames ? 1 : 0);
    soundFrames += carry;
    frame.audio.emplace_back();
    if (carry != 0) {
      const std::uint32_t pcm = carry * kPcmPerFrame;
      frame.audio[0] = zarn::test::AudioPart(pcm, Placeholder(pcm / 4, 1000 + k));
    }
    frame.picture = Placeholder(frame.key ? 4800 : 600 + 40 * (k % 7), k);
  }
  if (!zarn::test::WriteMovieFile(argv[1], params, frames)) {
    std::fprintf(stderr, "zarn_write_sample: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
