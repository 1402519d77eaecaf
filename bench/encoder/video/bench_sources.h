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
Source MakeZoomFades(const std::vector<Photo>& photos, std::uint32_t width, std::uint32_t height, int frames);
Source MakeCartoon(std::uint32_t width, std::uint32_t height, int frames);
Source MakeNoise(const Photo& photo, std::uint32_t width, std::uint32_t height, int frames);

}  // namespace zarn::bench
