// Writes a whole ZRN movie from coded pictures and coded audio blocks: the header with
// its sizes, the three track arrays, the frame index with its key-frame bits, and one
// packet per frame (each track's audio part: its PCM byte count, then whole blocks;
// then the picture data).
//
// Sound runs three quarters of a second ahead of the pictures, as the player's sound
// ring expects: the packet of frame k (from 0) carries whole blocks until its track
// has yielded at least rate x (3/4 + k / fps) sample frames, so the first packet holds
// about 0.75 s and each later one what keeps that lead; once the sound is all given,
// the remaining packets have none. A block that yields less than a full block (the
// last one of a stream) ends its packet's audio, since a packet's PCM count can only
// cut its last block: it must be the track's last block.
//
// It streams: packets are written as soon as every track has the audio they need, so
// a caller that gives each frame's sound with its picture keeps about 0.75 s of pictures
// waiting here (the frames wait for the sound that runs ahead of them), and one that
// gives the sound first keeps none. Should a track fall further behind than 1.5 s of
// frames, the oldest frame goes out with what that track has. The index (4 bytes a
// frame) stays in memory and is written at the end with the header. Room for the index
// is kept from the expected frame count; a movie with more frames moves its packets on
// at the end, in pieces, and one with fewer keeps the spare entries, pointing at the
// movie's end (indexedFrames counts them).
//
// Typical use:
//   MovieWriter writer;
//   if (!writer.Start(output, settings)) fail(writer.error());
//   per frame: writer.AddAudioBlock(track, ...) for the blocks coded so far,
//              writer.AddFrame(picture, size, key);
//   if (!writer.Finish()) fail(writer.error());
// Every failure (a write that fails, a disk that is full, a movie past 4 GiB) sticks:
// later calls fail too, and error() says what happened.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "format/movie_output.h"

namespace zarn {

struct MovieWriterTrack {
  std::uint32_t id = 0;
  std::uint32_t rate = 22050;   // Hz, 1 to 65535
  std::uint32_t channels = 1;   // 1 or 2
  bool eightBitOutput = false;  // the sound output runs at 8 bits (format bit 30 clear)
  bool playable = true;         // format bit 31
};

struct MovieWriterSettings {
  char revision = 'i';  // 'f' to 'i'
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rateNumerator = 15;  // frames per second = numerator / denominator
  std::uint32_t rateDenominator = 1;
  std::uint32_t flags = 0;           // Grayscale 0x20000, HasAlpha 0x100000, scaling mode in bits 28-30
  std::vector<MovieWriterTrack> tracks;
  std::uint32_t expectedFrames = 0;  // room kept for the index
};

// The track format word: rate, stereo bit 29, 16-bit output bit 30, playable bit 31.
std::uint32_t TrackFormatWordFor(const MovieWriterTrack& track);
// The PCM bytes one full block of a track yields: 2 x (N - N / 16).
std::uint32_t FullBlockPcmBytes(std::uint32_t rate, std::uint32_t channels);

class MovieWriter {
 public:
  MovieWriter() = default;
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;

  // Checks the settings and writes nothing yet. False with error() on bad settings.
  bool Start(MovieOutput& output, const MovieWriterSettings& settings);
  // One coded block of a track, in stream order: `size` bytes (whole words) yielding
  // `pcmBytes` (even, at most a full block's; less only for the track's last block).
  bool AddAudioBlock(std::uint32_t track, const std::uint8_t* bytes, std::uint32_t size, std::uint32_t pcmBytes);
  // The next frame's picture data and key bit.
  bool AddFrame(const std::uint8_t* picture, std::uint32_t size, bool key);
  // Writes every frame still waiting, then the header, track arrays and index.
  bool Finish();

  const char* error() const { return error_; }
  std::uint32_t framesAdded() const { return framesAdded_; }
  std::uint32_t framesWritten() const { return static_cast<std::uint32_t>(entries_.size()); }
  std::uint32_t framesWaiting() const { return static_cast<std::uint32_t>(waiting_.size()); }
  // After Finish: the movie's size, its largest packet, and per track the most PCM
  // bytes one packet yields.
  std::uint64_t movieSize() const { return end_; }
  std::uint32_t largestPacket() const { return largestPacket_; }
  std::uint32_t trackBufferSize(std::uint32_t track) const;

 private:
  struct Block {
    std::uint32_t size, pcmBytes;
  };
  struct Track {
    MovieWriterTrack info;
    std::uint32_t fullBlock = 0;
    std::vector<std::uint8_t> bytes;  // the queued blocks' bytes, from `head` on
    std::size_t head = 0;
    std::deque<Block> blocks;
    std::uint64_t queuedPcm = 0;   // PCM bytes of the queued blocks
    std::uint64_t writtenPcm = 0;  // PCM bytes given in packets so far
    std::uint32_t largestPcm = 0;  // the most one packet yields
    bool ended = false;            // a short block came: the track's sound is all given
    // The sample frames the track must have yielded by the end of the next packet:
    // (3/4 + k / fps) x rate = whole + over / (4 x rateNumerator).
    std::uint64_t targetWhole = 0, targetOver = 0;
    std::uint64_t stepWhole = 0, stepOver = 0;  // the same per packet
    std::uint64_t TargetPcm() const;
  };
  struct Frame {
    std::vector<std::uint8_t> picture;
    bool key = false;
  };

  bool Fail(const char* text);
  // Whether the oldest waiting frame's packet has all the sound it owes.
  bool FrameReady() const;
  bool WriteWaiting(bool force);
  bool WritePacket(Frame& frame, bool last);
  bool MoveData(std::uint64_t from, std::uint64_t to, std::uint64_t size);

  MovieOutput* output_ = nullptr;
  MovieWriterSettings settings_;
  std::vector<Track> tracks_;
  std::deque<Frame> waiting_;
  std::vector<Frame> spare_;  // buffers of written frames, for reuse
  std::vector<std::uint8_t> packet_;
  std::vector<std::uint32_t> entries_;
  std::uint32_t reserved_ = 0;      // index entries the room was kept for
  std::uint64_t dataOffset_ = 0;    // where packets start while writing
  std::uint64_t end_ = 0;
  std::uint32_t largestPacket_ = 0;
  std::uint32_t framesAdded_ = 0;
  std::uint32_t waitLimit_ = 0;     // frames that may wait for sound
  bool started_ = false, finished_ = false, failed_ = false;
  bool audioEnded_ = false;         // Finish: every track has given all its sound
  const char* error_ = "";
};

}  // namespace zarn
