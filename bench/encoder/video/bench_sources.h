// The benchmark's sources, made from photographs on the machine: a camera pan over a
// photograph, a zoom with cross-fades between photographs, a cartoon-like scene of
// flat colours and sharp edges, and a photograph under sensor-like noise. Every frame
// is an 8-bit 4:2:0 picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo/jpeg_photo.h"

namespace zarn::bench {

struct Frame420 {
  std::vector<std::uint8_t> y, cb, cr;  // width x height, then (width / 2) x (height / 2)
};

struct Source {
  std::string name;
  std::uint32_t width = 0, height = 0;
  std::vector<Frame420> frames;
};

// An RGB photograph, read by the demo's JPEG reader.
using demo::Photo;

Source MakePan(const Photo& photo, std::uint32_t width, std::uint32_t height, int frames);
// Each photograph holds for `hold` frames while the view closes in by `zoom` of its
// width a frame, the last `fade` of them a cross-fade into the next one.
struct ZoomPlan {
  int hold = 30, fade = 10;
  double zoom = 0.006;
};
Source MakeZoomFades(const std::vector<Photo>& photos, std::uint32_t width, std::uint32_t height, int frames,
                     const ZoomPlan& plan = {});
Source MakeCartoon(std::uint32_t width, std::uint32_t height, int frames);
Source MakeNoise(const Photo& photo, std::uint32_t width, std::uint32_t height, int frames);

// The first `frames` pictures (all when 0) of a YUV4MPEG2 file of 4:2:0 pictures of even
// size, named after the file; false with *error otherwise.
bool LoadY4m(const std::string& path, int frames, Source& source, std::string* error);

}  // namespace zarn::bench
