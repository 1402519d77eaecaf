/*
 * Builds a whole movie in memory and writes it once at the end. Each frame is a small rendered
 * picture whose three planes are enlarged, optionally shifted in brightness, and coded with planes
 * that live across the loop, so frames must be made in order. The loop also lists how many bytes
 * of sound each frame carries, and the tone is cut to that list afterwards.
 */
#include "bench/player/scene_movie.h"

#include <algorithm>
#include <vector>

#include "tests/fixtures/sample_plane_coder.h"
#include "tests/fixtures/sample_scene.h"
#include "tests/fixtures/sample_tone.h"
#include "tests/support/movie_writer.h"
#include "tests/support/video_plane_builder.h"

namespace zarn::bench {

namespace {

using sample::SamplePlane;

constexpr std::uint32_t kFps = 15;
constexpr std::uint32_t kRate = 22050;
// Bytes, not samples: 22050 * 2 / 15 = 2940 exactly, so the sound stays in step with the pictures
// without a remainder to carry.
constexpr std::uint32_t kPcmPerFrame = kRate * 2 / kFps;

// The plane enlarged to width x height, sampled between the source's samples.
SamplePlane Enlarge(const SamplePlane& from, std::uint32_t usedRows, std::uint32_t width, std::uint32_t height) {
  SamplePlane to(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Pixel centres are matched, hence the two halves: at four times the size, row 0 falls at
    // -0.375 and is held to source row 0, while row 2 falls at 0.125 and blends rows 0 and 1.
    const double sy = (y + 0.5) * usedRows / height - 0.5;
    const auto y0 = static_cast<std::uint32_t>(sy < 0 ? 0 : sy);
    // The last used row is its own neighbour, so source rows from usedRows on never enter the
    // blend.
    const std::uint32_t y1 = y0 + 1 < usedRows ? y0 + 1 : y0;
    const double fy = sy < 0 ? 0 : sy - y0;
    for (std::uint32_t x = 0; x < width; ++x) {
      const double sx = (x + 0.5) * from.width / width - 0.5;
      const auto x0 = static_cast<std::uint32_t>(sx < 0 ? 0 : sx);
      const std::uint32_t x1 = x0 + 1 < from.width ? x0 + 1 : x0;
      const double fx = sx < 0 ? 0 : sx - x0;
      const double top = from.at(x0, y0) * (1 - fx) + from.at(x1, y0) * fx;
      const double bottom = from.at(x0, y1) * (1 - fx) + from.at(x1, y1) * fx;
      to.at(x, y) = static_cast<std::uint8_t>(top * (1 - fy) + bottom * fy + 0.5);
    }
  }
  return to;
}

}  // namespace

bool WriteSceneMovie(const std::string& path, std::uint32_t scale, std::uint32_t seconds, bool fading, bool allKey) {
  const std::uint32_t width = sample::kPictureWidth * scale, height = sample::kPictureHeight * scale;
  const std::uint32_t chromaWidth = width / 2, chromaHeight = ((height / 2) + 7) & ~7u;
  const std::uint32_t frames = seconds * kFps;

  test::VideoPlaneOptions luma;
  luma.width = width;
  luma.w16 = width;
  test::VideoPlaneOptions chroma = luma;
  chroma.width = chromaWidth;

  const sample::SceneRenderer scene;
  SamplePlane shownY(width, height), shownCr(chromaWidth, chromaHeight), shownCb(chromaWidth, chromaHeight);
  std::vector<test::MovieFrame> out(frames);
  std::vector<std::uint32_t> pcm;
  std::uint32_t carried = 0;
  const std::uint32_t lead = kFps * 3 / 4;
  for (std::uint32_t k = 0; k < frames; ++k) {
    const sample::SamplePicture small = scene.Render(k % 45);  // the scene's own cycle
    SamplePlane y = Enlarge(small.luma, sample::kPictureHeight, width, height);
    if (fading) {
      const int light = static_cast<int>(k % 12) - 6;  // -6 .. 5, a step each frame
      for (std::uint8_t& v : y.pixels) v = static_cast<std::uint8_t>(std::clamp(v + light, 16, 235));
    }
    const SamplePlane cr = Enlarge(small.cr, sample::kPictureHeight / 2, chromaWidth, chromaHeight);
    const SamplePlane cb = Enlarge(small.cb, sample::kPictureHeight / 2, chromaWidth, chromaHeight);
    std::vector<sample::SampleMotion> motions, halved;
    for (const sample::SampleMotion& m : sample::SceneMotions(k % 45)) {
      // The casts keep negative moves signed; multiplied by the unsigned scale they would wrap.
      motions.push_back({m.dx * static_cast<int>(scale), m.dy * static_cast<int>(scale)});
      halved.push_back({m.dx * static_cast<int>(scale) / 2, m.dy * static_cast<int>(scale) / 2});
    }
    const bool key = allKey || k % kFps == 0;
    out[k].key = key;
    out[k].picture = test::BuildVideoFrame({}, true, test::BuildVideoPlane(luma, sample::CodePlane(y, shownY, motions, key)),
                                           test::BuildVideoPlane(chroma, sample::CodePlane(cr, shownCr, halved, key)),
                                           test::BuildVideoPlane(chroma, sample::CodePlane(cb, shownCb, halved, key)));
    // lead is 11, so frame 0 carries 12 frames' worth of sound and later ones carry one each until
    // the whole length is covered. Of 60 frames, 1 to 48 carry one and the last 11 none.
    const std::uint32_t carry = k == 0 ? lead + 1 : (carried < frames ? 1 : 0);
    carried += carry;
    pcm.push_back(carry * kPcmPerFrame);
  }
  const std::vector<std::vector<std::uint8_t>> audio = sample::ToneAudioParts(kRate, pcm);
  for (std::uint32_t k = 0; k < frames; ++k) out[k].audio.push_back(audio[k]);

  test::MovieParams params;
  params.width = width;
  params.height = height;
  params.rateNumerator = kFps;
  params.rateDenominator = 1;
  // The first frame's share, 12 * 2940 = 35280 bytes, is the largest in the movie.
  params.tracks.push_back({(lead + 1) * kPcmPerFrame, test::TrackFormatWord(kRate, 1, 16), 0});
  return test::WriteMovieFile(path, params, out);
}

}  // namespace zarn::bench
