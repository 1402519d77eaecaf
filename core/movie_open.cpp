// OpenMovie: from a source (a file name, an open file handle or a memory image of the
// whole file) to a Movie with every buffer it will need, its reader, its sound output
// and decoder, and its registrations with the background services.
#include <bit>
#include <cstdio>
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
#include "video/decode_workers.h"
#include "platform/threads.h"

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
  bool Refuse(const char* text) {
    Fail(text);
    return false;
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

// Pictures from this size up decode their planes side by side on up to this many
// threads (the playing thread among them), unless the movie is opened without threads.
constexpr std::uint64_t kThreadedPixels = 1280 * 720;
constexpr std::uint32_t kDecodeThreads = 4;

// The decode threads for the movie, or null: small pictures, NoThreads, one processor,
// and movies whose frames all use one buffer decode plane after plane. Threads that
// cannot be had leave the movie decoding without them.
DecodeWorkers* MakeDecodeWorkers(const Movie& m) {
  if ((m.openFlags & NoThreads) || m.file.allKeyFrames) return nullptr;
  if (std::uint64_t{m.file.frameWidth} * m.file.frameHeight < kThreadedPixels) return nullptr;
  const std::uint32_t processors = platform::ProcessorCount();
  const std::uint32_t threads = processors < kDecodeThreads ? processors : kDecodeThreads;
  if (threads < 2) return nullptr;
  return CreateDecodeWorkers(threads, m.picture.lumaPitch, m.picture.lumaRows, m.picture.alphaPlanes[0] != nullptr);
}

// What the open reads from the source before the record exists.
struct SourceStart {
  const std::uint8_t* image = nullptr;  // the memory image, or null for a reader's source
  std::uint8_t header[kMovieHeaderSize] = {};
  std::uint32_t headerRead = 0;
  std::uint64_t size = kUnknownSourceSize;
};

// The source: a memory image, or a reader for the file (in the staging record), and the
// header's bytes. False when the open is over (the reason set).
bool ReadSource(const void* source, OpenFlags flags, const OpenSettings& settings, Movie& staging,
                OpenInProgress& open, SourceStart* start) {
  const bool fromMemory = (flags & FromMemory) != 0;
  if (!source) return open.Refuse(kOpenError);
  if (fromMemory) {
    const std::uint32_t imageSize = settings.memoryImageSize;
    start->image = static_cast<const std::uint8_t*>(source);
    start->headerRead = imageSize < kMovieHeaderSize ? imageSize : kMovieHeaderSize;
    std::memcpy(start->header, start->image, start->headerRead);
    if (imageSize != kNotSet) start->size = imageSize;
    return true;
  }
  StreamReader* reader = &staging.reading.reader;
  const ReaderFactory factory = settings.readerFactory;
  const bool opened = (flags & UseReaderFactory) && factory ? factory(reader, source, flags)
                                                            : OpenFileReader(reader, source, flags);
  if (!opened || !reader->ReadAt || !reader->ReadFrame || !reader->AdjustBufferSize || !reader->SetBuffer ||
      !reader->FillStep || !reader->CloseReader) {
    if (opened && reader->CloseReader) reader->CloseReader(reader);
    if (GetLastErrorText()[0] == '\0') SetLastErrorText(kOpenError);
    return false;
  }
  open.reader = reader;
  start->headerRead = reader->ReadAt(reader, 0, start->header, kMovieHeaderSize);
  const std::int64_t size = ReaderSourceSize(*reader);
  if (size >= 0) start->size = static_cast<std::uint64_t>(size);
  return true;
}

// What the header gives the record: the picture's geometry, the working flags with the
// scaling mode, the counts and the rates.
void TakeHeader(Movie& s, const MovieHeader& header, OpenFlags flags, const OpenSettings& settings) {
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

  s.file.frameCount = header.frameCount;
  s.file.declaredFrames = header.frameCount;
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
}

// Where the first plan puts its blocks after the record.
struct RecordPlan {
  bool tablesInPlace = false;  // a memory image's tables used where they lie
  std::uint64_t changedAt = 0;
  std::uint64_t historyAt[kHistoryCount] = {};
  std::uint64_t streamAt[ValueStreamCount] = {};
  ValueStreamSizes capacities{};
  std::uint64_t indexAt = 0;
  std::uint64_t trackAt[3] = {};
};

// The track arrays and the index, in file order: in place, copied from the image, or
// read. False when the open is over (the reason set).
bool LoadTables(Movie* m, const MovieHeader& header, const SourceStart& start, const RecordPlan& plan,
                std::uint8_t* base, OpenInProgress& open) {
  const MovieLayout layout = GetMovieLayout(header);
  if (plan.tablesInPlace) {
    const auto* words = reinterpret_cast<const std::uint32_t*>(start.image + layout.trackArraysOffset);
    m->file.trackBufferSizes = words;
    m->file.trackFormats = words + m->file.trackCount;
    m->file.trackIds = words + 2 * std::size_t{m->file.trackCount};
    m->file.frameIndex = reinterpret_cast<const std::uint32_t*>(start.image + layout.indexOffset);
    return true;
  }
  auto* index = reinterpret_cast<std::uint32_t*>(base + plan.indexAt);
  std::uint32_t* tracks[3];
  for (int i = 0; i < 3; ++i) tracks[i] = reinterpret_cast<std::uint32_t*>(base + plan.trackAt[i]);
  if (start.image) {
    for (std::uint32_t i = 0; i < 3; ++i) {
      CopyWords(tracks[i], start.image + layout.trackArraysOffset + i * std::size_t{layout.trackArrayBytes},
                m->file.trackCount);
    }
    CopyWords(index, start.image + layout.indexOffset, layout.indexEntries);
  } else {
    for (std::uint32_t* words : tracks) {
      if (!ReadWords(&m->reading.reader, words, m->file.trackCount))
        return open.Refuse(FormatProblemText(FormatProblem::Truncated));
    }
    if (!ReadWords(&m->reading.reader, index, layout.indexEntries)) {
      return open.Refuse(FormatProblemText(FormatProblem::Truncated));
    }
  }
  m->file.trackBufferSizes = tracks[0];
  m->file.trackFormats = tracks[1];
  m->file.trackIds = tracks[2];
  m->file.frameIndex = index;
  return true;
}

// The first allocation: the record with the changed map, the histories, the decoder's
// buffers and (unless used in place) the tables, which are then loaded and checked.
// Null when the open is over (the reason set).
Movie* PlaceRecord(const Movie& staging, const MovieHeader& header, const SourceStart& start,
                   const OpenSettings& settings, OpenInProgress& open) {
  const Movie& s = staging;
  RecordPlan at;
  // A memory image's tables are used where they lie when the words are aligned and in
  // the host's order; otherwise they are copied like a file's.
  at.tablesInPlace = start.image && std::endian::native == std::endian::little &&
                     reinterpret_cast<std::uintptr_t>(start.image) % alignof(std::uint32_t) == 0;
  MemoryPlan plan;
  at.changedAt = plan.Add(std::uint64_t{s.picture.changedBlocksCount} + 16);
  for (std::uint64_t& history : at.historyAt) history = plan.Add(4 * std::uint64_t{s.accounts.roundedFps});
  at.capacities = ValueStreamCapacities(s.picture.lumaPitch);
  for (int k = 0; k < ValueStreamCount; ++k) at.streamAt[k] = plan.Add(at.capacities.bytes[k]);
  if (!at.tablesInPlace) {
    at.indexAt = plan.Add(4 * (std::uint64_t{s.file.indexedFrames} + 1));
    for (std::uint64_t& track : at.trackAt) track = plan.Add(4 * std::uint64_t{s.file.trackCount});
  }
  if (!plan.fits(kRecordBytes + 8)) return open.Fail(kOutOfMemory);
  const auto planBytes = static_cast<std::uint32_t>(plan.total());
  void* block = Allocate(settings.allocator, kRecordBytes + 8 + planBytes);
  if (!block) return open.Fail(kOutOfMemory);
  // Cleared as a whole: histories and the map start at 0, the map's terminating 0 too.
  std::memset(block, 0, kRecordBytes + 8 + std::size_t{planBytes});

  Movie* m = new (block) Movie(staging);
  m->accounts.memoryUsed = kRecordBytes + planBytes;
  open.movie = m;
  m->reading.reader.owner = m;
  if (open.reader) open.reader = &m->reading.reader;
  std::uint8_t* base = static_cast<std::uint8_t*>(block) + kRecordBytes;
  m->picture.changedBlocks = base + at.changedAt;
  for (std::uint32_t i = 0; i < kHistoryCount; ++i)
    m->accounts.history[i] = reinterpret_cast<std::uint32_t*>(base + at.historyAt[i]);
  for (int k = 0; k < ValueStreamCount; ++k) {
    m->picture.valueStreamBuffers.data[k] = base + at.streamAt[k];
    m->picture.valueStreamBuffers.capacity[k] = at.capacities.bytes[k];
  }

  if (!LoadTables(m, header, start, at, base, open)) return nullptr;
  const FormatProblem problem = CheckFrameIndex(header, FrameIndex{m->file.frameIndex, m->file.indexedFrames});
  if (problem != FormatProblem::None) return open.Fail(FormatProblemText(problem));
  if (settings.salvage && std::uint64_t{header.remainingSize} + 8 > start.size) {
    m->file.frameCount = WholeFramesWithin(m->file.frameIndex, m->file.frameCount, start.size);
    if (m->file.frameCount == 0) return open.Fail(FormatProblemText(FormatProblem::NoFrames));
  }
  const PeakRate peak = ComputePeakRate(m->file.frameIndex, m->file.frameCount, m->accounts.roundedFps);
  m->file.peakRate = peak.bytes;
  m->file.peakFrame = peak.frame;
  m->file.allKeyFrames = AllKeyFrames(m->file.frameIndex, m->file.frameCount) ? 1u : 0u;
  return m;
}

// The second allocation: the plane sets and alpha planes, one of each when every frame
// is a key frame. False when the open is over (the reason set).
bool TakePictureMemory(Movie* m, const OpenSettings& settings, OpenInProgress& open) {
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
  auto* pictureMemory = static_cast<std::uint8_t*>(
      picture.fits(0) ? Allocate(settings.allocator, static_cast<std::uint32_t>(picture.total())) : nullptr);
  if (!pictureMemory) return open.Refuse(kOutOfMemory);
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
  return true;
}

// The third allocation: the read-ahead ring with the packet buffer, or the preloaded
// movie (which a ring of nine tenths of the movie becomes, adding Preload to flags).
// False when the open is over (the reason set).
bool TakeReadingMemory(Movie* m, OpenFlags& flags, const OpenSettings& settings, const SourceStart& start,
                       OpenInProgress& open) {
  std::uint32_t bufferSize = m->file.peakRate;
  if ((flags & UseBufferSize) && settings.readBufferSize != kNotSet) bufferSize = settings.readBufferSize;
  std::uint32_t speed = 0;
  if ((flags & UseReadSpeed) && settings.readSpeed != kNotSet) speed = settings.readSpeed;
  m->reading.simulatedSpeed = speed;
  const std::uint32_t firstPacket = EntryOffset(m->file.frameIndex[0]);
  // A salvaged movie is read up to the end of its last whole frame: what the file holds.
  const bool cutShort = m->file.frameCount < m->file.declaredFrames;
  const std::uint32_t movieSize =
      cutShort ? EntryOffset(m->file.frameIndex[m->file.frameCount]) : m->file.remainingSize + 8;
  if (start.image) {
    m->reading.readBufferSize = bufferSize;
    m->reading.memoryData = start.image + firstPacket;
    return true;
  }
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
    if (!data) return open.Refuse(kOutOfMemory);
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
    return true;
  }
  MemoryPlan ring;
  const std::uint64_t ringAt = ring.Add(bufferSize);
  const std::uint64_t packetAt = ring.Add(std::uint64_t{m->file.largestPacket} + 8);
  auto* memory = static_cast<std::uint8_t*>(
      ring.fits(0) ? Allocate(settings.allocator, static_cast<std::uint32_t>(ring.total())) : nullptr);
  if (memory) {
    m->reading.readBuffer = memory + ringAt;
    m->reading.packet = memory + packetAt;
  } else {
    // No room for the ring: frames are read straight from the file.
    bufferSize = 0;
    m->reading.readBufferSize = 0;
    memory = static_cast<std::uint8_t*>(Allocate(settings.allocator, m->file.largestPacket + 8));
    if (!memory) return open.Refuse(kOutOfMemory);
    m->reading.packet = memory;
  }
  m->reading.readMemory = memory;
  reader->SetBuffer(reader, m->reading.readBuffer, bufferSize, movieSize, speed);
  return true;
}

