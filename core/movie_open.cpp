// OpenMovie: from a source (a file name, an open file handle or a memory image of the
// whole file) to a Movie with every buffer it will need, its reader, its sound output
// and decoder, and its registrations with the background services.
#include <bit>
#include <cstring>
#include <new>

#include "format/format.h"
#include "core/frame_schedule.h"
#include "base/memory.h"
#include "base/milli_timer.h"
#include "core/movie.h"
#include "core/movie_internal.h"
#include "core/movie_plan.h"
#include "io/service.h"
#include "io/stream_reader.h"
#include "platform/file.h"

namespace zarn {

using movie_detail::ToU32;

namespace {

// The record's place at the head of its allocation; the plan's blocks follow it.
constexpr std::uint32_t kRecordBytes = (sizeof(Movie) + 15) & ~std::uint32_t{15};
constexpr const char* kOutOfMemory = "Out of memory.";
constexpr const char* kOpenError = "Error opening file.";

// What an open has taken so far; given back in full when the open fails.
struct OpenInProgress {
  Movie* movie = nullptr;    // the record's allocation, once made
  StreamReader* reader = nullptr;  // an open reader (not for memory images)

  Movie* Fail(const char* text) {
    if (reader && reader->CloseReader) reader->CloseReader(reader);
    if (movie) {
      Free(movie->reading.readMemory);
      Free(movie->picture.pictureMemory);
      *movie = Movie{};
      Free(movie);
    }
    SetLastErrorText(text);
    return nullptr;
  }
};

// Reads count words at the reader's position into words; false when the file ends first.
bool ReadWords(StreamReader* reader, std::uint32_t* words, std::uint32_t count) {
  if (count == 0) return true;
  const std::uint32_t bytes = 4 * count;
  if (reader->ReadAt(reader, kContinueOffset, words, bytes) != bytes) return false;
  WordsFromFile(words, count);
  return true;
}

void CopyWords(std::uint32_t* words, const std::uint8_t* from, std::uint32_t count) {
  if (count == 0) return;
  std::memcpy(words, from, 4 * std::size_t{count});
  WordsFromFile(words, count);
}

}  // namespace

Movie* OpenMovie(const void* source, OpenFlags flags, const OpenSettings& settings) {
  Movie staging{};
  const std::uint32_t openStart = ReadMilliseconds();
  SetLastErrorText("");
  OpenInProgress open;

  // The source: a memory image, or a reader for the file.
  const bool fromMemory = (flags & FromMemory) != 0;
  const ReaderFactory factory = settings.readerFactory;
  const std::uint32_t imageSize = fromMemory ? settings.memoryImageSize : kNotSet;
  const auto* image = static_cast<const std::uint8_t*>(fromMemory ? source : nullptr);
  std::uint8_t headerBytes[kMovieHeaderSize] = {};
  std::uint32_t headerRead = 0;
  std::uint64_t sourceSize = kUnknownSourceSize;
  if (!source) return open.Fail(kOpenError);
  if (fromMemory) {
    headerRead = imageSize < kMovieHeaderSize ? imageSize : kMovieHeaderSize;
    std::memcpy(headerBytes, image, headerRead);
    if (imageSize != kNotSet) sourceSize = imageSize;
  } else {
    StreamReader* reader = &staging.reading.reader;
    const bool opened = (flags & UseReaderFactory) && factory ? factory(reader, source, flags)
                                                              : OpenFileReader(reader, source, flags);
    if (!opened || !reader->ReadAt || !reader->ReadFrame || !reader->AdjustBufferSize || !reader->SetBuffer ||
        !reader->FillStep || !reader->CloseReader) {
      if (opened && reader->CloseReader) reader->CloseReader(reader);
      if (GetLastErrorText()[0] == '\0') SetLastErrorText(kOpenError);
      return nullptr;
    }
    open.reader = reader;
    headerRead = reader->ReadAt(reader, 0, headerBytes, kMovieHeaderSize);
    if (reader->file != platform::kNoFile) {
      const std::int64_t fileSize = platform::FileSize(reader->file);
      if (fileSize >= 0 && static_cast<std::uint64_t>(fileSize) >= reader->baseOffset) {
        sourceSize = static_cast<std::uint64_t>(fileSize) - reader->baseOffset;
      }
    }
  }

  MovieHeader header{};
  FormatProblem problem = ReadMovieHeader(headerBytes, headerRead, &header);
  if (problem == FormatProblem::None) problem = CheckMovieHeader(header, sourceSize);
  if (problem != FormatProblem::None) return open.Fail(FormatProblemText(problem));

  // Picture geometry.
  Movie& s = staging;
  s.file.frameWidth = header.width;
  s.file.frameHeight = header.height;
  s.picture.width = header.width;
  s.picture.height = header.height;
  const PlaneGeometry geometry = PlaneGeometryFor(header.width, header.height);
  s.picture.chromaPitch = geometry.chromaPitch;
  s.picture.chromaRows = geometry.chromaRows;
  s.picture.lumaPitch = geometry.lumaPitch;
  s.picture.lumaRows = geometry.lumaRows;
  s.picture.changedBlocksStride = s.picture.lumaPitch / 16;
  s.picture.changedBlocksCount = s.picture.changedBlocksStride * (s.picture.lumaRows / 16);

  // Working flags and the scaling mode.
  OpenFlags working = (flags & ~ScalingModeMask) | (header.flags & Grayscale);
  if (!(header.flags & HasAlpha)) working &= ~HasAlpha;
  std::uint32_t mode = ScalingModeOf(flags);
  if (mode != 7) {
    if (mode == 0) mode = ScalingModeOf(header.flags);
    working |= mode << ScalingModeShift;
    if (mode == 3 || mode == 4 || mode == 5) s.picture.width *= 2;
    if (mode == 1 || mode == 2 || mode == 4 || mode == 5) s.picture.height *= 2;
  }
  working |= RevisionFlags(header.revision);
  s.openFlags = working;

  // Counts and rates.
  s.file.frameCount = header.frameCount;
  s.file.indexedFrames = header.indexedFrames;
  s.file.largestPacket = header.largestPacket;
  s.file.trackCount = header.trackCount;
  s.file.remainingSize = header.remainingSize;
  s.file.headerFlags = header.flags;
  s.file.headerRateNumerator = header.rateNumerator;
  s.file.headerRateDenominator = header.rateDenominator;
  s.schedule.rateNumerator = header.rateNumerator;
  s.schedule.rateDenominator = header.rateDenominator;
  if ((flags & UseFrameRate) && settings.rateNumerator != kNotSet) {
    s.schedule.rateNumerator = settings.rateNumerator;
    s.schedule.rateDenominator = settings.rateDenominator;
  }
  s.accounts.roundedFps = RoundedFps(header.rateNumerator, header.rateDenominator);
  s.schedule.clock = settings.clock;
  s.accounts.historyBytes = 4 * s.accounts.roundedFps - 4;

  // The first plan: map, histories, decoder buffers and (unless used in place) tables.
  // A memory image's tables are used where they lie when the words are aligned and in
  // the host's order; otherwise they are copied like a file's.
  const bool tablesInPlace = fromMemory && std::endian::native == std::endian::little &&
                             reinterpret_cast<std::uintptr_t>(image) % alignof(std::uint32_t) == 0;
  MemoryPlan plan;
  const std::uint64_t changedAt = plan.Add(std::uint64_t{s.picture.changedBlocksCount} + 16);
  std::uint64_t historyAt[kHistoryCount];
  for (std::uint64_t& at : historyAt) at = plan.Add(4 * std::uint64_t{s.accounts.roundedFps});
  const ValueStreamSizes capacities = ValueStreamCapacities(s.picture.lumaPitch);
  std::uint64_t streamAt[ValueStreamCount];
  for (int k = 0; k < ValueStreamCount; ++k) streamAt[k] = plan.Add(capacities.bytes[k]);
  std::uint64_t indexAt = 0;
  std::uint64_t trackAt[3] = {};
  if (!tablesInPlace) {
    indexAt = plan.Add(4 * (std::uint64_t{s.file.indexedFrames} + 1));
    for (std::uint64_t& at : trackAt) at = plan.Add(4 * std::uint64_t{s.file.trackCount});
  }
  if (!plan.fits(kRecordBytes + 8)) return open.Fail(kOutOfMemory);
  const auto planBytes = static_cast<std::uint32_t>(plan.total());
  void* block = Allocate(settings.allocator, kRecordBytes + 8 + planBytes);
  if (!block) return open.Fail(kOutOfMemory);
  // Cleared as a whole: histories and the map start at 0, the map's terminating 0 too.
  std::memset(block, 0, kRecordBytes + 8 + std::size_t{planBytes});
  s.accounts.memoryUsed = kRecordBytes + planBytes;

  Movie* m = new (block) Movie(staging);
  open.movie = m;
  m->reading.reader.owner = m;
  if (open.reader) open.reader = &m->reading.reader;
  std::uint8_t* base = static_cast<std::uint8_t*>(block) + kRecordBytes;
  m->picture.changedBlocks = base + changedAt;
  for (std::uint32_t i = 0; i < kHistoryCount; ++i)
    m->accounts.history[i] = reinterpret_cast<std::uint32_t*>(base + historyAt[i]);
  for (int k = 0; k < ValueStreamCount; ++k) {
    m->picture.valueStreamBuffers.data[k] = base + streamAt[k];
    m->picture.valueStreamBuffers.capacity[k] = capacities.bytes[k];
  }

  // The tables, in file order: the three track arrays, then the index.
  const MovieLayout layout = GetMovieLayout(header);
  if (tablesInPlace) {
    const auto* words = reinterpret_cast<const std::uint32_t*>(image + layout.trackArraysOffset);
    m->file.trackBufferSizes = words;
    m->file.trackFormats = words + m->file.trackCount;
    m->file.trackIds = words + 2 * std::size_t{m->file.trackCount};
    m->file.frameIndex = reinterpret_cast<const std::uint32_t*>(image + layout.indexOffset);
  } else {
    auto* index = reinterpret_cast<std::uint32_t*>(base + indexAt);
    std::uint32_t* tracks[3];
    for (int i = 0; i < 3; ++i) tracks[i] = reinterpret_cast<std::uint32_t*>(base + trackAt[i]);
    if (fromMemory) {
      for (std::uint32_t i = 0; i < 3; ++i) {
        CopyWords(tracks[i], image + layout.trackArraysOffset + i * std::size_t{layout.trackArrayBytes},
                  m->file.trackCount);
      }
      CopyWords(index, image + layout.indexOffset, layout.indexEntries);
    } else {
      for (std::uint32_t* words : tracks) {
        if (!ReadWords(&m->reading.reader, words, m->file.trackCount))
          return open.Fail(FormatProblemText(FormatProblem::Truncated));
      }
      if (!ReadWords(&m->reading.reader, index, layout.indexEntries)) {
        return open.Fail(FormatProblemText(FormatProblem::Truncated));
      }
    }
    m->file.trackBufferSizes = tracks[0];
    m->file.trackFormats = tracks[1];
    m->file.trackIds = tracks[2];
    m->file.frameIndex = index;
  }
  problem = CheckFrameIndex(header, FrameIndex{m->file.frameIndex, m->file.indexedFrames});
  if (problem != FormatProblem::None) return open.Fail(FormatProblemText(problem));

  const PeakRate peak = ComputePeakRate(m->file.frameIndex, m->file.frameCount, m->accounts.roundedFps);
  m->file.peakRate = peak.bytes;
  m->file.peakFrame = peak.frame;
  m->file.allKeyFrames = AllKeyFrames(m->file.frameIndex, m->file.frameCount) ? 1u : 0u;

  // The second plan: picture memory.
  const std::uint64_t planeSetBytes =
      (PlaneSetBytes(m->picture.lumaPitch, m->picture.lumaRows) + 15) & ~std::uint64_t{15};
  const std::uint64_t alphaBytes = std::uint64_t{m->picture.lumaPitch} * m->picture.lumaRows;
  const bool hasAlpha = (m->openFlags & HasAlpha) != 0;
  MemoryPlan picture;
  const std::uint64_t planeSetAt0 = picture.Add(planeSetBytes);
  std::uint64_t planeSetAt1 = planeSetAt0;
  std::uint64_t alphaAt0 = 0;
  std::uint64_t alphaAt1 = 0;
  if (hasAlpha) {
    alphaAt0 = alphaAt1 = picture.Add(alphaBytes);
    if (!m->file.allKeyFrames) {
      alphaAt1 = picture.Add(alphaBytes);
      planeSetAt1 = picture.Add(planeSetBytes);
    }
  } else if (!m->file.allKeyFrames) {
    planeSetAt1 = picture.Add(planeSetBytes);
  }
  auto* pictureMemory = static_cast<std::uint8_t*>(picture.fits(0) ? Allocate(settings.allocator, static_cast<std::uint32_t>(picture.total())) : nullptr);
  if (!pictureMemory) return open.Fail(kOutOfMemory);
  // A damaged first frame may read the reference picture: let it read black, not garbage.
  std::memset(pictureMemory, 0, static_cast<std::size_t>(picture.total()));
  m->picture.pictureMemory = pictureMemory;
  m->picture.planeSets[0] = pictureMemory + planeSetAt0;
  m->picture.planeSets[1] = pictureMemory + planeSetAt1;
  if (hasAlpha) {
    m->picture.alphaPlanes[0] = pictureMemory + alphaAt0;
    m->picture.alphaPlanes[1] = pictureMemory + alphaAt1;
  }
  m->accounts.memoryUsed += static_cast<std::uint32_t>(picture.total());

  // The read-ahead ring or the preload.
  std::uint32_t bufferSize = m->file.peakRate;
  if ((flags & UseBufferSize) && settings.readBufferSize != kNotSet) bufferSize = settings.readBufferSize;
  std::uint32_t speed = 0;
  if ((flags & UseReadSpeed) && settings.readSpeed != kNotSet) speed = settings.readSpeed;
  m->reading.simulatedSpeed = speed;
  const std::uint32_t firstPacket = EntryOffset(m->file.frameIndex[0]);
  const std::uint32_t movieSize = m->file.remainingSize + 8;
  if (fromMemory) {
    m->reading.readBufferSize = bufferSize;
    m->reading.memoryData = image + firstPacket;
  } else {
    StreamReader* reader = &m->reading.reader;
    bufferSize = reader->AdjustBufferSize(reader, bufferSize);
    m->reading.readBufferSize = bufferSize;
    if (std::uint64_t{bufferSize} >= std::uint64_t{m->file.remainingSize} * 9 / 10) {
      flags |= Preload;
      m->openFlags |= Preload;
    }
    if (m->openFlags & Preload) {
      const std::uint32_t dataBytes = movieSize - firstPacket;
      auto* data = static_cast<std::uint8_t*>(Allocate(settings.allocator, dataBytes + 8));
      if (!data) return open.Fail(kOutOfMemory);
      m->reading.readMemory = data;
      reader->SetBuffer(reader, nullptr, 0, movieSize, speed);
      const std::uint32_t got = reader->ReadFrame(reader, 0, firstPacket, data, dataBytes);
      // A short file leaves the rest as zeros; the reader has ended and nothing past
      // the first frame is decoded.
      std::memset(data + got, 0, std::size_t{dataBytes} - got + 8);
      reader->CloseReader(reader);
      open.reader = nullptr;
      reader->foregroundTime = 0;
      m->reading.memoryData = data;
    } else {
      MemoryPlan ring;
      const std::uint64_t ringAt = ring.Add(bufferSize);
      const std::uint64_t packetAt = ring.Add(std::uint64_t{m->file.largestPacket} + 8);
      auto* memory = static_cast<std::uint8_t*>(ring.fits(0) ? Allocate(settings.allocator, static_cast<std::uint32_t>(ring.total())) : nullptr);
      if (memory) {
        m->reading.readBuffer = memory + ringAt;
        m->reading.packet = memory + packetAt;
      } else {
        // No room for the ring: frames are read straight from the file.
        bufferSize = 0;
        m->reading.readBufferSize = 0;
        memory = static_cast<std::uint8_t*>(Allocate(settings.allocator, m->file.largestPacket + 8));
        if (!memory) return open.Fail(kOutOfMemory);
        m->reading.packet = memory;
      }
      m->reading.readMemory = memory;
      reader->SetBuffer(reader, m->reading.readBuffer, bufferSize, movieSize, speed);
    }
  }
  m->picture.changedBlocks[m->picture.changedBlocksCount] = 0;

  // Frame 1.
  m->audio.soundTrack = -1;
  m->schedule.currentFrame = kNotSet;
  m->schedule.skipTolerance = m->schedule.rateNumerator
                                  ? ToU32(std::uint64_t{2000} * m->schedule.rateDenominator / m->schedule.rateNumerator)
                                  : 2000;
  m->schedule.videoOn = 1;
  GoToFrame(m, 1);
  m->accounts.openTime = ReadMilliseconds() - openStart;

  // Sound.
  movie_detail::OpenSound(m, movie_detail::ChooseTrack(m->file, flags, (flags & UseTrack) ? settings.soundTrackId : kNotSet), settings);
  const std::uint64_t closing =
      3 * std::uint64_t{m->file.headerRateNumerator} / (4 * std::uint64_t{m->file.headerRateDenominator});
  // A movie shorter than three quarters of a second is all closing frames.
  m->schedule.closingFrame =
      closing < m->file.frameCount ? m->file.frameCount - static_cast<std::uint32_t>(closing) : 0;
  if (m->audio.sound.speedFactor == 0) m->audio.sound.speedFactor = 0x10000;

  // Services. The reader's hooks come first, so a service never sees the reader
  // without them; a service that cannot be had leaves the movie working without it.
  m->reading.ioClient.context = &m->reading.reader;
  m->audio.soundClient.context = m;
  InstallClientLockHooks(&m->reading.reader, &m->reading.ioClient);
  if (HasSoundTrack(m)) {
    m->audio.usesSoundService =
        JoinSharedService(SharedServiceKind::Sound, &m->audio.soundClient, SoundPriority, movie_detail::SoundWork) ? 1u
                                                                                                                   : 0u;
  }
  if (!(m->openFlags & NoThreads) && !m->reading.memoryData) {
    m->reading.usesReadingService =
        JoinSharedService(SharedServiceKind::Reading, &m->reading.ioClient, ReadingPriority, ReadingWork) ? 1u : 0u;
  }

  // Pre-fill the ring.
  if (!m->reading.memoryData && !(flags & NoPrefill)) {
    while (m->reading.reader.FillStep(&m->reading.reader) != 0) {
    }
  }
  return m;
}

}  // namespace zarn
