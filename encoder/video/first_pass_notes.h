// What a first pass leaves for the second, as text: the picture size and frame rate,
// then a line for every frame (its key flag, the lambda it was coded at, its bits and
// the lookahead's cost estimate):
//
//   zrn first pass 1
//   picture 640x480 rate 30/1
//   frame 0 key lambda 23.5 bits 120000 cost 340000
//   frame 1 inter lambda 30.25 bits 34000 cost 80000
//
// The reader takes only what the writer writes: frames numbered from 0 in order,
// positive finite lambdas, and sizes within the limits below; anything else is refused
// with the line it was found on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "encoder/video/rate_control.h"

namespace zarn::encoder {

struct FirstPassNotes {
  std::uint32_t width = 0, height = 0;
  std::uint32_t rateNumerator = 0, rateDenominator = 0;
  std::vector<FirstPassFrame> frames;
};

// The most frames a notes text may hold (more than a day at 60 frames a second).
inline constexpr std::size_t kMostFirstPassFrames = 10000000;

// The text's first two lines, and one frame's line (each ends with a newline).
std::string FirstPassHeader(std::uint32_t width, std::uint32_t height, std::uint32_t rateNumerator,
                            std::uint32_t rateDenominator);
std::string FirstPassLine(std::uint32_t number, const FirstPassFrame& frame);

// Reads a whole notes text. False with *error ("line N: what is wrong") when it is not
// one the writer makes.
bool ReadFirstPassNotes(const std::string& text, FirstPassNotes* notes, std::string* error);

}  // namespace zarn::encoder
