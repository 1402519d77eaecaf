// The ZRN movie layout: a 44-byte header, three per-track arrays, the frame index and
// then one packet per frame (each track's audio part, then the picture data).
//
// Everything here works on bytes and words the caller has already read into its own
// memory, so the opener can read through any stream and place the tables in its own
// memory plan. All multi-byte values are little-endian u32; offsets count from the
// movie's first byte (not the file's, for a movie stored inside another file).
#pragma once
#include <cstdint>

#include "base/open_flags.h"

namespace zarn {

inline constexpr std::uint32_t kMovieHeaderSize = 44;
// The index entry bit that marks a key frame (a frame that decodes on its own).
inline constexpr std::uint32_t kKeyFrameBit = 1;

// Track format word: sample rate in bits 0-15, then three flag bits.
inline constexpr std::uint32_t kTrackRateMask = 0xFFFF;
inline constexpr std::uint32_t kTrackStereo = 1u << 29;
inline constexpr std::uint32_t kTrackSixteenBit = 1u << 30;
inline constexpr std::uint32_t kTrackPlayable = 1u << 31;

// Header flag bits the system reads share their positions with the open flags:
// Grayscale (0x20000), HasAlpha (0x100000) and the scaling mode in bits 28-30.

// Limits beyond which a header is taken as damaged. The picture limit keeps the
// plane arithmetic of the opener inside 32 bits; the rate limit bounds the
// per-second statistics histories the opener sizes from the rounded rate.
inline constexpr std::uint32_t kMaxPictureSide = 16384;
inline constexpr std::uint32_t kMaxRoundedFps = 10000;
// The largest picture (width x height) that is decoded, played or encoded unless the
// caller raises the limit: what a header declares is taken as memory before any data
// backs it, so the default keeps a damaged or hostile header to some 100 MB.
inline constexpr std::uint32_t kDefaultMaxPicturePixels = 4096 * 4096;
// The most PCM bytes one track part yields, whatever its track's buffer size says (a
// minute and a half of 48 kHz stereo): a damaged size cannot take all memory.
inline constexpr std::uint32_t kMostTrackPartBytes = 16u << 20;

// The 44-byte header, field by field, in file order.
struct MovieHeader {
  char signature[3];            // "ZRN"
  char revision;                // 'f', 'g', 'h' or 'i'
  std::uint32_t remainingSize;  // movie size in bytes minus 8
  std::uint32_t frameCount;     // frames to play; 0 = none written yet
  std::uint32_t largestPacket;  // bytes of the largest frame packet
  std::uint32_t indexedFrames;  // frames listed in the index (sizes the index)
  std::uint32_t width;          // coded picture size
  std::uint32_t height;
  std::uint32_t rateNumerator;  // frames per second = numerator / denominator
  std::uint32_t rateDenominator;
  std::uint32_t flags;          // picture flags
  std::uint32_t trackCount;     // audio tracks, 0 or more
};

// The three per-track arrays, trackCount words each, as they follow the header.
struct AudioTrackInfo {
  std::uint32_t trackCount = 0;
  const std::uint32_t* trackBufferSize = nullptr;  // most PCM bytes one packet yields
  const std::uint32_t* trackFormat = nullptr;      // rate and flag bits (see above)
  const std::uint32_t* trackId = nullptr;          // the id a track is chosen by
};

// The frame index: indexedFrames + 1 raw entries. Entry k with bit 0 cleared is the
// offset of packet k (bit 0 set = key frame); the last one is the end of the last packet.
struct FrameIndex {
  const std::uint32_t* entries = nullptr;
  std::uint32_t indexedFrames = 0;
};

// One frame's packet as read: [entry k, entry k + 1) of the movie.
struct FramePacket {
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
};

// A stretch of a packet: one track's audio bytes, or the picture data.
struct PacketPart {
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
};

// Where the pieces of a movie lie, worked out from an accepted header.
struct MovieLayout {
  std::uint32_t trackArrayBytes;    // bytes of each of the three track arrays
  std::uint32_t trackArraysOffset;  // 44
  std::uint32_t indexEntries;       // indexedFrames + 1
  std::uint32_t indexBytes;         // 4 x indexEntries
  std::uint32_t indexOffset;        // 44 + 12 x trackCount
  std::uint32_t dataOffset;         // where the first packet starts
  std::uint64_t movieSize;          // remainingSize + 8
};

// Why a movie was refused. Each reason has the system's text (what an opener reports
// through SetLastErrorText) and a short detail for tools that explain more.
enum class FormatProblem : std::uint8_t {
  None,
  OpenFailed,            // "Error opening file."
  NotZarn,               // "Not a Zarn file."
  NoFrames,              // "The file doesn't contain any compressed frames yet."
  // "The file is damaged." for all of these:
  Truncated,             // the file ends before the movie does
  BadFrameRate,          // zero denominator, or a rate no movie has
  BadPictureSize,        // zero or oversized picture
  FrameCountAboveIndex,  // more frames than the index lists
  TablesPastEnd,         // track arrays and index run past the end of the movie
  PacketSizeTooLarge,    // the largest packet is larger than the movie's data
  IndexBeforeData,       // the first packet starts inside the tables
  IndexDecreases,        // a packet ends before it starts
  IndexPastEnd,          // a packet runs past the end of the movie
  PacketAboveLargest,    // a packet is larger than the header's largest packet
  OutOfMemory,           // "Out of memory." (only the file inspector reports it)
  MovieTooLarge,         // "The file is damaged.": the movie's end does not fit a 32-bit offset
};

// The start of the text of an open that refuses a picture larger than its limit; the
// full text says the size: "The picture is too large: 16384 x 16384 pixels, more than
// the 16777216 this open takes."
inline constexpr const char* kPictureTooLargeText = "The picture is too large:";

// The system's text for a problem ("" for None).
const char* FormatProblemText(FormatProblem problem);
// A short lower-case explanation, e.g. "the frame index decreases" ("" for None and
// for problems whose text says it all).
const char* FormatProblemDetail(FormatProblem problem);

// --- The header -------------------------------------------------------------------

// Reads the header from the first `size` bytes of the movie (size < 44 when the file
// is shorter). Accepts only "ZRN" + 'f'..'i' and a nonzero frame count: NotZarn for a
// wrong or missing signature, Truncated for a good signature without a whole header,
// NoFrames for frameCount 0. `header` is filled whenever 44 bytes were given.
FormatProblem ReadMovieHeader(const void* bytes, std::uint32_t size, MovieHeader* header);

// Size of the source from the movie's first byte when the caller does not know it
// (a stream without a size, or a memory image); only the header's own sizes are then checked.
inline constexpr std::uint64_t kUnknownSourceSize = ~std::uint64_t{0};

// The further checks on an accepted header, made before anything is allocated from its
// counts: rate, picture size, frame count against the index, the movie's end within
// a 32-bit offset, tables and the largest packet within the movie, the movie within the
// source's `sourceSize` bytes.
FormatProblem CheckMovieHeader(const MovieHeader& header, std::uint64_t sourceSize);

// The layout of a header that CheckMovieHeader accepted.
MovieLayout GetMovieLayout(const MovieHeader& header);

// Working flags for the revision letter: EarlyRevision and ChromaSwapped for 'f' and
// 'g', EarlyRevision for 'h', none for 'i'.
OpenFlags RevisionFlags(char revision);

// --- Tables -----------------------------------------------------------------------

// Turns `count` little-endian words read from the file into host words, in place
// (nothing to do on a little-endian host).
void WordsFromFile(std::uint32_t* words, std::uint32_t count);

// Views of the three track arrays laid out one after the other from `words`
// (3 x trackCount words, as read from offset 44).
AudioTrackInfo TrackArraysAt(const std::uint32_t* words, std::uint32_t trackCount);

// Checks the entries playback uses (0 .. frameCount) against the accepted header:
// the first packet after the tables, no packet ending before it starts or past the end
// of the movie, none larger than largestPacket.
FormatProblem CheckFrameIndex(const MovieHeader& header, const FrameIndex& index);
// How many of the first frameCount frames of a checked index end within the first
// `available` bytes of the movie (a file cut short holds those whole).
std::uint32_t WholeFramesWithin(const std::uint32_t* entries, std::uint32_t frameCount, std::uint64_t available);

inline std::uint32_t EntryOffset(std::uint32_t entry) { return entry & ~kKeyFrameBit; }
inline bool IsKeyEntry(std::uint32_t entry) { return (entry & kKeyFrameBit) != 0; }
// Packet k's offset, size and key bit (k < indexedFrames, on a checked index).
inline std::uint32_t PacketOffset(const FrameIndex& index, std::uint32_t k) {
  return EntryOffset(index.entries[k]);
}
inline std::uint32_t PacketSize(const FrameIndex& index, std::uint32_t k) {
  return EntryOffset(index.entries[k + 1]) - EntryOffset(index.entries[k]);
}
inline bool IsKeyFrame(const FrameIndex& index, std::uint32_t k) { return IsKeyEntry(index.entries[k]); }

// --- Track format words -------------------------------------------------------------

inline std::uint32_t TrackSampleRate(std::uint32_t format) { return format & kTrackRateMask; }
inline std::uint32_t TrackChannels(std::uint32_t format) { return (format & kTrackStereo) ? 2 : 1; }
inline std::uint32_t TrackBits(std::uint32_t format) { return (format & kTrackSixteenBit) ? 16 : 8; }
inline bool TrackPlayable(std::uint32_t format) { return (format & kTrackPlayable) != 0; }
// rate x (bits / 8) x channels.
inline std::uint32_t TrackBytesPerSecond(std::uint32_t format) {
  return TrackSampleRate(format) * (TrackBits(format) / 8) * TrackChannels(format);
}

// --- Packets ------------------------------------------------------------------------

// Walks a packet's parts: for each track in header order a u32 length L and L audio
// bytes, then the picture data up to the end of the packet.
struct PacketWalk {
  const std::uint8_t* next = nullptr;  // the next unread byte
  std::uint32_t left = 0;              // bytes of the packet not yet walked
  std::uint32_t tracksLeft = 0;        // track parts not yet walked
  bool damaged = false;                // a length ran past the end of the packet
};

PacketWalk StartPacketWalk(const FramePacket& packet, std::uint32_t trackCount);
// The next track's audio bytes (size 0 = none in this frame). False when no track part
// is left or the packet is too short for it (the walk is then marked damaged).
bool NextTrackPart(PacketWalk* walk, PacketPart* audio);
// The picture data: what remains once every track part is walked (the remaining track
// parts are stepped over first). False when the packet is damaged.
bool PicturePart(PacketWalk* walk, PacketPart* picture);

// Both at once: the chosen track's audio (size 0 when the frame has none, or when
// `track` is not below trackCount) and the picture data. False when damaged.
bool SplitFramePacket(const FramePacket& packet, std::uint32_t trackCount, std::uint32_t track,
                      PacketPart* audio, PacketPart* picture);

// --- Derived figures ------------------------------------------------------------------

// (numerator + denominator / 2) / denominator, at least 1 (1 also for a zero denominator).
std::uint32_t RoundedFps(std::uint32_t rateNumerator, std::uint32_t rateDenominator);

struct PeakRate {
  std::uint32_t bytes = 0;  // most bytes in any roundedFps consecutive packets
  std::uint32_t frame = 0;  // 0-based frame where that second starts
};
// The peak one-second data rate over the raw entries 0 .. frameCount of a checked index.
// A movie shorter than roundedFps + 1 frames, or one whose differences are all 0, gets
// its whole data scaled to one second, at frame 0.
PeakRate ComputePeakRate(const std::uint32_t* entries, std::uint32_t frameCount,
                         std::uint32_t roundedFps);

// True when each of the first frameCount entries is a key frame.
bool AllKeyFrames(const std::uint32_t* entries, std::uint32_t frameCount);
std::uint32_t CountKeyFrames(const std::uint32_t* entries, std::uint32_t frameCount);

// (remainingSize - first packet offset) x rateNumerator / (frameCount x rateDenominator),
// with the header's rate; bytes per second.
std::uint32_t AverageDataRate(std::uint32_t remainingSize, std::uint32_t firstEntry,
                              std::uint32_t frameCount, std::uint32_t rateNumerator,
                              std::uint32_t rateDenominator);
// (remainingSize - first packet offset) / frameCount.
std::uint32_t AverageFrameSize(std::uint32_t remainingSize, std::uint32_t firstEntry,
                               std::uint32_t frameCount);
// A track's whole sound in PCM bytes: bytesPerSecond x frameCount x rateDenominator /
// rateNumerator (0 for a zero numerator). Like every figure here it saturates at
// 0xFFFFFFFF rather than wrap.
std::uint32_t TotalPcmBytes(std::uint32_t bytesPerSecond, std::uint32_t frameCount,
                            std::uint32_t rateNumerator, std::uint32_t rateDenominator);

// The figures a tool or the summary shows, all from a checked header and index.
struct MovieFigures {
  std::uint32_t roundedFps = 1;
  PeakRate peak;
  bool allKeyFrames = false;
  std::uint32_t keyFrames = 0;         // key frames among the first frameCount
  std::uint32_t biggestPacket = 0;     // the largest packet the index really has
  std::uint32_t biggestPacketFrame = 0;
  std::uint32_t averageDataRate = 0;   // bytes per second
  std::uint32_t averageFrameSize = 0;  // bytes
};
MovieFigures ComputeMovieFigures(const MovieHeader& header, const FrameIndex& index);

}  // namespace zarn