// Frame 1, the sound, the services, and the ring filled (unless NoPrefill): from here
// nothing fails.
void StartPlaying(Movie* m, OpenFlags flags, const OpenSettings& settings, std::uint32_t openStart) {
  m->picture.changedBlocks[m->picture.changedBlocksCount] = 0;
  m->audio.soundTrack = -1;
  m->schedule.currentFrame = kNotSet;
  m->schedule.skipTolerance = m->schedule.rateNumerator
                                  ? ToU32(std::uint64_t{2000} * m->schedule.rateDenominator / m->schedule.rateNumerator)
                                  : 2000;
  m->schedule.videoOn = 1;
  GoToFrame(m, 1);
  m->accounts.openTime = ReadMilliseconds() - openStart;

  movie_detail::OpenSound(
      m, movie_detail::ChooseTrack(m->file, flags, (flags & UseTrack) ? settings.soundTrackId : kNotSet), settings);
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

  m->picture.decodeWorkers = MakeDecodeWorkers(*m);

  if (!m->reading.memoryData && !(flags & NoPrefill)) {
    while (m->reading.reader.FillStep(&m->reading.reader) != 0) {
    }
  }
}

}  // namespace

Movie* OpenMovie(const void* source, OpenFlags flags, const OpenSettings& settings) {
  const std::uint32_t openStart = ReadMilliseconds();
  SetLastErrorText("");
  OpenInProgress open;
  Movie staging{};
  SourceStart start;
  if (!ReadSource(source, flags, settings, staging, open, &start)) return nullptr;
  MovieHeader header{};
  FormatProblem problem = ReadMovieHeader(start.header, start.headerRead, &header);
  if (problem == FormatProblem::None) problem = CheckMovieHeader(header, start.size);
  // Cut short: what the file holds is read as far as it goes, and the frames kept are
  // those whose packets it holds whole (PlaceRecord, once the index is read). Its
  // tables at least must all be there.
  if (problem == FormatProblem::Truncated && settings.salvage) {
    const MovieLayout tables = GetMovieLayout(header);
    problem = tables.indexOffset + 4 * std::uint64_t{tables.indexEntries} > start.size ? FormatProblem::Truncated
                                                                                        : FormatProblem::None;
  }
  if (problem != FormatProblem::None) return open.Fail(FormatProblemText(problem));
  // What follows takes memory for the picture the header declares: within the limit only.
  if (std::uint64_t{header.width} * header.height > settings.maxPicturePixels) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %u x %u pixels, more than the %u this open takes.", kPictureTooLargeText,
                  header.width, header.height, settings.maxPicturePixels);
    return open.Fail(text);
  }
  TakeHeader(staging, header, flags, settings);
  Movie* m = PlaceRecord(staging, header, start, settings, open);
  if (!m || !TakePictureMemory(m, settings, open) || !TakeReadingMemory(m, flags, settings, start, open)) {
    return nullptr;
  }
  StartPlaying(m, flags, settings, openStart);
  return m;
}

}  // namespace zarn
