// Reads a movie's whole layout from a file, for tools that describe a movie. The
// player does not use this: its opener reads through a stream reader into its own
// memory plan with the functions of format/format.h.
#pragma once
#include <cstdint>

#include "format/format.h"
#include "platform/file.h"

namespace zarn {

struct MovieFileInfo {
  std::uint64_t fileSize = 0;     // bytes of the whole file
  std::uint64_t movieOffset = 0;  // where the movie's first byte is in the file
  MovieHeader header{};
  MovieLayout layout{};
  AudioTrackInfo tracks;          // into `tables`
  FrameIndex index;               // into `tables`
  MovieFigures figures;
  // Owned: the track arrays and the index in one block, and the open file.
  std::uint32_t* tables = nullptr;
  platform::FileHandle file = platform::kNoFile;
};

// Opens `name` and reads the movie that starts `offset` bytes into it: header, the
// checks of format/format.h, track arrays, index and figures. None on success; otherwise
// the problem, whose text is also set as the last error text, and nothing is kept open.
// A name that cannot be opened, or a directory, is OpenFailed.
FormatProblem InspectMovieFile(const char* name, std::uint64_t offset, MovieFileInfo* info);

// One track's audio part of a frame: its length in bytes and the PCM byte count it
// declares (0 for an empty part).
struct TrackPart {
  std::uint32_t length;
  std::uint32_t pcmBytes;
};

// Reads the audio parts of frame `frame` (0-based, below frameCount) into `parts`
// (trackCount entries). False when the packet cannot be read, its track parts run past
// its end, or a part is too short to hold its PCM count (1 to 3 bytes): the frame is
// damaged.
bool ReadTrackParts(const MovieFileInfo& info, std::uint32_t frame, TrackPart* parts);

// Closes the file and frees the tables; the record is left cleared.
void CloseMovieFileInfo(MovieFileInfo* info);

}  // namespace zarn
