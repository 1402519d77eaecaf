// Test movies for the movie core: real picture data (solid planes in chosen colours)
// and real audio blocks, written by the test writers, plus an in-memory reader kind.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/movie.h"
#include "tests/support/movie_writer.h"

namespace zarn::test {

// One frame's picture: every plane a single colour, or (changed = false) a frame that
// copies the previous picture block by block.
struct SolidPicture {
  std::uint8_t y = 16, cr = 128, cb = 128, alpha = 255;
  bool changed = true;
};

// One track's audio in one frame: `blocks` coded blocks yielding pcmBytes (0 = the
// blocks' whole output). level picks each block's content.
struct FrameSound {
  std::uint32_t blocks = 0;
  std::uint32_t pcmBytes = 0;
  std::int32_t level = 1000;
};

struct CoreMovie {
  MovieParams params;
  std::vector<SolidPicture> pictures;         // one per frame
  std::vector<std::vector<FrameSound>> sound;  // per frame, per track (may be shorter)
  bool allKey = false;                         // every frame a key frame (else only frame 0)
  std::uint32_t padding = 0;                   // bytes after each frame's picture data
};

// Picture data for one frame of the movie's size, revision and flags.
std::vector<std::uint8_t> SolidPictureData(const MovieParams& params, const SolidPicture& picture);
// An audio part of `blocks` blocks for a track of that rate and channel count.
std::vector<std::uint8_t> SoundPart(std::uint32_t rate, std::uint32_t channels, const FrameSound& sound);
// The movie's bytes.
std::vector<std::uint8_t> BuildCoreMovie(const CoreMovie& movie);

// A movie of `frames` frames, `width` x `height`, each frame's luma a different colour
// (20 + 7 x frame index), Cr 100 + index, Cb 150 - index, alpha 200 + index.
CoreMovie PictureMovie(std::uint32_t width, std::uint32_t height, std::uint32_t frames, char revision = 'i');
// The same with one 16-bit track at `rate` Hz (mono unless stereo): each frame carries
// `blocksPerFrame` blocks, the first frame `firstBlocks`.
CoreMovie SoundMovie(std::uint32_t frames, std::uint32_t rate, std::uint32_t blocksPerFrame, std::uint32_t firstBlocks,
                     bool sixteenBit = true, bool stereo = false);

// The PCM a fresh decoder makes of every frame's part of that track, in frame order.
std::vector<std::uint8_t> ExpectedTrackPcm(const CoreMovie& movie, std::uint32_t track);

// A unique temporary file path, and one that is removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string& stem);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  const char* c_str() const { return path_.c_str(); }

 private:
  std::string path_;
};

// Writes the bytes to a temporary file and opens the movie from it.
Movie* OpenBytes(const std::vector<std::uint8_t>& bytes, OpenFlags flags, TempFile& file);

// An in-memory reader kind for the reader factory: reads from the image registered
// with UseMemoryDevice. Counts its closes.
bool MemoryReaderFactory(StreamReader* reader, const void* source, OpenFlags flags);
void UseMemoryDevice(const std::vector<std::uint8_t>* image);
std::uint32_t MemoryReaderCloses();

}  // namespace zarn::test
