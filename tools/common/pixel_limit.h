// The largest picture the zrn commands read (--max-pixels): a number of pixels, width
// times height, so that a header cannot make a command take memory for a picture no
// data backs. Sides stay at most 16384 whatever it says, as the movie format has them.
#pragma once
#include <cstdint>
#include <string>

namespace zarn::tools {

// The limit, given as a number of pixels or as WIDTHxHEIGHT (1 to 16384 x 16384).
// False when it is neither.
bool ParsePixelLimit(const std::string& text, std::uint64_t* pixels);

// "16777216 pixels (4096 x 4096)" for a square limit, "N pixels" otherwise.
std::string PixelLimitText(std::uint64_t pixels);

}  // namespace zarn::tools
