// The frame trace: when the environment variable ZARNPLAY_TRACE names a file, the player
// appends to it one line per frame it presents, "frame N CRC" (N the movie's frame
// number from 1, CRC the CRC-32 of the decoded luma plane cropped to the picture's width
// and height, row after row, as 8 hex digits), "movie NAME" when a movie opens, "exit
// CODE" when the run ends, and "focus lost" when losing the focus pauses a playing movie
// (no /J) and "focus back" when getting it back lets it play on, so that a run waiting for
// the focus is told from one that is stuck. Nothing else about playback changes when it
// is set.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/crc32.h"
#include "core/movie_face.h"

namespace zarn::player {

inline constexpr const char kTraceVariable[] = "ZARNPLAY_TRACE";

using zarn::Crc32;
// The CRC-32 of the newest decoded picture's luma plane, frameWidth x frameHeight.
std::uint32_t LumaCrc(const Movie& movie);

class FrameTrace {
 public:
  FrameTrace() = default;
  ~FrameTrace();
  FrameTrace(const FrameTrace&) = delete;
  FrameTrace& operator=(const FrameTrace&) = delete;

  // Starts appending to the file (null or empty: no trace). False when it cannot be opened.
  bool Open(const char* fileName);
  bool active() const { return file_ != nullptr; }

  void MovieOpened(const char* name);
  void FramePresented(const Movie& movie);
  void FocusChanged(bool gained);
  void Exit(int code);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace zarn::player
