// The pictures of a WebM or Matroska file as zrn encode's picture input: the first video
// track, decoded, at a constant frame rate (the one asked for, else the track's own,
// else the one its first frames keep), pictures repeated or dropped where the file's
// times stray from it, and from `startNs` for `durationNs` (0: to the end). A track
// with alpha gives its alpha stream as the pictures' alpha planes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "tools/media/video_input.h"

namespace zarn::tools {

struct WebmPart {
  std::uint64_t startNs = 0;
  std::uint64_t durationNs = 0;  // 0: to the end
  std::uint32_t rateNumerator = 0, rateDenominator = 0;  // 0/0: the file's own
};

std::unique_ptr<VideoInput> OpenWebmVideo(const std::string& path, const WebmPart& part, std::string* error);

// The frame rate whose frames last `ns`: a whole number of frames a second or one in
// 1001ths when either fits within a microsecond (the nearest of them otherwise), else
// the exact ratio. False when ns is 0 or the rate would be out of range.
bool RateFromFrameDuration(std::uint64_t ns, std::uint32_t* numerator, std::uint32_t* denominator);

}  // namespace zarn::tools
