#include "tests/sample/sample_scene.h"

#include <algorithm>
#include <cmath>

namespace zarn::sample {

namespace {

constexpr std::uint32_t kSubsamples = 4;  // per pixel, in each direction
constexpr double kHorizon = 84;

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The ball's centre runs between x = 16 and x = 144, 4 samples a frame, turning at the
// ends; its moves are even so that the half-size chroma planes move by whole samples.
int BallX(std::uint32_t frame) {
  const int u = static_cast<int>((4 * frame + 40) % 256);
  return 16 + (u < 128 ? u : 256 - u);
}
constexpr int kBallY = 58;
constexpr double kBallRadius = 9.5;

int CloudX(std::uint32_t frame) { return 30 + 2 * static_cast<int>(frame); }
constexpr int kCloudY = 22;
constexpr double kCloudHalfWidth = 16, kCloudHalfHeight = 10;  // around all its puffs

constexpr double kSunX = 126, kSunY = 26, kSunRadius = 12.5, kHaloRadius = 22;

double FarHillTop(double x) { return 76 + 5 * std::sin(x * 0.045 + 0.6); }
double NearHillTop(double x) { return 93 + 6 * std::sin(x * 0.07 + 2.0); }

Rgb Sky(double y) {
  const Rgb top{0.13, 0.30, 0.66}, horizon{0.98, 0.80, 0.62};
  return Mix(top, horizon, std::pow(Clamp01(y / kHorizon), 1.6));
}

// Everything but the ball and the cloud at one subsample, the sky colour of its row given.
Rgb Background(double x, double y, double farTop, double nearTop, const Rgb& sky) {
  if (y >= nearTop) {
    return Mix(Rgb{0.38, 0.66, 0.26}, Rgb{0.18, 0.42, 0.13}, Clamp01((y - nearTop) / 30));
  }
  if (y >= farTop) {
    return Mix(Rgb{0.30, 0.50, 0.44}, Rgb{0.20, 0.38, 0.33}, Clamp01((y - farTop) / 20));
  }
  if (std::fabs(x - kSunX) >= kHaloRadius || std::fabs(y - kSunY) >= kHaloRadius) return sky;
  const double d = std::hypot(x - kSunX, y - kSunY);
  const Rgb sun{1.0, 0.87, 0.36};
  if (d < kSunRadius) return sun;
  if (d < kHaloRadius) {
    const double t = 1 - (d - kSunRadius) / (kHaloRadius - kSunRadius);
    return Mix(sky, sun, 0.45 * t * t);
  }
  return sky;
}

bool InCloud(double x, double y, int cloudX) {
  struct Puff {
    double dx, dy, r;
  };
  static constexpr Puff kPuffs[] = {{0, 0, 8}, {-9, 3, 6}, {9, 3, 6.5}, {4, -4, 6}, {-4, -3, 5.5}};
  if (std::fabs(x - cloudX) >= kCloudHalfWidth || std::fabs(y - kCloudY) >= kCloudHalfHeight) return false;
  for (const Puff& p : kPuffs) {
    if (std::hypot(x - cloudX - p.dx, y - kCloudY - p.dy) < p.r) return true;
  }
  return false;
}

// The ball is lit from the upper left: a diffuse term and a small highlight.
bool BallColour(double x, double y, int ballX, Rgb* colour) {
  if (std::fabs(x - ballX) >= kBallRadius || std::fabs(y - kBallY) >= kBallRadius) return false;
  const double nx = (x - ballX) / kBallRadius, ny = (y - kBallY) / kBallRadius;
  const double rr = nx * nx + ny * ny;
  if (rr >= 1) return false;
  const double nz = std::sqrt(1 - rr);
  const double lx = -0.45, ly = -0.55, lz = 0.70;  // towards the light, about unit length
  const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
  const double highlight = std::pow(std::max(0.0, 2 * nz * (nx * lx + ny * ly + nz * lz) - lz), 12);
  const Rgb base{0.86, 0.14, 0.12};
  Rgb c{base.r * (0.35 + 0.65 * diffuse), base.g * (0.35 + 0.65 * diffuse), base.b * (0.35 + 0.65 * diffuse)};
  *colour = Mix(c, Rgb{1, 1, 1}, 0.8 * highlight);
  return true;
}

std::uint8_t Sample(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

SceneRenderer::SceneRenderer()
    : farTop_(kPictureWidth * kSubsamples), nearTop_(farTop_.size()), sky_(kPictureHeight * kSubsamples),
      still_(std::size_t{kPictureWidth} * kPictureHeight) {
  for (std::size_t s = 0; s < farTop_.size(); ++s) {
    const double x = (static_cast<double>(s) + 0.5) / kSubsamples;
    farTop_[s] = FarHillTop(x);
    nearTop_[s] = NearHillTop(x);
  }
  for (std::size_t s = 0; s < sky_.size(); ++s) sky_[s] = Sky((static_cast<double>(s) + 0.5) / kSubsamples);
  constexpr int kAway = -1000;  // a place for the ball and the cloud outside the picture
  for (std::uint32_t py = 0; py < kPictureHeight; ++py) {
    for (std::uint32_t px = 0; px < kPictureWidth; ++px) {
      still_[std::size_t{py} * kPictureWidth + px] = Pixel(px, py, kAway, kAway);
    }
  }
}

// The mean colour of the subsamples of pixel (px, py), with the ball and the cloud at
// the given places.
Rgb SceneRenderer::Pixel(std::uint32_t px, std::uint32_t py, int ballX, int cloudX) const {
  Rgb sum{0, 0, 0};
  for (std::uint32_t sy = 0; sy < kSubsamples; ++sy) {
    const std::uint32_t row = py * kSubsamples + sy;
    for (std::uint32_t sx = 0; sx < kSubsamples; ++sx) {
      const std::uint32_t column = px * kSubsamples + sx;
      const double x = (column + 0.5) / kSubsamples, y = (row + 0.5) / kSubsamples;
      Rgb c = Background(x, y, farTop_[column], nearTop_[column], sky_[row]);
      if (y < farTop_[column] && InCloud(x, y, cloudX)) c = Mix(c, Rgb{0.97, 0.97, 1.0}, 0.9);
      Rgb ball;
      if (BallColour(x, y, ballX, &ball)) c = ball;
      sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
    }
  }
  constexpr double n = kSubsamples * kSubsamples;
  return {sum.r / n, sum.g / n, sum.b / n};
}

SamplePicture SceneRenderer::Render(std::uint32_t frame) const {
  const int ballX = BallX(frame), cloudX = CloudX(frame);
  // Only the pixels the ball or the cloud may touch are drawn again.
  auto moving = [&](std::uint32_t px, std::uint32_t py) {
    const double x = px + 0.5, y = py + 0.5;
    return (std::fabs(x - ballX) < kBallRadius + 1 && std::fabs(y - kBallY) < kBallRadius + 1) ||
           (std::fabs(x - cloudX) < kCloudHalfWidth + 1 && std::fabs(y - kCloudY) < kCloudHalfHeight + 1);
  };
  // Full-size chroma first; the planes take the mean of each 2 x 2 square.
  std::vector<double> cr(std::size_t{kPictureWidth} * kPictureHeight), cb(cr.size());
  SamplePicture picture;
  for (std::uint32_t py = 0; py < kPictureHeight; ++py) {
    for (std::uint32_t px = 0; px < kPictureWidth; ++px) {
      const std::size_t at = std::size_t{py} * kPictureWidth + px;
      const Rgb c = moving(px, py) ? Pixel(px, py, ballX, cloudX) : still_[at];
      picture.luma.at(px, py) = Sample(16 + 65.481 * c.r + 128.553 * c.g + 24.966 * c.b);
      cb[at] = 128 - 37.797 * c.r - 74.203 * c.g + 112.0 * c.b;
      cr[at] = 128 + 112.0 * c.r - 93.786 * c.g - 18.214 * c.b;
    }
  }
  for (std::uint32_t y = 0; y < kChromaRows; ++y) {
    // Rows below the picture repeat its last chroma row.
    const std::uint32_t from = std::min(y, kPictureHeight / 2 - 1);
    for (std::uint32_t x = 0; x < kChromaWidth; ++x) {
      const std::size_t at = std::size_t{2 * from} * kPictureWidth + 2 * x;
      auto mean = [&](const std::vector<double>& full) {
        return (full[at] + full[at + 1] + full[at + kPictureWidth] + full[at + kPictureWidth + 1]) / 4;
      };
      picture.cr.at(x, y) = Sample(mean(cr));
      picture.cb.at(x, y) = Sample(mean(cb));
    }
  }
  return picture;
}

std::vector<SampleMotion> SceneMotions(std::uint32_t frame) {
  if (frame == 0) return {};
  return {{BallX(frame) - BallX(frame - 1), 0}, {CloudX(frame) - CloudX(frame - 1), 0}};
}

}  // namespace zarn::sample
