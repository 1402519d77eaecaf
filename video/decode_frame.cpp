#include "video/decode_frame.h"

namespace zarn {

const std::uint8_t* DecodeVideoFrame(const PlaneSet&, const PlaneSet&, std::uint8_t*,
                                     const std::uint8_t*, std::uint8_t*, std::uint32_t,
                                     std::uint32_t, std::uint32_t, std::uint32_t,
                                     const std::uint8_t* videoData, std::uint32_t, bool,
                                     const ValueStreamBuffers&, OpenFlags, OpenFlags) {
  return videoData;
}

}  // namespace zarn
