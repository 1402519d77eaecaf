// DecodeVideoFrame: the video decoder's single entry point.
//
// One call decodes one frame's picture data: the optional alpha plane, the luma plane
// and (unless Grayscale) the two chroma planes, each from its own bit stream, into the
// current picture buffer, reading the reference buffer (the previously decoded frame)
// for the block types that copy from it, and sets to 1 every ChangedMap cell it draws.
//
// Layout of the picture data:
//   alpha section   when the header flags have HasAlpha: a u32 byte count that
//                   includes its own 4 bytes, then the alpha plane's bit stream;
//                   decoded only when the working flags have HasAlpha too
//   luma length     unless EarlyRevision: a u32 byte count of the luma section,
//                   including these 4 bytes
//   luma plane      bit stream
//   Cr, Cb planes   bit streams, each starting where the previous one's reader
//                   stopped (not with Grayscale)
//
// The data comes from a file and is not trusted: reads past videoBytes return zero
// bits, a plane start or length word outside the data skips that plane and the rest
// of the frame, and every malformed stream ends its plane with the blocks drawn so far.
// The decoder never reads or writes outside the buffers it is given, always terminates,
// allocates nothing and keeps no state between calls.
#pragma once
#include <cstdint>

#include "base/open_flags.h"
#include "video/plane_set.h"
#include "video/value_stream_buffers.h"
#include "video/video_checks.h"

namespace zarn {

struct DecodeWorkers;

// The pictures a frame is decoded into and from.
struct VideoPictures {
  // Picture buffers of lumaPitch x lumaRows luma (PlaneSetAt). They may be the same
  // buffer when every frame is a key frame. A null reference plane reads the current one.
  PlaneSet current;
  PlaneSet reference;
  // lumaPitch x lumaRows alpha planes, used only when the alpha plane is decoded (null
  // current alpha: the alpha section is skipped).
  std::uint8_t* currentAlpha;
  const std::uint8_t* referenceAlpha;
  // (lumaPitch / 16) x (lumaRows / 16) bytes, row-major; the caller clears it, the
  // decoder only writes 1s.
  std::uint8_t* changedMap;
  // The coded picture size from the header.
  std::uint32_t frameWidth, frameHeight;
  // The picture buffers' geometry (PlaneGeometryFor; multiples of 16).
  std::uint32_t lumaPitch, lumaRows;
};

// One frame's coded picture data, as its movie reads it.
struct CodedVideoFrame {
  const std::uint8_t* data;  // the picture data (after the audio parts of its packet)
  std::uint32_t size;
  bool keyFrame;             // the frame's key-frame bit; the decoding does not depend on it
  // The movie's working flags and its header's flags (EarlyRevision, Grayscale and
  // HasAlpha are read).
  OpenFlags workingFlags, headerFlags;
};

// buffers: the nine value-stream buffers, sized with ValueStreamCapacities(lumaPitch).
// checks: the checking mode (video_checks.h): when not null, every guard that fires
//   adds one to its count; a well-formed frame leaves every count 0. Null (the
//   default, and what playback passes) costs nothing.
// workers: a set of decode threads (decode_workers.h) made for this picture size, or
//   null; used when the reference buffers are not the current ones and there are no
//   checks (the pictures are the same either way).
// Returns the address of the word after the last plane decoded, never beyond
// frame.data + frame.size.
const std::uint8_t* DecodeVideoFrame(const VideoPictures& pictures, const CodedVideoFrame& frame,
                                     const ValueStreamBuffers& buffers, VideoChecks* checks = nullptr,
                                     DecodeWorkers* workers = nullptr);

}  // namespace zarn
