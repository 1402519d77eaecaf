// OpenMovie: from a source (a file name, an open file handle or a memory image of the
// whole file) to a Movie with every buffer it will need, its reader, its sound output
// and decoder, and its registrations with the background services.
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#include "audio/audio_decoder.h"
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
#include "platform/threads.h"
#include "sound/sound_driver.h"
#include "video/decode_workers.h"

namespace zarn {

namespace {

// The record's place at the head of its allocation; the plan's blocks follow it.
constexpr std::uint32_t kRecordBytes = (sizeof(Movie) + 15) & ~std::uint32_t{15};

constexpr const char* kOutOfMemory = "Out of memory.";
constexpr const char* kOpenError = "Error opening file.";

std::uint32_t ToU32(std::uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v); }

// Pictures from this size up decode their planes side by side on up to this many
// threads (the playing thread among them), unless the movie is opened without threads.
constexpr std::uint64_t kThreadedPixels = 1280 * 720;
constexpr std::uint32_t kDecodeThreads = 4;

// The decode threads for the movie, or null: small pictures, NoThreads, one processor,
// and movies whose frames all use one buffer decode plane after plane. Threads that
// cannot be had leave the movie decoding without them.
DecodeWorkers* MakeDecodeWorkers(const Movie& m) {
  if ((m.openFlags & NoThreads) || m.allKeyFrames) return nullptr;
  if (std::uint64_t{m.frameWidth} * m.frameHeight < kThreadedPixels) return nullptr;
  const std::uint32_t processors = platform::ProcessorCount();
  const std::uint32_t threads = processors < kDecodeThreads ? processors : kDecodeThreads;
  if (threads < 2) return nullptr;
  return CreateDecodeWorkers(threads, m.lumaPitch, m.lumaRows, m.alphaPlanes[0] != nullptr);
}

// The movie's whole audio length at the output's bytes per second: its frames at the
// playback rate when the sound follows a changed frame rate, else at the movie's own.
std::uint32_t MovieAudioBytes(std::uint64_t bytesPerSecond, const Movie& m) {
  const bool scaled = m.rateNumerator != 0 && m.rateDenominator != 0 && m.headerRateNumerator != 0;
  const std::uint32_t numerator = scaled ? m.rateNumerator : m.headerRateNumerator;
  const std::uint32_t denominator = scaled ? m.rateDenominator : m.headerRateDenominator;
  return TotalAudioBytes(ToU32(bytesPerSecond), m.frameCount, numerator, denominator);
}

// What an open has taken so far; given back in full when the open fails.
struct OpenInProgress {
  Movie* movie = nullptr;    // the record's allocation, once made
  StreamReader* reader = nullptr;  // an open reader (not for memory images)

