// Opening and closing movies through the public face: the settings become the open's
// own (nothing process-wide is set), the movie gets a conversion context of its own,
// and everything is taken from the program's allocator when it gives one.
#include <new>

#include "api/public_movie.h"
#include "api/pull_sound.h"
#include "base/open_flags.h"
#include "convert/convert_picture.h"
#include "core/movie.h"
#include "io/stream_reader.h"
#include "platform/file.h"
#include "zarn/zarn.h"

// The public open flags that are the library's own bits.
static_assert(ZARN_PRELOAD == zarn::Preload && ZARN_GRAYSCALE == zarn::Grayscale &&
              ZARN_NEVER_SKIP == zarn::NeverSkip && ZARN_HAS_ALPHA == zarn::HasAlpha &&
              ZARN_NO_PREFILL == zarn::NoPrefill && ZARN_NO_THREADS == zarn::NoThreads);

namespace zarn::api {

namespace {

constexpr std::uint32_t kLibraryFlags =
    ZARN_PRELOAD | ZARN_GRAYSCALE | ZARN_NEVER_SKIP | ZARN_HAS_ALPHA | ZARN_NO_PREFILL | ZARN_NO_THREADS;
constexpr std::uint32_t kKnownFlags =
    kLibraryFlags | ZARN_AS_FAST_AS_POSSIBLE | ZARN_CHOOSE_TRACK | ZARN_NO_SOUND | ZARN_PULL_SOUND | ZARN_SALVAGE;

// An open as the public settings ask for it.
struct OpenRequest {
  OpenFlags flags = 0;
  bool pullSound = false;
  OpenSettings settings;
  ZarnAllocator allocator{};  // size 0: none
};

// Checks the settings and turns them into the core's; false (with the error left)
// when they are not acceptable.
bool PrepareOpen(const ZarnOpenSettings* given, OpenRequest* request, ZarnMovie** out) {
  if (!out) {
    Fail(ZARN_ERROR_INVALID_ARGUMENT, "No place for the movie was given.");
    return false;
  }
  *out = nullptr;
  ZarnOpenSettings settings = ZARN_INIT(ZarnOpenSettings);
  if (given) {
    if (!RecordIsWhole(given)) {
      Fail(ZARN_ERROR_INVALID_ARGUMENT, "The open settings' size is not set.");
      return false;
    }
    settings = ReadRecord(*given);
  }
  if ((settings.flags & ~kKnownFlags) != 0 || settings.scalingMode > ZARN_SCALE_NONE ||
      (settings.frameRateDenominator == 0) != (settings.frameRateNumerator == 0)) {
    Fail(ZARN_ERROR_INVALID_ARGUMENT, "The open settings hold an unknown flag or a value out of range.");
    return false;
  }
  OpenFlags flags = (settings.flags & kLibraryFlags) | (settings.scalingMode << ScalingModeShift);
  OpenSettings& core = request->settings;
  if (settings.flags & ZARN_AS_FAST_AS_POSSIBLE) {
    core.rateNumerator = 0;
    core.rateDenominator = 0;
    flags |= UseFrameRate;
  } else if (settings.frameRateNumerator != 0) {
    core.rateNumerator = settings.frameRateNumerator;
    core.rateDenominator = settings.frameRateDenominator;
    flags |= UseFrameRate;
  }
  if (settings.flags & ZARN_NO_SOUND) {
    flags |= UseTrack;  // with no id: no track plays
  } else if (settings.flags & ZARN_CHOOSE_TRACK) {
    core.soundTrackId = settings.trackId;
    flags |= UseTrack;
  }
  if (settings.readBufferSize != 0) {
    core.readBufferSize = settings.readBufferSize;
    flags |= UseBufferSize;
  }
  if (settings.simulatedReadSpeed != 0) {
    core.readSpeed = settings.simulatedReadSpeed;
    flags |= UseReadSpeed;
  }
  if (settings.maxPicturePixels != 0) core.maxPicturePixels = settings.maxPicturePixels;
  if (settings.allocator) {
    if (!RecordIsWhole(settings.allocator) || !settings.allocator->allocate || !settings.allocator->release) {
      Fail(ZARN_ERROR_INVALID_ARGUMENT, "The allocator's size or functions are not set.");
      return false;
    }
    request->allocator = ReadRecord(*settings.allocator);
  }
  if (settings.clock) core.clock = {settings.clock, settings.clockContext};
  core.salvage = (settings.flags & ZARN_SALVAGE) != 0;
  request->pullSound = (settings.flags & ZARN_PULL_SOUND) != 0;
  request->flags = flags;
  return true;
}

void DeletePublicMovie(ZarnMovie* movie) {
  DestroyConversionContext(movie->conversion);
  DestroyPullQueue(movie->pull);
  movie->~ZarnMovie();
  Free(movie);
}

// The public movie around a core movie being opened: the record itself comes first,
// from the program's allocator, so that the core can be given the allocator's copy in
// it. Null (with the error left) when there is no memory for it.
ZarnMovie* NewPublicMovie(OpenRequest* request) {
  zarn::Allocator allocator{};
  const bool own = request->allocator.size != 0;
  if (own) allocator = {request->allocator.allocate, request->allocator.release, request->allocator.context};
  void* memory = Allocate(own ? &allocator : nullptr, sizeof(ZarnMovie));
  if (!memory) {
    Fail(ZARN_ERROR_OUT_OF_MEMORY);
    return nullptr;
  }
  auto* movie = new (memory) ZarnMovie{nullptr, nullptr, allocator, own, {}, false, nullptr};
  request->settings.allocator = movie->UsedAllocator();
  movie->conversion = CreateConversionContext(movie->UsedAllocator());
  if (request->pullSound) movie->pull = CreatePullQueue(movie->UsedAllocator());
  if (!movie->conversion || (request->pullSound && !movie->pull)) {
    DeletePublicMovie(movie);
    Fail(ZARN_ERROR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (movie->pull) {
    request->settings.soundOutput = PullOutput(movie->pull);
    if (!request->settings.clock.now) request->settings.clock = PullClock(movie->pull);
  }
  return movie;
}

// The program's reader as a device of the library's reader: its record is kept in the
// public movie, which outlives the reader.
const ZarnReader& ProgramReader(void* context) { return static_cast<ZarnMovie*>(context)->reader; }

std::uint32_t ProgramRead(void* context, void* destination, std::uint32_t size) {
  const ZarnReader& r = ProgramReader(context);
  std::uint32_t done = 0;
  while (done < size) {  // a reader may answer in pieces
    const std::int64_t got = r.read(r.context, static_cast<std::uint8_t*>(destination) + done, size - done);
    if (got <= 0) break;
    // A reader that claims more than it was asked for is held to what it was asked.
    done += got > static_cast<std::int64_t>(size - done) ? size - done : static_cast<std::uint32_t>(got);
  }
  return done;
}

bool ProgramSeek(void* context, std::uint64_t position) {
  const ZarnReader& r = ProgramReader(context);
  return r.seek(r.context, position) == 0;
}

std::int64_t ProgramSize(void* context) {
  const ZarnReader& r = ProgramReader(context);
  return r.getSize ? r.getSize(r.context) : -1;
}

void ProgramClose(void* context) {
  auto* movie = static_cast<ZarnMovie*>(context);
  if (movie->readerClosed) return;
  movie->readerClosed = true;
  if (movie->reader.close) movie->reader.close(movie->reader.context);
}

// Opens the core movie into the public one and hands it out. With a program's reader
// the movie reads through it (and `source` is not used).
ZarnResult Finish(const void* source, OpenRequest* request, ZarnMovie** out, const ZarnReader* reader = nullptr) {
  ZarnMovie* movie = NewPublicMovie(request);
  if (!movie) {
    if (reader && reader->close) reader->close(reader->context);
    return ZARN_ERROR_OUT_OF_MEMORY;
  }
  ReaderDevice device;
  if (reader) {
    movie->reader = ReadRecord(*reader);
    device = {ProgramRead, ProgramSeek, ProgramSize, ProgramClose, movie};
    source = &device;
    request->flags |= UseReaderFactory;
    request->settings.readerFactory = OpenDeviceReader;
  }
  SetLastErrorText("");
  // The reader, once opened, is the movie's: a failed open closes it.
  movie->movie = OpenMovie(source, request->flags, request->settings);
  if (!movie->movie) {
    const ZarnResult failure = OpenFailure();
    if (reader) ProgramClose(movie);  // unless the failed open closed it already
    DeletePublicMovie(movie);
    return failure;
  }
  movie->movie->picture.conversion = movie->conversion;
  // A movie that plays no sound after all is timed as any other.
  if (movie->pull && !HasSoundTrack(movie->movie) && movie->movie->schedule.clock.context == movie->pull) {
    movie->movie->schedule.clock = MovieClock{};
  }
  *out = movie;
  return ZARN_OK;
}

}  // namespace

}  // namespace zarn::api

using namespace zarn::api;

extern "C" {

ZarnResult ZarnOpenMovie(const char* name, const ZarnOpenSettings* settings, ZarnMovie** movie) {
  OpenRequest request;
  if (!PrepareOpen(settings, &request, movie)) return ZARN_ERROR_INVALID_ARGUMENT;
  if (!name) return Fail(ZARN_ERROR_INVALID_ARGUMENT, "No file name was given.");
  return Finish(name, &request, movie);
}

ZarnResult ZarnOpenMovieAt(const char* name, uint64_t offset, const ZarnOpenSettings* settings, ZarnMovie** movie) {
  namespace platform = zarn::platform;
  OpenRequest request;
  if (!PrepareOpen(settings, &request, movie)) return ZARN_ERROR_INVALID_ARGUMENT;
  if (!name) return Fail(ZARN_ERROR_INVALID_ARGUMENT, "No file name was given.");
  platform::FileHandle handle = platform::OpenFileForReading(name, platform::FileSharing::ReadOnly);
  if (handle == platform::kNoFile || !platform::SeekFile(handle, offset)) {
    if (handle != platform::kNoFile) platform::CloseFile(handle);
    return Fail(ZARN_ERROR_OPEN_FILE);
  }
  // The movie reads through the handle from where it stands, and takes it over: its
  // reader closes it with the movie.
  request.flags |= zarn::OpenByHandle;
  const ZarnResult result = Finish(&handle, &request, movie);
  if (result != ZARN_OK) {
    platform::CloseFile(handle);
    return result;
  }
  (*movie)->movie->reading.reader.handleFromCaller = 0;
  return ZARN_OK;
}

ZarnResult ZarnOpenMovieFromMemory(const void* image, size_t size, const ZarnOpenSettings* settings,
                                   ZarnMovie** movie) {
  OpenRequest request;
  if (!PrepareOpen(settings, &request, movie)) return ZARN_ERROR_INVALID_ARGUMENT;
  if (!image) return Fail(ZARN_ERROR_INVALID_ARGUMENT, "No movie image was given.");
  if (size > 0xFFFFFFFFu) return Fail(ZARN_ERROR_DAMAGED);
  request.flags |= zarn::FromMemory;
  request.settings.memoryImageSize = static_cast<std::uint32_t>(size);
  return Finish(image, &request, movie);
}

ZarnResult ZarnOpenMovieWithReader(const ZarnReader* reader, const ZarnOpenSettings* settings, ZarnMovie** movie) {
  if (!RecordIsWhole(reader) || !reader->read || !reader->seek) {
    if (movie) *movie = nullptr;
    return Fail(ZARN_ERROR_INVALID_ARGUMENT, "The reader's size, read or seek is not set.");
  }
  OpenRequest request;
  if (!PrepareOpen(settings, &request, movie)) {
    if (reader->close) reader->close(reader->context);
    return ZARN_ERROR_INVALID_ARGUMENT;
  }
  return Finish(nullptr, &request, movie, reader);
}

void ZarnCloseMovie(ZarnMovie* movie) {
  if (!movie) return;
  zarn::CloseMovie(movie->movie);
  movie->movie = nullptr;
  DeletePublicMovie(movie);
}

}  // extern "C"
