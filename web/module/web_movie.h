// The record behind ZarnWebMovie: the file, the open movie, the chosen track's decoder,
// the cursor over the frames and the buffers the steps hand out. Everything is taken
// when the movie opens (the RGBA pixels at the first conversion); a step allocates
// nothing.
#pragma once
#include <cstdint>

#include "web/module/frame_map.h"
#include "web/module/zarn_web.h"

namespace zarn::web {

inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// The most sound one step hands out: a frame's part beyond it is dropped (as the
// library's own sound ring drops what does not fit).
inline constexpr std::uint32_t kMaxStepSound = 4u << 20;

// Where the next step starts and what it decodes: packets from `next` on are loaded;
// their sound from soundFrom on, dropping what lies before the stream position
// soundSkip; the packets before seekTo for their sound only, then the library's seek
// to frame seekTo (kNone: none pending), then every picture.
struct Cursor {
  std::uint32_t next = 0;
  std::uint32_t loaded = kNone;  // the packet the movie has loaded
  std::uint32_t seekTo = kNone;
  std::uint32_t soundFrom = 0;
  std::uint64_t soundSkip = 0;
  bool ended = false;
};

}  // namespace zarn::web

struct ZarnWebMovie {
  std::uint8_t* image = nullptr;
  std::uint32_t imageBytes = 0;
  ZarnMovie* movie = nullptr;
  zarn::web::FrameMap map;
  ZarnWebInfo info{};
  ZarnWebTrackInfo* tracks = nullptr;  // trackCount entries
  ZarnTrackDecoder* decoder = nullptr; // of info.track
  zarn::web::Cursor cursor;
  // The step's sound, pcmCapacity bytes, and the stream position of its next byte.
  std::int16_t* pcm = nullptr;
  std::uint32_t pcmCapacity = 0;
  std::uint64_t soundPosition = 0;
  ZarnWebFrame frame{};
  // RGBA pixels for the 2D canvas (ZARN_WEB_RGBA), made at the first conversion.
  bool keepsPixels = false;
  bool checksums = false;  // ZARN_WEB_CHECKSUMS
  ZarnWebPixels pixels{};
  std::uint32_t picturesSinceConversion = 0;  // 2 or more: the next conversion is whole
  char error[256] = {};
};