  Movie* Fail(const char* text) {
    if (reader && reader->CloseReader) reader->CloseReader(reader);
    if (movie) {
      Free(movie->readMemory);
      Free(movie->pictureMemory);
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

// Picks the track: track 0, or with UseTrack the first whose id is the given one.
std::int32_t ChooseTrack(const Movie& m, OpenFlags flags, std::uint32_t id) {
  if (m.trackCount == 0) return -1;
  if (!(flags & UseTrack)) return 0;
  if (id == kNotSet) return -1;
  for (std::uint32_t i = 0; i < m.trackCount; ++i) {
    if (m.trackIds[i] == id) return static_cast<std::int32_t>(i);
  }
  return -1;
}

void ForgetSound(Movie* m) {
  std::memset(static_cast<void*>(&m->sound), 0, sizeof m->sound);
  m->soundOn = 0;
  m->eightBitOutput = 0;
}

// Opens the chosen track's sound: output, ring and decoder. On any failure the movie
// plays silently (soundTrack -1) and nothing of the sound is kept.
void OpenSound(Movie* m, std::int32_t track, const OpenSettings& settings) {
  m->soundTrack = -1;
  const OpenSettings::OwnSoundOutput own = settings.soundOutput;
  const OpenSoundOutputFn open = own.open ? nullptr : InstalledSoundOutput();
  if (track < 0 || (!own.open && !open)) return;
  const std::uint32_t format = m->trackFormats[track];
  if (!TrackPlayable(format)) return;
  const std::uint32_t storedRate = TrackSampleRate(format);
  const std::uint32_t rate = PlaybackSoundRate(*m, storedRate);
  // An output of the caller's takes the ring's 16-bit samples as they are.
  const std::uint32_t bits = own.open ? 16 : TrackBits(format);
  const std::uint32_t channels = TrackChannels(format);
  const std::uint32_t totalBytes = MovieAudioBytes(std::uint64_t{rate} * bits / 8 * channels, *m);
  const std::uint32_t opened = own.open ? own.open(own.context, &m->sound, rate, bits, channels, m->openFlags, totalBytes)
                                        : open(&m->sound, rate, bits, channels, m->openFlags, totalBytes);
  if (!opened) {
    ForgetSound(m);  // a failed open may have left slots behind
    return;
  }
  m->sound.size = sizeof(SoundOutput);  // the driver's open clears the whole record
  if (!own.open) CountOpenedSoundOutput();
  m->eightBitOutput = bits == 8 ? 1u : 0u;
  m->soundOn = 1;
  std::uint64_t ringSize = (std::uint64_t{m->trackBufferSizes[track]} + 255) & ~std::uint64_t{255};
  if (ringSize > kMostTrackPartBytes) ringSize = kMostTrackPartBytes;
  m->soundRingSize = static_cast<std::uint32_t>(ringSize);
  auto* ring = static_cast<std::uint8_t*>(m->soundRingSize ? Allocate(settings.allocator, m->soundRingSize) : nullptr);
  AudioDecoder* decoder = ring ? OpenAudioDecoder(storedRate, channels, settings.allocator) : nullptr;
  if (!decoder) {
    // Without a ring or a decoder the track cannot be played.
    Free(ring);
    if (m->sound.ops.Close) m->sound.ops.Close(&m->sound);
    ForgetSound(m);
    m->soundRingSize = 0;
    return;
  }
  m->soundRingMemory = ring;
  m->soundRingStart = m->soundRingWrite = m->soundRingRead = ring;
  m->soundRingEnd = ring + m->soundRingSize;
  const std::uint32_t latency = m->sound.soundLatency < 750 ? m->sound.soundLatency : 750;
  std::uint64_t prebuffer = std::uint64_t{channels} * rate * 2 * (750 - latency) / 1000;
  prebuffer &= ~std::uint64_t{3};
  m->prebufferBytes = prebuffer < m->soundRingSize ? static_cast<std::uint32_t>(prebuffer) : m->soundRingSize;
  m->audioDecoder = decoder;
  m->soundRingFilled = 0;
  m->soundTrack = track;
}

}  // namespace

std::uint32_t PlaybackSoundRate(const Movie& m, std::uint32_t storedRate) {
  if (m.rateNumerator == 0 || m.rateDenominator == 0 || m.headerRateNumerator == 0) return storedRate;
  std::uint64_t numerator = 0;
  const std::uint64_t denominator = std::uint64_t{m.headerRateNumerator} * m.rateDenominator;
  if (__builtin_mul_overflow(std::uint64_t{storedRate} * m.headerRateDenominator, std::uint64_t{m.rateNumerator},
                             &numerator)) {
    return 0xFFFFFFFFu;
  }
  return ToU32(numerator / denominator);
}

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
    StreamReader* reader = &staging.reader;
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
    const std::int64_t size = ReaderSourceSize(*reader);
    if (size >= 0) sourceSize = static_cast<std::uint64_t>(size);
  }

