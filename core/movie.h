// The Movie: one open movie with every buffer and all the state needed to play it.
//
// A Movie is taken in at most four allocations when it opens (the record with its
// first memory plan, the picture memory, the read-ahead ring with the packet buffer or
// the preloaded data, and the sound ring) and nothing is allocated while it plays.
// Its state is kept in six parts, one for each side of the work: what the file says,
// the reading, the clock and schedule, the sound, the picture and its conversion, and
// the accounting. All counts and times are unsigned 32-bit, times in milliseconds of the
// movie's clock (the MilliTimer, base/milli_timer.h, unless the open gave another).
#pragma once
#include <cstdint>

#include "base/open_flags.h"
#include "core/changed_rects.h"
#include "format/format.h"
#include "io/service.h"
#include "io/stream_reader.h"
#include "sound/sound_output.h"
#include "video/decode_frame.h"

namespace zarn {

struct Allocator;
struct AudioDecoder;
struct ConversionContext;

// A movie's own playing clock: milliseconds that never go backwards. Without one the
// movie plays by the MilliTimer (base/milli_timer.h).
struct MovieClock {
  std::uint32_t (*now)(void* context);
  void* context;
};

inline constexpr std::uint32_t kHistoryCount = 7;
// The value meaning "not set" for the one-shot settings and for soundTrack / frames.
inline constexpr std::uint32_t kNotSet = 0xFFFFFFFFu;

// What the file's header, its track tables and its frame index say.
struct MovieFile {
  std::uint32_t frameCount;
  // The frames the header declares: frameCount, or more for a file cut short that was
  // salvaged (frameCount is then the frames it holds whole).
  std::uint32_t declaredFrames;
  std::uint32_t headerFlags;
  std::uint32_t remainingSize;
  std::uint32_t largestPacket;
  std::uint32_t indexedFrames;
  std::uint32_t trackCount;
  // Peak one-second data rate and the 0-based frame where it starts.
  std::uint32_t peakRate;
  std::uint32_t peakFrame;
  // The FrameIndex: indexedFrames + 1 raw entries (bit 0 = key frame). In place inside
  // a memory image when the image allows it, else in the movie's own memory.
  const std::uint32_t* frameIndex;
  // Coded picture size from the header.
  std::uint32_t frameWidth;
  std::uint32_t frameHeight;
  // The three AudioTrackInfo arrays, trackCount entries each.
  const std::uint32_t* trackBufferSizes;
  const std::uint32_t* trackFormats;
  const std::uint32_t* trackIds;
  std::uint32_t headerRateNumerator;
  std::uint32_t headerRateDenominator;
  std::uint32_t allKeyFrames;  // 1 when every frame is a key frame
};

// The stream: the reader and its ring, the loaded frame's packet.
struct MovieReading {
  // 1 once the reader ended; nothing is decoded any more.
  std::uint32_t readFailed;
  // The current frame's packet (inside the packet buffer, the preload or the image) and
  // its size in bytes.
  const std::uint8_t* packet;
  std::uint32_t packetSize;
  // The preloaded frame data, or the first packet inside a memory image; null when
  // frames come through the read-ahead ring.
  const std::uint8_t* memoryData;
  StreamReader reader;
  ServiceClient ioClient;
  // The read-ahead ring's memory and size (0 = no ring).
  std::uint8_t* readBuffer;
  std::uint32_t readBufferSize;
  std::uint8_t* readMemory;          // read-ahead ring + packet buffer, or the preloaded data
  std::uint32_t usesReadingService;  // ioClient joined the reading service
  std::uint32_t simulatedSpeed;      // bytes per second the reader imitates, 0 = off
};

// Clock and schedule: which frame is loaded, shown and due, and the playing clock.
struct MovieSchedule {
  // 1-based number of the frame whose packet is loaded (kNotSet before the first).
  // Written with an atomic store: the sound service reads it.
  std::uint32_t currentFrame;
  // The frame loaded before the current one; after a decode, the frame just decoded.
  std::uint32_t shownFrame;
  // The playback rate (the header's or the one-shot one; 0/0 = as fast as possible).
  std::uint32_t rateNumerator;
  std::uint32_t rateDenominator;
  // 1 while paused.
  std::uint32_t paused;
  // Frames decoded since the open, and when playing started.
  std::uint32_t framesDecoded;
  std::uint32_t playStart;
  // The playback clock's anchor (0 = anchor at the next chance) and the frame count
  // less one at the anchor.
  std::uint32_t clockBase;
  std::uint32_t clockBaseFrame;
  // Milliseconds a picture may be late and still count as on time.
  std::uint32_t skipTolerance;
  // 1: pictures are decoded.
  std::uint32_t videoOn;
  // Frame last decoded; decoding it again does nothing.
  std::uint32_t decodedFrame;
  // Frames above this number are the closing frames (the last three quarters of a second).
  std::uint32_t closingFrame;
  // Catch-up state of the playback clock: milliseconds held back and released per frame.
  std::uint32_t clockSkew;
  std::uint32_t skewStep;
  // The clock that times the frames (see PlayingTime); none: the MilliTimer.
  MovieClock clock;
};

// The sound track: its output, the sound ring the decode fills and the pump drains,
// the audio decoder and the sound service's client.
struct MovieAudio {
  // Index of the chosen sound track, -1 = none.
  std::int32_t soundTrack;
  // 1 while the sound output runs and the sound ring is fed.
  std::uint32_t soundOn;
  // The sound ring: 16-bit PCM (interleaved when stereo), written by the decode at
  // soundRingWrite and read by the pump at soundRingRead, under the sound lock.
  std::uint32_t soundRingSize;
  std::uint8_t* soundRingStart;
  std::uint8_t* soundRingEnd;
  std::uint8_t* soundRingWrite;
  std::uint8_t* soundRingRead;
  AudioDecoder* audioDecoder;
  std::uint32_t soundRingFilled;
  // 1 when the device runs at 8 bits.
  std::uint32_t eightBitOutput;
  // The sound output; its soundLatency and speedFactor fields follow its enabled field
  // (sound.soundLatency, sound.speedFactor).
  SoundOutput sound;
  // Sound to hold before and after an underrun.
  std::uint32_t prebufferBytes;
  // The movie's client record for the sound service. The service turns last used by the
  // two clients (the services' priority functions) are reading.ioClient.lastTick and
  // audio.soundClient.lastTick.
  ServiceClient soundClient;
  std::uint8_t* soundRingMemory;   // the sound ring's allocation
  std::uint32_t usesSoundService;  // soundClient joined the sound service
  std::uint32_t soundLost;         // the output was asked on and refused: timed by the clock
};

// The picture and its conversion: the plane sets, what changed, the conversion's state.
struct MoviePicture {
  // Picture size after the scaling mode (doubled for the doubling modes).
  std::uint32_t width;
  std::uint32_t height;
  // Rectangles of the current picture that changed; the count is -1 until worked out.
  ChangedRect changedRects[kMaxChangedRects];
  std::int32_t changedRectCount;
  // Which of the two plane sets holds the newest picture.
  std::uint32_t currentPlaneSet;
  // Picture buffers: luma (lumaPitch × lumaRows), then Cr, then Cb (chromaPitch ×
  // chromaRows each). Alpha planes are lumaPitch × lumaRows, null without alpha. When
  // every frame is a key frame both entries are the same buffer.
  // (PlaneSetAt in video/plane_set.h splits a buffer into its three planes.)
  std::uint8_t* planeSets[2];
  std::uint8_t* alphaPlanes[2];
  std::uint32_t lumaPitch;
  std::uint32_t lumaRows;
  std::uint32_t chromaPitch;
  std::uint32_t chromaRows;
  // The ChangedMap: one byte per 16 × 16 luma cell, row-major, changedBlocksStride per
  // row, changedBlocksCount in all, followed by one byte that is always 0.
  std::uint8_t* changedBlocks;
  std::uint32_t changedBlocksStride;
  std::uint32_t changedBlocksCount;
  // The copy flags of the last conversion.
  std::uint32_t lastCopyFlags;
  // 1 when the last conversion was skipped as late.
  std::uint32_t copySkipped;
  // The video decoder's nine work buffers.
  ValueStreamBuffers valueStreamBuffers;
  // Threads that decode a frame's planes side by side, for large pictures; null when
  // the frames are decoded plane after plane (DecodeWorkersFor).
  DecodeWorkers* decodeWorkers;
  // Conversions late in a row (0..3).
  std::uint32_t lateCopies;
  // 1 when the last decode drew the whole picture from well-formed data; 0 when its
  // packet or picture data was damaged (the picture shows what could be drawn).
  std::uint32_t pictureWhole;
  std::uint8_t* pictureMemory;  // the open's second allocation (plane sets and alpha planes)
  // The movie's conversion state; null: the process-wide context the player shares.
  ConversionContext* conversion;
};

// The accounting: times, the slowest frames, the one-second histories, what was skipped.
struct MovieAccounts {
  // When the decode of the newest frame started and ended, and when its frame began.
  std::uint32_t decodeStart;
  std::uint32_t decodeEnd;
  std::uint32_t frameStartTime;
  // The two slowest frames' times and numbers.
  std::uint32_t slowestTime;
  std::uint32_t slowestFrame;
  std::uint32_t secondSlowestTime;
  std::uint32_t secondSlowestFrame;
  // Bytes of the movie's allocations.
  std::uint32_t memoryUsed;
  std::uint32_t videoTime;
  std::uint32_t audioTime;
  std::uint32_t blitTime;
  std::uint32_t openTime;
  // The one-second histories: roundedFps entries each, entry 0 newest. 0 decode start
  // times, 1 audioTime, 2 videoTime, 3 blitTime, 4 the reader's foregroundTime, 5 its
  // idleFillTime, 6 its busyFillTime.
  std::uint32_t roundedFps;
  std::uint32_t historyBytes;
  std::uint32_t* history[kHistoryCount];
  // Conversions skipped as late.
  std::uint32_t skippedCopies;
  // Sound underrun recoveries.
  std::uint32_t soundSkips;
};

// One open movie. Each operation works on the parts it needs; the open plans the
// memory of all of them at once.
struct Movie {
  // Working flags: the open flags extended by the open (OpenFlags bits, base/open_flags.h).
  OpenFlags openFlags;
  MovieFile file;
  MovieReading reading;
  MovieSchedule schedule;
  MovieAudio audio;
  MoviePicture picture;
  MovieAccounts accounts;
};

// Whether the movie plays a sound track.
inline bool HasSoundTrack(const Movie* movie) { return movie->audio.soundTrack >= 0; }
// The rate a track stored at storedRate Hz plays at: sound follows a changed frame
// rate in pitch.
std::uint32_t PlaybackSoundRate(const Movie& movie, std::uint32_t storedRate);
// Whether frames come through the read-ahead ring (not from memory).
inline bool ReadsThroughRing(const Movie* movie) { return movie->reading.memoryData == nullptr; }
// The movie's sound lock (the sound service client's lock) and reading lock (the
// reading service client's lock). TryLock answers true when the movie has no such lock.
void LockSound(Movie* movie);
bool TryLockSound(Movie* movie);
void UnlockSound(Movie* movie);
void LockReading(Movie* movie);
bool TryLockReading(Movie* movie);
void UnlockReading(Movie* movie);

// What an open takes beyond its source and flags. Each value is used by an open whose
// flags name it (in brackets); the rest apply to every open.
struct OpenSettings {
  // [UseFrameRate] the playback rate; numerator kNotSet = the header's, 0/0 = as fast
  // as possible.
  std::uint32_t rateNumerator = kNotSet;
  std::uint32_t rateDenominator = 0;
  std::uint32_t readBufferSize = kNotSet;   // [UseBufferSize]
  std::uint32_t readSpeed = kNotSet;        // [UseReadSpeed] bytes per second
  std::uint32_t soundTrackId = kNotSet;     // [UseTrack] kNotSet: no track plays
  // [FromMemory] the image's size; kNotSet: as its header says (see SetMemoryImageSize).
  std::uint32_t memoryImageSize = kNotSet;
  ReaderFactory readerFactory = nullptr;    // [UseReaderFactory]
  // Where the movie's memory comes from; null: the system's.
  const Allocator* allocator = nullptr;
  // A sound output of the caller's for this movie alone instead of the installed
  // driver's: its open is an OpenSoundOutputFn given the context first, and it always
  // takes 16-bit samples. Its outputs are not counted as the installed driver's.
  struct OwnSoundOutput {
    std::uint32_t (*open)(void* context, SoundOutput* sound, std::uint32_t rate, std::uint32_t bits,
                          std::uint32_t channels, std::uint32_t movieFlags, std::uint32_t totalAudioBytes);
    void* context;
  };
  OwnSoundOutput soundOutput{};
  // The playing clock; none: the MilliTimer.
  MovieClock clock{};
  // The largest picture (width x height) the open takes memory for; a larger one is
  // refused with "The picture is too large: ...".
  std::uint32_t maxPicturePixels = kDefaultMaxPicturePixels;
  // A file cut short (its movie runs past its end) opens with the frames it holds whole
  // instead of being refused as damaged.
  bool salvage = false;
};

// Opens a movie. source is a zero-terminated file name; with OpenByHandle a pointer to
// a platform::FileHandle positioned at the movie's first byte; with FromMemory the
// whole movie file in memory (used in place, never copied; it must stay valid until
// the movie is closed); with UseReaderFactory what the factory takes. Answers null on
// failure, with the reason in GetLastErrorText.
Movie* OpenMovie(const void* source, OpenFlags flags, const OpenSettings& settings);
// The same with the one-shot settings below, each taken (and forgotten) by an open
// that names it; the registered reader factory is forgotten by every open.
Movie* OpenMovie(const void* source, OpenFlags flags);
// Closes a movie and gives back all it took; null does nothing.
void CloseMovie(Movie* movie);

// One-shot settings, each used and forgotten by the next open that names it with its
// flag: UseFrameRate (numerator kNotSet = not set; 0/0 = as fast as possible),
// UseBufferSize, UseReadSpeed, UseTrack.
void SetPlaybackFrameRate(std::uint32_t numerator, std::uint32_t denominator);
void SetReadBufferSize(std::uint32_t bytes);
void SetSimulatedReadSpeed(std::uint32_t bytesPerSecond);
void SetSoundTrackId(std::uint32_t id);
// The size of the memory image the next FromMemory open gets. When set, that open
// checks every table and packet against it (and forgets it); when not set the image is
// taken to hold remainingSize + 8 bytes as its header says.
void SetMemoryImageSize(std::uint32_t bytes);

// The largest picture (width x height) the next open takes; every open forgets it (the
// default, kDefaultMaxPicturePixels, holds again after it).
void SetMaxPicturePixels(std::uint32_t pixels);
// The next open plays a file cut short up to its last whole frame (OpenSettings::salvage);
// every open forgets it.
void SetSalvage(bool salvage);

// Registers a reader factory (io/stream_reader.h: it fills in the reader for the source
// as OpenFileReader does and answers false when it cannot, possibly leaving a text with
// SetLastErrorText) for the next open that asks for it with UseReaderFactory. Every
// open forgets the registered factory, used or not. Null forgets it at once.
void RegisterReaderFactory(ReaderFactory factory);

}  // namespace zarn
