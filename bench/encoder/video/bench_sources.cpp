/*
 * Builds the clips the video benchmark encodes, as lists of 4:2:0 frames, either computed or read
 * from a Y4M file. The computed ones paint each frame as RGB doubles and round only in ToYuv;
 * those based on photographs get their pixels through View, which calls Sample per pixel. Random
 * content comes from fixed seeds, so runs of one build see the same pictures. Width and height
 * must be even, because chroma is stored at half size both ways.
 */
#include "bench/encoder/video/bench_sources.h"

#include "tools/media/y4m_reader.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

namespace zarn::bench {

namespace {

// Adding 0.5 before the truncating cast rounds to nearest: 15.5 gives 16, and 254.9 gives 255.
std::uint8_t Clamp8(double v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v + 0.5)); }

// The photograph's colour at (x, y) in its own pixels, bilinear, edges repeated.
void Sample(const Photo& p, double x, double y, double rgb[3]) {
  // Stopping 1.001 short of the size keeps x0 + 1 inside the photograph: at width 640 x ends at
  // 638.999, so x0 is 638 and its neighbour 639. The photograph needs at least two pixels each
  // way.
  x = x < 0 ? 0 : (x > p.width - 1.001 ? p.width - 1.001 : x);
  y = y < 0 ? 0 : (y > p.height - 1.001 ? p.height - 1.001 : y);
  const std::uint32_t x0 = static_cast<std::uint32_t>(x), y0 = static_cast<std::uint32_t>(y);
  const double fx = x - x0, fy = y - y0;
  for (int c = 0; c < 3; ++c) {
    auto at = [&](std::uint32_t xx, std::uint32_t yy) { return static_cast<double>(p.rgb[(std::size_t{yy} * p.width + xx) * 3 + c]); };
    rgb[c] = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) + (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
  }
}

// Turns an RGB frame (doubles) into 4:2:0 with the usual studio-range coefficients.
Frame420 ToYuv(const std::vector<double>& rgb, std::uint32_t w, std::uint32_t h) {
  Frame420 f;
  f.y.resize(std::size_t{w} * h);
  f.cb.resize(std::size_t{w / 2} * (h / 2));
  f.cr.resize(f.cb.size());
  // Chroma stays unrounded at full size until the 2x2 averages below, so each output sample is
  // rounded once.
  std::vector<double> u(std::size_t{w} * h), v(std::size_t{w} * h);
  for (std::size_t k = 0; k < std::size_t{w} * h; ++k) {
    const double r = rgb[3 * k], g = rgb[3 * k + 1], b = rgb[3 * k + 2];
    f.y[k] = Clamp8(16 + 0.257 * r + 0.504 * g + 0.098 * b);
    u[k] = 128 - 0.148 * r - 0.291 * g + 0.439 * b;
    v[k] = 128 + 0.439 * r - 0.368 * g - 0.071 * b;
  }
  for (std::uint32_t y = 0; y < h / 2; ++y) {
    for (std::uint32_t x = 0; x < w / 2; ++x) {
      // Index of the top left pixel of the 2x2 block: with w = 8, x = 3 and y = 1 it is 22, and
      // the block is 22, 23, 30 and 31.
      const std::size_t a = std::size_t{2 * y} * w + 2 * x;
      f.cb[std::size_t{y} * (w / 2) + x] = Clamp8((u[a] + u[a + 1] + u[a + w] + u[a + w + 1]) / 4);
      f.cr[std::size_t{y} * (w / 2) + x] = Clamp8((v[a] + v[a + 1] + v[a + w] + v[a + w + 1]) / 4);
    }
  }
  return f;
}

