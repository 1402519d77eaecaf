// Writes ZRN movies: header, the three track arrays, the frame index with its key-frame
// bits, and one packet per frame (each track's audio part, then the picture data).
//
// MovieWriter streams: packets go to the sink as frames are added, and the header and
// index are written at the end, when the frame count and the largest packet are known.
// The index has room for a number of frames reserved up front. BuildMovie and
// WriteMovieFile wrap it for tests that have all frames at hand.
//
// The writer lays the bytes out itself (it does not use format/format.h), so tests of the
// reading side check against an independent picture of the format.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace zarn::test {

// Byte offsets of the header fields.
enum HeaderField : std::uint32_t {
  kSignatureField = 0,
  kRevisionField = 3,
  kRemainingSizeField = 4,
  kFrameCountField = 8,
  kLargestPacketField = 12,
  kIndexedFramesField = 16,
  kWidthField = 20,
  kHeightField = 24,
  kRateNumeratorField = 28,
  kRateDenominatorField = 32,
  kFlagsField = 36,
  kTrackCountField = 40,
};
inline constexpr std::uint32_t kHeaderBytes = 44;

// A track's format word: rate in bits 0-15, stereo bit 29, 16-bit bit 30, playable bit 31.
std::uint32_t TrackFormatWord(std::uint32_t sampleRate, std::uint32_t channels, std::uint32_t bits,
                              bool playable = true);

struct MovieTrackParams {
  std::uint32_t bufferSize = 0;  // most PCM bytes one packet yields
  std::uint32_t format = 0;      // see TrackFormatWord
  std::uint32_t id = 0;
};

struct MovieParams {
  char revision = 'i';  // 'f' to 'i'; any other letter writes a movie no reader accepts
  std::uint32_t width = 64;
  std::uint32_t height = 48;
  std::uint32_t rateNumerator = 15;
  std::uint32_t rateDenominator = 1;
  std::uint32_t flags = 0;  // picture flags (Grayscale, HasAlpha, scaling mode)
  std::vector<MovieTrackParams> tracks;
};

// Where a movie's bytes go. Writes land at absolute positions (the header is written
// last, over the space kept for it).
class MovieSink {
 public:
  virtual ~MovieSink() = default;
  virtual bool Write(std::uint64_t position, const void* bytes, std::size_t size) = 0;
};

// Keeps the movie in memory; bytes before `prefix` can hold anything (a movie stored
// inside a larger file): positions are then shifted by the prefix's size.
class MemorySink : public MovieSink {
 public:
  MemorySink() = default;
  explicit MemorySink(std::vector<std::uint8_t> prefix);
  bool Write(std::uint64_t position, const void* bytes, std::size_t size) override;
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t base_ = 0;
};

// Writes into a file, created or emptied on construction; `prefix` is written first
// and the movie follows it.
class FileSink : public MovieSink {
 public:
  explicit FileSink(const std::string& path, std::span<const std::uint8_t> prefix = {});
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  bool ok() const { return file_ != nullptr && ok_; }
  bool Write(std::uint64_t position, const void* bytes, std::size_t size) override;
  // Flushes and closes; false when anything failed.
  bool Close();

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t base_ = 0;
  bool ok_ = true;
};

// One frame: its key bit, the audio part of each track (tracks past the list, or with
// empty parts, have no audio in this frame) and the picture data.
struct MovieFrame {
  bool key = false;
  std::vector<std::vector<std::uint8_t>> audio;
  std::vector<std::uint8_t> picture;
};

// An audio part: the u32 count of PCM bytes it yields, then the coded blocks.
std::vector<std::uint8_t> AudioPart(std::uint32_t pcmBytes, std::span<const std::uint8_t> blocks);

class MovieWriter {
 public:
  // Starts a movie whose index has room for `reservedFrames` frames; the packets start
  // right after it.
  MovieWriter(MovieSink& sink, const MovieParams& params, std::uint32_t reservedFrames);

  // Appends one frame's packet. `audio` holds one part per track (fewer = the rest
  // have none). A packet of odd size gets one 0 byte after its picture data, since
  // packets start on even offsets. False once the index is full, the movie would pass 4 GiB, or the sink fails.
  bool AddFrame(bool key, std::span<const std::span<const std::uint8_t>> audio,
                std::span<const std::uint8_t> picture);
  bool AddFrame(const MovieFrame& frame);

  // Writes the header (frame count = frames added, the largest packet), the track
  // arrays and the index. Index entries of reserved frames never added point at the end.
  bool Finish();

  std::uint32_t framesAdded() const { return static_cast<std::uint32_t>(entries_.size()); }
  std::uint32_t dataOffset() const { return dataOffset_; }
  // The bytes written so far (the whole movie once finished).
  std::uint64_t size() const { return end_; }

 private:
  MovieSink& sink_;
  MovieParams params_;
  std::uint32_t reserved_;
  std::uint32_t dataOffset_;
  std::uint64_t end_;
  std::uint32_t largestPacket_ = 0;
  bool ok_ = true;
  std::vector<std::uint32_t> entries_;
  std::vector<std::uint8_t> packet_;
};

// The whole movie in memory, with an index sized for exactly these frames.
std::vector<std::uint8_t> BuildMovie(const MovieParams& params, const std::vector<MovieFrame>& frames);
// The same written to a file after `prefix` (the movie then starts at prefix.size()).
bool WriteMovieFile(const std::string& path, const MovieParams& params,
                    const std::vector<MovieFrame>& frames,
                    std::span<const std::uint8_t> prefix = {});

// Little-endian u32 access to built bytes, for tests that damage or inspect a movie.
void PutWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);
std::uint32_t GetWord(const std::vector<std::uint8_t>& bytes, std::size_t offset);
// Writes bytes to a file as they are; false on failure.
bool WriteBytesFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace zarn::test
