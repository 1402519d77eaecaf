// The sample movie's scene: a sky fading from deep blue to a warm horizon, a sun with a
// soft halo, two green hills, a cloud drifting to the right and a shaded red ball that
// travels to and fro across the sky. Rendered with smooth (supersampled) edges and
// converted to studio-range luma and chroma.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/sample/sample_picture.h"

namespace zarn::sample {

struct Rgb {
  double r, g, b;  // 0..1
};

class SceneRenderer {
 public:
  // Draws the parts of the scene that never move.
  SceneRenderer();
  // The scene at frame `frame` (0-based).
  SamplePicture Render(std::uint32_t frame) const;

 private:
  Rgb Pixel(std::uint32_t px, std::uint32_t py, int ballX, int cloudX) const;

  std::vector<double> farTop_, nearTop_;  // the hills' top edges at every subsample column
  std::vector<Rgb> sky_;                  // the sky at every subsample row
  std::vector<Rgb> still_;                // every pixel without the ball and the cloud
};

// How the scene's moving parts (the ball, the cloud) moved from frame - 1 to frame.
std::vector<SampleMotion> SceneMotions(std::uint32_t frame);

}  // namespace zarn::sample
