// Writes the small sample movie the README's main job describes with `zrn info`:
// three seconds at 15 frames per second, 160 x 120, one 16-bit mono track at 22050 Hz,
// a key frame each second. The pictures show a small landscape in which a ball travels
// to and fro and a cloud drifts by (key frames drawn whole, the frames between them from
// copied and moved blocks); the sound is a steady tone. The first packet carries eight
// frames of sound so that playback can buffer ahead; the last frames carry none.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "tests/sample/sample_plane_coder.h"
#include "tests/sample/sample_scene.h"
#include "tests/sample/sample_tone.h"
#include "tests/support/movie_writer.h"
#include "tests/support/video_plane_builder.h"

namespace {

using namespace zarn::sample;

constexpr std::uint32_t kFrames = 45;
constexpr std::uint32_t kFps = 15;
constexpr std::uint32_t kSampleRate = 22050;
constexpr std::uint32_t kPcmPerFrame = kSampleRate * 2 / kFps;  // 2940 bytes
constexpr std::uint32_t kLeadFrames = 8;                         // sound the first packet carries

// PCM bytes of every frame's packet: eight frames' worth first, then one a frame until
// the three seconds are carried.
std::vector<std::uint32_t> SoundSchedule() {
  std::vector<std::uint32_t> bytes;
  std::uint32_t carried = 0;  // frames of sound so far
  for (std::uint32_t k = 0; k < kFrames; ++k) {
    const std::uint32_t carry = k == 0 ? kLeadFrames : (carried < kFrames ? 1 : 0);
    carried += carry;
    bytes.push_back(carry * kPcmPerFrame);
  }
  return bytes;
}

// The picture data of every frame: luma with its length word, then Cr and Cb.
std::vector<std::vector<std::uint8_t>> Pictures() {
  zarn::test::VideoPlaneOptions luma;
  luma.width = kPictureWidth;
  luma.w16 = kPictureWidth;
  zarn::test::VideoPlaneOptions chroma = luma;
  chroma.width = kChromaWidth;

  std::vector<std::vector<std::uint8_t>> pictures;
  const SceneRenderer scene;
  SamplePicture shown;  // what the decoder shows after each frame
  for (std::uint32_t k = 0; k < kFrames; ++k) {
    const bool key = k % kFps == 0;
    const SamplePicture wanted = scene.Render(k);
    const std::vector<SampleMotion> motions = SceneMotions(k);
    std::vector<SampleMotion> halved;  // the chroma planes are half size; the moves are even
    for (const SampleMotion& m : motions) halved.push_back({m.dx / 2, m.dy / 2});
    const auto y = BuildVideoPlane(luma, CodePlane(wanted.luma, shown.luma, motions, key));
    const auto cr = BuildVideoPlane(chroma, CodePlane(wanted.cr, shown.cr, halved, key));
    const auto cb = BuildVideoPlane(chroma, CodePlane(wanted.cb, shown.cb, halved, key));
    pictures.push_back(zarn::test::BuildVideoFrame({}, true, y, cr, cb));
  }
  return pictures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: zarn_write_sample OUTPUT.zrn\n", stderr);
    return 1;
  }
  zarn::test::MovieParams params;
  params.width = kPictureWidth;
  params.height = kPictureHeight;
  params.rateNumerator = kFps;
  params.rateDenominator = 1;
  params.tracks.push_back({kLeadFrames * kPcmPerFrame, zarn::test::TrackFormatWord(kSampleRate, 1, 16), 0});

  std::vector<std::vector<std::uint8_t>> audio, pictures;
  try {
    audio = ToneAudioParts(kSampleRate, SoundSchedule());
    pictures = Pictures();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zarn_write_sample: %s\n", error.what());
    return 1;
  }
  std::vector<zarn::test::MovieFrame> frames(kFrames);
  for (std::uint32_t k = 0; k < kFrames; ++k) {
    frames[k].key = k % kFps == 0;
    frames[k].audio.push_back(std::move(audio[k]));
    frames[k].picture = std::move(pictures[k]);
  }
  if (!zarn::test::WriteMovieFile(argv[1], params, frames)) {
    std::fprintf(stderr, "zarn_write_sample: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
