// The whole-file movie inspector used by the zrn command.
#include "format/format_file.h"

#include <cstddef>

#include "base/memory.h"

namespace zarn {

namespace {

// A short read counts as failure, so a true result means all `size` bytes of the destination were
// filled.
bool ReadExactly(platform::FileHandle file, std::uint64_t position, void* destination,
                 std::uint32_t size) {
  if (!platform::SeekFile(file, position)) return false;
  return platform::ReadFromFile(file, destination, size) == size;
}

// Assembles the word byte by byte, so neither the host's byte order nor the alignment of `p`
// matters: 2C 01 00 00 gives 0x12C, 300.
std::uint32_t GetWord(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Closing also clears the record, so after a failure the caller has only the returned problem and
// the error text, not the header read so far.
FormatProblem Fail(MovieFileInfo* info, FormatProblem problem) {
  CloseMovieFileInfo(info);
  SetLastErrorText(FormatProblemText(problem));
  return problem;
}

}  // namespace

FormatProblem InspectMovieFile(const char* name, std::uint64_t offset, MovieFileInfo* info) {
  *info = MovieFileInfo{};
  SetLastErrorText("");
  if (platform::IsDirectory(name)) return Fail(info, FormatProblem::OpenFailed);
  info->file = platform::OpenFileForReading(name, platform::FileSharing::ReadOnly);
  if (info->file == platform::kNoFile) {
    // A second try with wider sharing, for a file that cannot be opened under the read-only
    // sharing mode.
    info->file = platform::OpenFileForReading(name, platform::FileSharing::ReadWrite);
  }
  if (info->file == platform::kNoFile) return Fail(info, FormatProblem::OpenFailed);
  const std::int64_t fileSize = platform::FileSize(info->file);
  if (fileSize < 0) return Fail(info, FormatProblem::OpenFailed);
  info->fileSize = static_cast<std::uint64_t>(fileSize);
  info->movieOffset = offset;
  // An offset at or past the end gives 0 instead of wrapping; nothing is then read, `got` stays 0
  // and the header is refused.
  const std::uint64_t sourceSize = offset < info->fileSize ? info->fileSize - offset : 0;

  std::uint8_t headerBytes[kMovieHeaderSize] = {};
  std::uint32_t got = 0;
  if (sourceSize > 0 && platform::SeekFile(info->file, offset)) {
    got = platform::ReadFromFile(info->file, headerBytes, kMovieHeaderSize);
  }
  FormatProblem problem = ReadMovieHeader(headerBytes, got, &info->header);
  if (problem == FormatProblem::None) problem = CheckMovieHeader(info->header, sourceSize);
  if (problem != FormatProblem::None) return Fail(info, problem);
  info->layout = GetMovieLayout(info->header);

  // The header checks bound the tables by the file's size, so this block is never
  // larger than the file.
  const std::uint32_t tableBytes = 3 * info->layout.trackArrayBytes + info->layout.indexBytes;
  // One block holds both tables: 2 tracks and 100 indexed frames take 3 x 8 + 4 x 101 = 428 bytes,
  // with the index starting at word 6.
  info->tables = static_cast<std::uint32_t*>(Allocate(tableBytes));
  if (!info->tables) return Fail(info, FormatProblem::OutOfMemory);
  if (!ReadExactly(info->file, offset + kMovieHeaderSize, info->tables, tableBytes)) {
    return Fail(info, FormatProblem::Truncated);
  }
  WordsFromFile(info->tables, tableBytes / 4);
  info->tracks = TrackArraysAt(info->tables, info->header.trackCount);
  info->index.entries = info->tables + 3 * std::size_t{info->header.trackCount};
  info->index.indexedFrames = info->header.indexedFrames;
  // Must come before the figures, which rely on a checked index.
  problem = CheckFrameIndex(info->header, info->index);
  if (problem != FormatProblem::None) return Fail(info, problem);
  info->figures = ComputeMovieFigures(info->header, info->index);
  return FormatProblem::None;
}

// Needs a record filled by a successful InspectMovieFile. On false, `parts` may already hold
// entries for the earlier tracks.
bool ReadTrackParts(const MovieFileInfo& info, std::uint32_t frame, TrackPart* parts) {
  if (frame >= info.header.frameCount || info.file == platform::kNoFile) return false;
  std::uint64_t position = PacketOffset(info.index, frame);
  std::uint64_t left = PacketSize(info.index, frame);
  for (std::uint32_t k = 0; k < info.header.trackCount; ++k) {
    // The part's length, then (when it has one) the PCM count at its start.
    std::uint8_t words[8];
    // With 4 to 7 bytes left only the length is read. The unread half of `words` is never used
    // then, because the check below lets only length 0 through.
    const std::uint32_t want = left >= 8 ? 8 : 4;
    if (left < 4 || !ReadExactly(info.file, info.movieOffset + position, words, want)) return false;
    const std::uint32_t length = GetWord(words);
    // `left` is at least 4 here, so the subtraction cannot wrap.
    if (length > left - 4 || (length > 0 && length < 4)) return false;
    parts[k].length = length;
    parts[k].pcmBytes = length >= 4 ? GetWord(words + 4) : 0;
    position += 4 + std::uint64_t{length};
    left -= 4 + std::uint64_t{length};
  }
  return true;
}

// `tracks` and `index` point into the freed block, so the reset clears them too; copies of them
// become invalid.
void CloseMovieFileInfo(MovieFileInfo* info) {
  if (info->file != platform::kNoFile) platform::CloseFile(info->file);
  Free(info->tables);
  *info = MovieFileInfo{};
}

}  // namespace zarn