  MovieHeader header{};
  FormatProblem problem = ReadMovieHeader(headerBytes, headerRead, &header);
  if (problem == FormatProblem::None) problem = CheckMovieHeader(header, sourceSize);
  // Cut short: what the file holds is read as far as it goes, and the frames kept are
  // those whose packets it holds whole (below, once the index is read).
  const bool cutShort = problem == FormatProblem::Truncated && settings.salvage;
  if (cutShort) {
    // Its tables at least must all be there.
    const MovieLayout tables = GetMovieLayout(header);
    problem = tables.indexOffset + 4 * std::uint64_t{tables.indexEntries} > sourceSize ? FormatProblem::Truncated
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

  // Picture geometry.
  Movie& s = staging;
  s.frameWidth = header.width;
  s.frameHeight = header.height;
  s.width = header.width;
  s.height = header.height;
  const PlaneGeometry geometry = PlaneGeometryFor(header.width, header.height);
  s.chromaPitch = geometry.chromaPitch;
  s.chromaRows = geometry.chromaRows;
  s.lumaPitch = geometry.lumaPitch;
  s.lumaRows = geometry.lumaRows;
  s.changedBlocksStride = s.lumaPitch / 16;
  s.changedBlocksCount = s.changedBlocksStride * (s.lumaRows / 16);

  // Working flags and the scaling mode.
  OpenFlags working = (flags & ~ScalingModeMask) | (header.flags & Grayscale);
  if (!(header.flags & HasAlpha)) working &= ~HasAlpha;
  std::uint32_t mode = ScalingModeOf(flags);
  if (mode != 7) {
    if (mode == 0) mode = ScalingModeOf(header.flags);
    working |= mode << ScalingModeShift;
    if (mode == 3 || mode == 4 || mode == 5) s.width *= 2;
    if (mode == 1 || mode == 2 || mode == 4 || mode == 5) s.height *= 2;
  }
  working |= RevisionFlags(header.revision);
  s.openFlags = working;

  // Counts and rates.
  s.frameCount = header.frameCount;
  s.declaredFrames = header.frameCount;
  s.indexedFrames = header.indexedFrames;
  s.largestPacket = header.largestPacket;
  s.trackCount = header.trackCount;
  s.remainingSize = header.remainingSize;
  s.headerFlags = header.flags;
  s.headerRateNumerator = header.rateNumerator;
  s.headerRateDenominator = header.rateDenominator;
  s.rateNumerator = header.rateNumerator;
  s.rateDenominator = header.rateDenominator;
  if ((flags & UseFrameRate) && settings.rateNumerator != kNotSet) {
    s.rateNumerator = settings.rateNumerator;
    s.rateDenominator = settings.rateDenominator;
  }
  s.roundedFps = RoundedFps(header.rateNumerator, header.rateDenominator);
  s.clock = settings.clock;
  s.historyBytes = 4 * s.roundedFps - 4;

  // The first plan: map, histories, decoder buffers and (unless used in place) tables.
  // A memory image's tables are used where they lie when the words are aligned and in
  // the host's order; otherwise they are copied like a file's.
  const bool tablesInPlace = fromMemory && std::endian::native == std::endian::little &&
                             reinterpret_cast<std::uintptr_t>(image) % alignof(std::uint32_t) == 0;
  MemoryPlan plan;
  const std::uint64_t changedAt = plan.Add(std::uint64_t{s.changedBlocksCount} + 16);
  std::uint64_t historyAt[kHistoryCount];
  for (std::uint64_t& at : historyAt) at = plan.Add(4 * std::uint64_t{s.roundedFps});
  const ValueStreamSizes capacities = ValueStreamCapacities(s.lumaPitch);
  std::uint64_t streamAt[ValueStreamCount];
  for (int k = 0; k < ValueStreamCount; ++k) streamAt[k] = plan.Add(capacities.bytes[k]);
  std::uint64_t indexAt = 0;
  std::uint64_t trackAt[3] = {};
  if (!tablesInPlace) {
    indexAt = plan.Add(4 * (std::uint64_t{s.indexedFrames} + 1));
    for (std::uint64_t& at : trackAt) at = plan.Add(4 * std::uint64_t{s.trackCount});
  }
  if (!plan.fits(kRecordBytes + 8)) return open.Fail(kOutOfMemory);
  const auto planBytes = static_cast<std::uint32_t>(plan.total());
  void* block = Allocate(settings.allocator, kRecordBytes + 8 + planBytes);
  if (!block) return open.Fail(kOutOfMemory);
  // Cleared as a whole: histories and the map start at 0, the map's terminating 0 too.
  std::memset(block, 0, kRecordBytes + 8 + std::size_t{planBytes});
  s.memoryUsed = kRecordBytes + planBytes;

  Movie* m = new (block) Movie(staging);
  open.movie = m;
  m->reader.owner = m;
  if (open.reader) open.reader = &m->reader;
  std::uint8_t* base = static_cast<std::uint8_t*>(block) + kRecordBytes;
  m->changedBlocks = base + changedAt;
  for (std::uint32_t i = 0; i < kHistoryCount; ++i) m->history[i] = reinterpret_cast<std::uint32_t*>(base + historyAt[i]);
  for (int k = 0; k < ValueStreamCount; ++k) {
    m->valueStreamBuffers.data[k] = base + streamAt[k];
    m->valueStreamBuffers.capacity[k] = capacities.bytes[k];
  }

  // The tables, in file order: the three track arrays, then the index.
  const MovieLayout layout = GetMovieLayout(header);
  if (tablesInPlace) {
    const auto* words = reinterpret_cast<const std::uint32_t*>(image + layout.trackArraysOffset);
    m->trackBufferSizes = words;
    m->trackFormats = words + m->trackCount;
    m->trackIds = words + 2 * std::size_t{m->trackCount};
    m->frameIndex = reinterpret_cast<const std::uint32_t*>(image + layout.indexOffset);
  } else {
    auto* index = reinterpret_cast<std::uint32_t*>(base + indexAt);
    std::uint32_t* tracks[3];
    for (int i = 0; i < 3; ++i) tracks[i] = reinterpret_cast<std::uint32_t*>(base + trackAt[i]);
    if (fromMemory) {
      for (std::uint32_t i = 0; i < 3; ++i) {
        CopyWords(tracks[i], image + layout.trackArraysOffset + i * std::size_t{layout.trackArrayBytes}, m->trackCount);
      }
      CopyWords(index, image + layout.indexOffset, layout.indexEntries);
    } else {
      for (std::uint32_t* words : tracks) {
        if (!ReadWords(&m->reader, words, m->trackCount)) return open.Fail(FormatProblemText(FormatProblem::Truncated));
      }
      if (!ReadWords(&m->reader, index, layout.indexEntries)) {
        return open.Fail(FormatProblemText(FormatProblem::Truncated));
      }
    }
    m->trackBufferSizes = tracks[0];
    m->trackFormats = tracks[1];
    m->trackIds = tracks[2];
    m->frameIndex = index;
  }
  problem = CheckFrameIndex(header, FrameIndex{m->frameIndex, m->indexedFrames});
  if (problem != FormatProblem::None) return open.Fail(FormatProblemText(problem));
  if (cutShort) {
    m->frameCount = WholeFramesWithin(m->frameIndex, m->frameCount, sourceSize);
    if (m->frameCount == 0) return open.Fail(FormatProblemText(FormatProblem::NoFrames));
  }

  const PeakRate peak = ComputePeakRate(m->frameIndex, m->frameCount, m->roundedFps);
  m->peakRate = peak.bytes;
  m->peakFrame = peak.frame;
  m->allKeyFrames = AllKeyFrames(m->frameIndex, m->frameCount) ? 1u : 0u;

  // The second plan: picture memory.
  const std::uint64_t planeSetBytes = (PlaneSetBytes(m->lumaPitch, m->lumaRows) + 15) & ~std::uint64_t{15};
  const std::uint64_t alphaBytes = std::uint64_t{m->lumaPitch} * m->lumaRows;
  const bool hasAlpha = (m->openFlags & HasAlpha) != 0;
  MemoryPlan picture;
  const std::uint64_t planeSetAt0 = picture.Add(planeSetBytes);
  std::uint64_t planeSetAt1 = planeSetAt0;
  std::uint64_t alphaAt0 = 0;
  std::uint64_t alphaAt1 = 0;
  if (hasAlpha) {
    alphaAt0 = alphaAt1 = picture.Add(alphaBytes);
    if (!m->allKeyFrames) {
      alphaAt1 = picture.Add(alphaBytes);
      planeSetAt1 = picture.Add(planeSetBytes);
    }
  } else if (!m->allKeyFrames) {
    planeSetAt1 = picture.Add(planeSetBytes);
  }
  auto* pictureMemory = static_cast<std::uint8_t*>(picture.fits(0) ? Allocate(settings.allocator, static_cast<std::uint32_t>(picture.total())) : nullptr);
  if (!pictureMemory) return open.Fail(kOutOfMemory);
  // A damaged first frame may read the reference picture: let it read black, not garbage.
  std::memset(pictureMemory, 0, static_cast<std::size_t>(picture.total()));
  m->pictureMemory = pictureMemory;
  m->planeSets[0] = pictureMemory + planeSetAt0;
  m->planeSets[1] = pictureMemory + planeSetAt1;
  if (hasAlpha) {
    m->alphaPlanes[0] = pictureMemory + alphaAt0;
    m->alphaPlanes[1] = pictureMemory + alphaAt1;
  }
  m->memoryUsed += static_cast<std::uint32_t>(picture.total());

  // The read-ahead ring or the preload.
  std::uint32_t bufferSize = m->peakRate;
  if ((flags & UseBufferSize) && settings.readBufferSize != kNotSet) bufferSize = settings.readBufferSize;
  std::uint32_t speed = 0;
  if ((flags & UseReadSpeed) && settings.readSpeed != kNotSet) speed = settings.readSpeed;
  m->simulatedSpeed = speed;
  const std::uint32_t firstPacket = EntryOffset(m->frameIndex[0]);
  // A salvaged movie is read up to the end of its last whole frame: what the file holds.
  const std::uint32_t movieSize = cutShort ? EntryOffset(m->frameIndex[m->frameCount]) : m->remainingSize + 8;
  if (fromMemory) {
    m->readBufferSize = bufferSize;
    m->memoryData = image + firstPacket;
  } else {
    StreamReader* reader = &m->reader;
    bufferSize = reader->AdjustBufferSize(reader, bufferSize);
    m->readBufferSize = bufferSize;
    if (std::uint64_t{bufferSize} >= std::uint64_t{m->remainingSize} * 9 / 10) {
      flags |= Preload;
      m->openFlags |= Preload;
    }
    if (m->openFlags & Preload) {
      const std::uint32_t dataBytes = movieSize - firstPacket;
      auto* data = static_cast<std::uint8_t*>(Allocate(settings.allocator, dataBytes + 8));
      if (!data) return open.Fail(kOutOfMemory);
      m->readMemory = data;
      reader->SetBuffer(reader, nullptr, 0, movieSize, speed);
      const std::uint32_t got = reader->ReadFrame(reader, 0, firstPacket, data, dataBytes);
      // A short file leaves the rest as zeros; the reader has ended and nothing past
      // the first frame is decoded.
      std::memset(data + got, 0, std::size_t{dataBytes} - got + 8);
      reader->CloseReader(reader);
      open.reader = nullptr;
      reader->foregroundTime = 0;
      m->memoryData = data;
    } else {
      MemoryPlan ring;
      const std::uint64_t ringAt = ring.Add(bufferSize);
      const std::uint64_t packetAt = ring.Add(std::uint64_t{m->largestPacket} + 8);
      auto* memory = static_cast<std::uint8_t*>(ring.fits(0) ? Allocate(settings.allocator, static_cast<std::uint32_t>(ring.total())) : nullptr);
      if (memory) {
        m->readBuffer = memory + ringAt;
        m->packet = memory + packetAt;
      } else {
        // No room for the ring: frames are read straight from the file.
        bufferSize = 0;
        m->readBufferSize = 0;
        memory = static_cast<std::uint8_t*>(Allocate(settings.allocator, m->largestPacket + 8));
        if (!memory) return open.Fail(kOutOfMemory);
        m->packet = memory;
      }
      m->readMemory = memory;
      reader->SetBuffer(reader, m->readBuffer, bufferSize, movieSize, speed);
    }
  }
  m->changedBlocks[m->changedBlocksCount] = 0;

  // Frame 1.
  m->soundTrack = -1;
  m->currentFrame = kNotSet;
  m->skipTolerance = m->rateNumerator ? ToU32(std::uint64_t{2000} * m->rateDenominator / m->rateNumerator) : 2000;
  m->videoOn = 1;
  GoToFrame(m, 1);
  m->openTime = ReadMilliseconds() - openStart;

  // Sound.
  OpenSound(m, ChooseTrack(*m, flags, (flags & UseTrack) ? settings.soundTrackId : kNotSet), settings);
  const std::uint64_t closing = 3 * std::uint64_t{m->headerRateNumerator} / (4 * std::uint64_t{m->headerRateDenominator});
  // A movie shorter than three quarters of a second is all closing frames.
  m->closingFrame = closing < m->frameCount ? m->frameCount - static_cast<std::uint32_t>(closing) : 0;
  if (m->sound.speedFactor == 0) m->sound.speedFactor = 0x10000;

  // Services. The reader's hooks come first, so a service never sees the reader
  // without them; a service that cannot be had leaves the movie working without it.
  m->ioClient.context = &m->reader;
  m->soundClient.context = m;
  InstallClientLockHooks(&m->reader, &m->ioClient);
  if (HasSoundTrack(m)) {
    m->usesSoundService = JoinSharedService(SharedServiceKind::Sound, &m->soundClient, SoundPriority,
                                            movie_detail::SoundWork) ? 1u : 0u;
  }
  if (!(m->openFlags & NoThreads) && !m->memoryData) {
    m->usesReadingService = JoinSharedService(SharedServiceKind::Reading, &m->ioClient, ReadingPriority,
                                              ReadingWork) ? 1u : 0u;
  }

  m->decodeWorkers = MakeDecodeWorkers(*m);

  // Pre-fill the ring.
  if (!m->memoryData && !(flags & NoPrefill)) {
    while (m->reader.FillStep(&m->reader) != 0) {
    }
  }
  return m;
}

}  // namespace zarn