// A view of the photograph: the window of (viewWidth x viewHeight) photograph pixels
// at (left, top), scaled to w x h.
void View(const Photo& p, double left, double top, double viewWidth, std::uint32_t w, std::uint32_t h, std::vector<double>& rgb) {
  // One scale serves both axes, so the window's height follows as viewWidth * h / w. The 0.5 below
  // samples at pixel centres, and rgb must already hold w * h * 3 values.
  const double scale = viewWidth / w;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) Sample(p, left + (x + 0.5) * scale, top + (y + 0.5) * scale, &rgb[(std::size_t{y} * w + x) * 3]);
  }
}

}  // namespace

Source MakePan(const Photo& photo, std::uint32_t w, std::uint32_t h, int frames) {
  Source s{"pan", w, h, {}};
  std::vector<double> rgb(std::size_t{w} * h * 3);
  // A window of 1.5 times the picture size moving right and a little down.
  const double view = 1.5 * w;
  for (int f = 0; f < frames; ++f) {
    // At 1.5 photograph pixels per output pixel, the picture moves 2.2 pixels across and 0.6 down
    // per frame, so the motion falls between whole pixels. A window that runs off the photograph
    // shows its repeated edge.
    View(photo, 40 + 3.3 * f, 30 + 0.9 * f, view, w, h, rgb);
    s.frames.push_back(ToYuv(rgb, w, h));
  }
  return s;
}

// Shows each photograph for hold frames while zooming in, and blends the last fade frames into the
// next one, going round the list. It needs at least one photograph and a hold above zero.
Source MakeZoomFades(const std::vector<Photo>& photos, std::uint32_t w, std::uint32_t h, int frames,
                     const ZoomPlan& plan) {
  Source s{"zoom+fades", w, h, {}};
  std::vector<double> a(std::size_t{w} * h * 3), b(a.size()), mix(a.size());
  const int hold = plan.hold, fade = plan.fade;
  for (int f = 0; f < frames; ++f) {
    const int k = f / hold, t = f % hold;
    auto viewOf = [&](const Photo& p, int age, std::vector<double>& out) {
      // The window starts at 90% of the photograph's width, which leaves room for the wider views
      // that negative ages ask for during a fade.
      const double full = p.width * 0.9, zoom = 1.0 - plan.zoom * age;
      const double vw = full * zoom, vh = vw * h / w;
      View(p, (p.width - vw) / 2, (p.height - vh) / 2, vw, w, h, out);
    };
    viewOf(photos[k % photos.size()], t, a);
    if (t >= hold - fade) {
      // The incoming photograph has a negative age that reaches -1 on the last fade frame and 0 on
      // the next frame, so its zoom runs on without a jump when it takes over.
      viewOf(photos[(k + 1) % photos.size()], t - hold, b);
      // The weight never reaches 0 or 1 within the fade: with fade = 9 it goes from 0.1 to 0.9,
      // and the plain frames on either side supply the ends.
      const double x = (t - (hold - fade) + 1) / static_cast<double>(fade + 1);
      for (std::size_t i = 0; i < a.size(); ++i) mix[i] = a[i] * (1 - x) + b[i] * x;
      s.frames.push_back(ToYuv(mix, w, h));
    } else {
      s.frames.push_back(ToYuv(a, w, h));
    }
  }
  return s;
}

