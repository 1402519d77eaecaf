// Header, layout and table checks of the movie format.
#include "format/format.h"

#include <bit>

namespace zarn {

namespace {

// Reads a movie's header, checks that header and its frame index against the movie's size, and
// derives offsets, packet parts and statistics from them. ReadMovieHeader fills the header,
// CheckMovieHeader tests its numbers, GetMovieLayout turns them into offsets, and CheckFrameIndex
// tests the loaded index. That order matters, because the later functions compute with values the
// earlier ones have bounded. Packets are taken apart through a PacketWalk that the caller holds.
// Words are assembled byte by byte, so neither alignment nor the machine's byte order matters.
std::uint32_t LoadWord(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool IsRevision(std::uint8_t letter) { return letter >= 'f' && letter <= 'i'; }

// Bytes of the header, track arrays and index; 64-bit because hostile counts overflow 32.
std::uint64_t TablesEnd(const MovieHeader& header) {
  // Twelve bytes a track are three arrays of 32-bit words. The index has one entry more than it
  // has frames, so that the last frame has an end as well.
  return kMovieHeaderSize + 12 * std::uint64_t{header.trackCount} +
         4 * (std::uint64_t{header.indexedFrames} + 1);
}

std::uint32_t Saturate(std::uint64_t value) {
  return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

}  // namespace

// All kinds of structural damage share one sentence here, and FormatProblemDetail tells them
// apart.
const char* FormatProblemText(FormatProblem problem) {
  switch (problem) {
    case FormatProblem::None: return "";
    case FormatProblem::OpenFailed: return "Error opening file.";
    case FormatProblem::NotZarn: return "Not a Zarn file.";
    case FormatProblem::NoFrames: return "The file doesn't contain any compressed frames yet.";
    case FormatProblem::OutOfMemory: return "Out of memory.";
    case FormatProblem::Truncated:
    case FormatProblem::BadFrameRate:
    case FormatProblem::BadPictureSize:
    case FormatProblem::FrameCountAboveIndex:
    case FormatProblem::TablesPastEnd:
    case FormatProblem::PacketSizeTooLarge:
    case FormatProblem::IndexBeforeData:
    case FormatProblem::IndexDecreases:
    case FormatProblem::IndexPastEnd:
    case FormatProblem::PacketAboveLargest:
    case FormatProblem::MovieTooLarge: return "The file is damaged.";
  }
  // Reached only by a value that is none of the cases above.
  return "The file is damaged.";
}

const char* FormatProblemDetail(FormatProblem problem) {
  switch (problem) {
    case FormatProblem::Truncated: return "the file ends before the movie does";
    case FormatProblem::BadFrameRate: return "the frame rate is zero or impossible";
    case FormatProblem::BadPictureSize: return "the picture size is zero or too large";
    case FormatProblem::FrameCountAboveIndex: return "the frame count is larger than the frame index";
    case FormatProblem::TablesPastEnd: return "the track tables and frame index run past the end of the movie";
    case FormatProblem::PacketSizeTooLarge: return "the largest packet is larger than the movie's data";
    case FormatProblem::IndexBeforeData: return "the first frame starts inside the frame index";
    case FormatProblem::IndexDecreases: return "the frame index decreases";
    case FormatProblem::IndexPastEnd: return "the frame index points past the end of the movie";
    case FormatProblem::PacketAboveLargest: return "a frame is larger than the largest packet";
    case FormatProblem::MovieTooLarge: return "the movie's size does not fit a 32-bit offset";
    default: return "";
  }
}

// The fields are filled whenever enough bytes are given, even if the result is NotZarn or
// NoFrames. With fewer bytes the header is left untouched.
FormatProblem ReadMovieHeader(const void* bytes, std::uint32_t size, MovieHeader* header) {
  const auto* b = static_cast<const std::uint8_t*>(bytes);
  if (size >= kMovieHeaderSize) {
    header->signature[0] = static_cast<char>(b[0]);
    header->signature[1] = static_cast<char>(b[1]);
    header->signature[2] = static_cast<char>(b[2]);
    header->revision = static_cast<char>(b[3]);
    header->remainingSize = LoadWord(b + 4);
    header->frameCount = LoadWord(b + 8);
    header->largestPacket = LoadWord(b + 12);
    header->indexedFrames = LoadWord(b + 16);
    header->width = LoadWord(b + 20);
    header->height = LoadWord(b + 24);
    header->rateNumerator = LoadWord(b + 28);
    header->rateDenominator = LoadWord(b + 32);
    header->flags = LoadWord(b + 36);
    header->trackCount = LoadWord(b + 40);
  }
  // The size is tested before the four bytes are read. The signature comes before the length
  // check, so a short file of another kind is NotZarn, while a cut one with the right signature is
  // Truncated.
  if (size < 4 || b[0] != 'Z' || b[1] != 'R' || b[2] != 'N' || !IsRevision(b[3])) {
    return FormatProblem::NotZarn;
  }
  if (size < kMovieHeaderSize) return FormatProblem::Truncated;
  if (header->frameCount == 0) return FormatProblem::NoFrames;
  return FormatProblem::None;
}

// Tests the header against itself first and the source's size last, so Truncated means the header
// is consistent but the source is shorter than it says.
FormatProblem CheckMovieHeader(const MovieHeader& header, std::uint64_t sourceSize) {
  // A zero denominator needs its own test, since RoundedFps answers 1 for it and would let it
  // through.
  if (header.rateDenominator == 0 ||
      RoundedFps(header.rateNumerator, header.rateDenominator) > kMaxRoundedFps) {
    return FormatProblem::BadFrameRate;
  }
  if (header.width == 0 || header.height == 0 || header.width > kMaxPictureSide ||
      header.height > kMaxPictureSide) {
    return FormatProblem::BadPictureSize;
  }
  if (header.frameCount > header.indexedFrames) return FormatProblem::FrameCountAboveIndex;
  // The last index entry is the movie's size, and entries are 32-bit.
  if (header.remainingSize > 0xFFFFFFFFu - 8) return FormatProblem::MovieTooLarge;
  // remainingSize leaves out the first 8 bytes of the header, the signature and the size word
  // itself.
  const std::uint64_t movieSize = std::uint64_t{header.remainingSize} + 8;
  const std::uint64_t tablesEnd = TablesEnd(header);
  if (tablesEnd > movieSize) return FormatProblem::TablesPastEnd;
  // The subtraction cannot wrap, because tablesEnd was just found to be within movieSize.
  if (header.largestPacket > movieSize - tablesEnd) return FormatProblem::PacketSizeTooLarge;
  if (movieSize > sourceSize) return FormatProblem::Truncated;
  return FormatProblem::None;
}

// The products are 32-bit and rely on CheckMovieHeader having passed, which keeps the end of the
// tables within 32 bits. With 2 tracks and 100 indexed frames each array has 8 bytes and the index
// 404, so the data starts 428 bytes after the header.
MovieLayout GetMovieLayout(const MovieHeader& header) {
  MovieLayout layout{};
  layout.trackArrayBytes = 4 * header.trackCount;
  layout.trackArraysOffset = kMovieHeaderSize;
  layout.indexEntries = header.indexedFrames + 1;
  layout.indexBytes = 4 * layout.indexEntries;
  layout.indexOffset = kMovieHeaderSize + 3 * layout.trackArrayBytes;
  layout.dataOffset = layout.indexOffset + layout.indexBytes;
  layout.movieSize = std::uint64_t{header.remainingSize} + 8;
  return layout;
}

// Of the revisions ReadMovieHeader accepts, 'i' is the one without flags.
OpenFlags RevisionFlags(char revision) {
  switch (revision) {
    case 'f':
    case 'g': return EarlyRevision | ChromaSwapped;
    case 'h': return EarlyRevision;
    default: return 0;
  }
}

void WordsFromFile(std::uint32_t* words, std::uint32_t count) {
  if constexpr (std::endian::native != std::endian::little) {
    for (std::uint32_t i = 0; i < count; ++i) {
      // Works in place, as all four bytes are read before the word is written. On little-endian
      // machines the words are already right and nothing is done.
      words[i] = LoadWord(reinterpret_cast<const std::uint8_t*>(words + i));
    }
  } else {
    (void)words;
    (void)count;
  }
}

// The result points into words and copies nothing, so that memory must outlive it. The three
// arrays follow one another, each trackCount long. With no tracks the pointers keep their initial
// values.
AudioTrackInfo TrackArraysAt(const std::uint32_t* words, std::uint32_t trackCount) {
  AudioTrackInfo tracks;
  tracks.trackCount = trackCount;
  if (trackCount == 0) return tracks;
  tracks.trackBufferSize = words;
  tracks.trackFormat = words + trackCount;
  tracks.trackId = words + 2 * std::size_t{trackCount};
  return tracks;
}

// Reads frameCount + 1 entries, and each entry is both the end of one packet and the start of the
// next. Entries beyond those are not checked.
FormatProblem CheckFrameIndex(const MovieHeader& header, const FrameIndex& index) {
  if (header.frameCount > index.indexedFrames) return FormatProblem::FrameCountAboveIndex;
  const std::uint64_t movieSize = std::uint64_t{header.remainingSize} + 8;
  std::uint32_t start = EntryOffset(index.entries[0]);
  if (start < TablesEnd(header)) return FormatProblem::IndexBeforeData;
  if (start > movieSize) return FormatProblem::IndexPastEnd;
  for (std::uint32_t k = 0; k < header.frameCount; ++k) {
    const std::uint32_t end = EntryOffset(index.entries[k + 1]);
    // Must come before the size test, where an end below the start would wrap to a huge number.
    // Equal offsets are allowed and mean an empty packet.
    if (end < start) return FormatProblem::IndexDecreases;
    if (end > movieSize) return FormatProblem::IndexPastEnd;
    if (end - start > header.largestPacket) return FormatProblem::PacketAboveLargest;
    start = end;
  }
  return FormatProblem::None;
}

// Counts the leading frames whose last byte is already there. If the first three frames end at
// 100, 180 and 300 and 200 bytes are available, the answer is 2. It stops at the first frame that
// does not fit, so it relies on offsets that never decrease.
std::uint32_t WholeFramesWithin(const std::uint32_t* entries, std::uint32_t frameCount, std::uint64_t available) {
  std::uint32_t whole = 0;
  while (whole < frameCount && EntryOffset(entries[whole + 1]) <= available) ++whole;
  return whole;
}

PacketWalk StartPacketWalk(const FramePacket& packet, std::uint32_t trackCount) {
  PacketWalk walk;
  walk.next = packet.bytes;
  // Without bytes nothing is left to read, whatever size the packet gives, so the first track part
  // asked for marks the walk as damaged.
  walk.left = packet.bytes ? packet.size : 0;
  walk.tracksLeft = trackCount;
  return walk;
}

// A track part is a 4-byte length and then that many bytes. With 20 bytes left and a length of 10,
// the walk moves on by 14 and 6 remain. False means either that no tracks are left or that the
// packet is damaged, and walk->damaged tells which.
bool NextTrackPart(PacketWalk* walk, PacketPart* audio) {
  if (walk->damaged || walk->tracksLeft == 0) return false;
  // The 4 is subtracted only once at least 4 bytes are known to be left, and the length is
  // compared with the remainder rather than added to, so no value can overflow.
  if (walk->left < 4 || LoadWord(walk->next) > walk->left - 4) {
    walk->damaged = true;
    return false;
  }
  const std::uint32_t length = LoadWord(walk->next);
  audio->bytes = walk->next + 4;
  audio->size = length;
  walk->next += 4 + std::size_t{length};
  walk->left -= 4 + length;
  --walk->tracksLeft;
  return true;
}

// Skips the track parts not yet taken; everything after them is the picture, which may be empty.
bool PicturePart(PacketWalk* walk, PacketPart* picture) {
  PacketPart skipped;
  while (walk->tracksLeft != 0) {
    if (!NextTrackPart(walk, &skipped)) return false;
  }
  if (walk->damaged) return false;
  picture->bytes = walk->next;
  picture->size = walk->left;
  return true;
}

// A track number of trackCount or more is no error and leaves audio empty. On false, audio may
// already be set, since damage can lie in a later part.
bool SplitFramePacket(const FramePacket& packet, std::uint32_t trackCount, std::uint32_t track,
                      PacketPart* audio, PacketPart* picture) {
  PacketWalk walk = StartPacketWalk(packet, trackCount);
  *audio = PacketPart{};
  PacketPart part;
  for (std::uint32_t k = 0; k < trackCount; ++k) {
    if (!NextTrackPart(&walk, &part)) return false;
    if (k == track) *audio = part;
  }
  return PicturePart(&walk, picture);
}

std::uint32_t RoundedFps(std::uint32_t rateNumerator, std::uint32_t rateDenominator) {
  if (rateDenominator == 0) return 1;
  // Rounds to the nearest whole rate: 30000/1001 gives (30000 + 500) / 1001 = 30. The sum is
  // 64-bit because it can pass 32 bits, and a result of 0 becomes 1.
  const std::uint64_t fps = (std::uint64_t{rateNumerator} + rateDenominator / 2) / rateDenominator;
  return fps == 0 ? 1 : Saturate(fps);
}

// Slides a window of one second's frames over the index and keeps the largest byte count with its
// first frame. Equal windows leave the earlier frame in place.
PeakRate ComputePeakRate(const std::uint32_t* entries, std::uint32_t frameCount,
                         std::uint32_t roundedFps) {
  PeakRate peak;
  if (frameCount == 0) return peak;
  const std::uint32_t r = roundedFps == 0 ? 1 : roundedFps;
  if (frameCount > r) {
    for (std::uint32_t i = 0; i + r < frameCount; ++i) {
      // Raw entries: the key bits take part. A later entry can only be below an
      // earlier one by its key bit, across empty packets; that second then counts 0.
      const std::uint32_t from = entries[i];
      const std::uint32_t to = entries[i + r];
      const std::uint32_t bytes = to >= from ? to - from : 0;
      if (bytes > peak.bytes) {
        peak.bytes = bytes;
        peak.frame = i;
      }
    }
  }
  // Used when no window was measured or all came out as 0, as in a movie of a second or less. The
  // whole is scaled to one second: 10 frames with 5000 bytes at 30 frames a second give 15000.
  if (peak.bytes == 0) {
    const std::uint32_t from = entries[0];
    const std::uint32_t to = entries[frameCount];
    const std::uint64_t whole = to >= from ? to - from : 0;
    peak.bytes = Saturate(whole * r / frameCount);
    peak.frame = 0;
  }
  return peak;
}

// The closing entry is not a frame and is not looked at. With no frames the answer is true.
bool AllKeyFrames(const std::uint32_t* entries, std::uint32_t frameCount) {
  for (std::uint32_t k = 0; k < frameCount; ++k) {
    if (!IsKeyEntry(entries[k])) return false;
  }
  return true;
}

std::uint32_t CountKeyFrames(const std::uint32_t* entries, std::uint32_t frameCount) {
  std::uint32_t keys = 0;
  // Adds the masked bit itself, so the sum is a count only as long as kKeyFrameBit is 1.
  for (std::uint32_t k = 0; k < frameCount; ++k) keys += entries[k] & kKeyFrameBit;
  return keys;
}

namespace {

// The data bytes the averages are made from. The first packet can sit at most 8 bytes
// beyond remainingSize (an empty movie body); that counts as no data.
std::uint32_t AveragedBytes(std::uint32_t remainingSize, std::uint32_t firstEntry) {
  const std::uint32_t first = EntryOffset(firstEntry);
  return remainingSize >= first ? remainingSize - first : 0;
}

}  // namespace

// Bytes divided by playing time: 1,000,000 bytes in 300 frames at 30/1 give 100,000 a second. The
// product of two 32-bit values fits 64 bits, and a quotient too large for 32 is capped.
std::uint32_t AverageDataRate(std::uint32_t remainingSize, std::uint32_t firstEntry,
                              std::uint32_t frameCount, std::uint32_t rateNumerator,
                              std::uint32_t rateDenominator) {
  const std::uint64_t divisor = std::uint64_t{frameCount} * rateDenominator;
  if (divisor == 0) return 0;
  return Saturate(std::uint64_t{AveragedBytes(remainingSize, firstEntry)} * rateNumerator / divisor);
}

std::uint32_t AverageFrameSize(std::uint32_t remainingSize, std::uint32_t firstEntry,
                               std::uint32_t frameCount) {
  if (frameCount == 0) return 0;
  return AveragedBytes(remainingSize, firstEntry) / frameCount;
}

// Playing time multiplied by the sound's byte rate: 176,400 bytes a second over 150 frames at 30/1
// make 882,000. The division comes last, so nothing is rounded before it.
std::uint32_t TotalPcmBytes(std::uint32_t bytesPerSecond, std::uint32_t frameCount,
                            std::uint32_t rateNumerator, std::uint32_t rateDenominator) {
  if (rateNumerator == 0) return 0;
  // bytesPerSecond x frameCount always fits in 64 bits. Multiplied by the denominator
  // it can only pass 64 bits when the quotient would pass 32 bits anyway, since the
  // numerator is below 2^32: such a track saturates.
  const std::uint64_t bytes = std::uint64_t{bytesPerSecond} * frameCount;
  // Dividing the limit tests for overflow without causing it. The zero test must come first to
  // avoid a division by zero, and a zero denominator ends in a total of 0.
  if (rateDenominator != 0 && bytes > ~std::uint64_t{0} / rateDenominator) return 0xFFFFFFFFu;
  return Saturate(bytes * rateDenominator / rateNumerator);
}

}  // namespace zarn

namespace zarn {

// Expects an index that CheckFrameIndex has accepted, because the packet sizes are differences of
// its entries. The first entry is read even when there are no frames.
MovieFigures ComputeMovieFigures(const MovieHeader& header, const FrameIndex& index) {
  MovieFigures figures;
  const std::uint32_t frames = header.frameCount;
  figures.roundedFps = RoundedFps(header.rateNumerator, header.rateDenominator);
  // Needs roundedFps from the line before, as that is the length of its window in frames.
  figures.peak = ComputePeakRate(index.entries, frames, figures.roundedFps);
  figures.allKeyFrames = AllKeyFrames(index.entries, frames);
  figures.keyFrames = CountKeyFrames(index.entries, frames);
  for (std::uint32_t k = 0; k < frames; ++k) {
    const std::uint32_t size = PacketSize(index, k);
    // The strict comparison keeps the first of several equally large packets.
    if (size > figures.biggestPacket) {
      figures.biggestPacket = size;
      figures.biggestPacketFrame = k;
    }
  }
  figures.averageDataRate = AverageDataRate(header.remainingSize, index.entries[0], frames,
                                            header.rateNumerator, header.rateDenominator);
  figures.averageFrameSize = AverageFrameSize(header.remainingSize, index.entries[0], frames);
  return figures;
}

}  // namespace zarn