Source MakeCartoon(std::uint32_t w, std::uint32_t h, int frames) {
  Source s{"cartoon", w, h, {}};
  std::vector<double> rgb(std::size_t{w} * h * 3);
  // x and y are the centre in frame 0, vx and vy pixels per frame, and size the full width or
  // diameter.
  struct Shape {
    double x, y, vx, vy, size;
    double r, g, b;
    bool round;
  };
  std::mt19937 random(7);
  std::vector<Shape> shapes;
  for (int k = 0; k < 14; ++k) {
    std::uniform_real_distribution<double> u(0, 1);
    // A braced list is evaluated left to right, so the order of the draws is fixed; reordering the
    // fields changes the clip. Colours come out as 0, 80, 160 or 240 per channel.
    shapes.push_back({u(random) * w, u(random) * h, (u(random) - 0.5) * 8, (u(random) - 0.5) * 6, 30 + u(random) * 90,
                      std::floor(u(random) * 4) * 80, std::floor(u(random) * 4) * 80, std::floor(u(random) * 4) * 80,
                      k % 2 == 0});
  }
  for (int f = 0; f < frames; ++f) {
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        // A sky and a ground, then the shapes in order, each with a black outline.
        double c[3] = {y < h * 0.6 ? 120.0 : 60.0, y < h * 0.6 ? 180.0 : 150.0, y < h * 0.6 ? 240.0 : 50.0};
        for (const Shape& sh : shapes) {
          // Positions follow from the frame number alone, with no bouncing, so a shape may leave
          // the picture for good.
          const double px = sh.x + sh.vx * f, py = sh.y + sh.vy * f;
          const double dx = x - px, dy = y - py;
          // The larger of the two axis distances makes a square, the straight-line distance a
          // circle.
          const double d = sh.round ? std::sqrt(dx * dx + dy * dy) : std::fmax(std::fabs(dx), std::fabs(dy));
          if (d < sh.size / 2) {
            // The outline is the outer 3 pixels: for size 60 the shape reaches to d = 30 and is
            // black beyond 27. Later shapes overwrite earlier ones.
            const bool outline = d > sh.size / 2 - 3;
            c[0] = outline ? 0 : sh.r;
            c[1] = outline ? 0 : sh.g;
            c[2] = outline ? 0 : sh.b;
          }
        }
        for (int k = 0; k < 3; ++k) rgb[(std::size_t{y} * w + x) * 3 + k] = c[k];
      }
    }
    s.frames.push_back(ToYuv(rgb, w, h));
  }
  return s;
}

Source MakeNoise(const Photo& photo, std::uint32_t w, std::uint32_t h, int frames) {
  Source s{"sensor noise", w, h, {}};
  std::vector<double> base(std::size_t{w} * h * 3), rgb(base.size());
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0, 1);
  for (int f = 0; f < frames; ++f) {
    // A slow drift of the view and noise that grows with the darkness of the pixel,
    // as in a sensor.
    View(photo, 100 + 0.5 * f, 80 + 0.25 * f, 1.2 * w, w, h, base);
    for (std::size_t i = 0; i < base.size(); i += 3) {
      const double level = (base[i] + base[i + 1] + base[i + 2]) / 3;
      // Sigma runs from 3 at white to 9 at black.
      const double sigma = 3 + 6 * (1 - level / 255);
      // This part is shared by the three channels and so mostly disturbs brightness; the smaller
      // draw per channel below adds colour noise. Results may leave 0 to 255 and are clamped only
      // in ToYuv.
      const double common = noise(random) * sigma * 0.7;
      for (int k = 0; k < 3; ++k) rgb[i + k] = base[i + k] + common + noise(random) * sigma * 0.5;
    }
    s.frames.push_back(ToYuv(rgb, w, h));
  }
  return s;
}

// Reads up to the given number of frames, or the whole file when frames is 0. A shorter file still
// succeeds as long as it yields one frame.
bool LoadY4m(const std::string& path, int frames, Source& source, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot open " + path;
    return false;
  }
  tools::Y4mReader reader;
  if (!reader.Open(file, path, false, error)) return false;
  if (reader.width() % 2 != 0 || reader.height() % 2 != 0) {
    *error = path + ": the benchmark takes pictures of even size";
    return false;
  }
  source = Source{std::filesystem::path(path).stem().string(), reader.width(), reader.height(), {}};
  tools::InputPicture picture;
  while (frames == 0 || static_cast<int>(source.frames.size()) < frames) {
    if (!reader.Next(picture, error)) break;
    source.frames.push_back(Frame420{picture.y, picture.cb, picture.cr});
  }
  // Next returns false both at the end and on a failure, so the error text tells them apart. After
  // a failure source keeps the frames read so far.
  return error->empty() && !source.frames.empty();
}

}  // namespace zarn::bench
