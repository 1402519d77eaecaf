// The stream reader: every byte of a movie that is not in memory reaches the core through
// one of these records. It keeps a ring-shaped read-ahead buffer that a fill step tops up
// in whole 4096-byte blocks (on the background reading thread, or on the playing thread
// when that one is absent or behind); frame packets are taken from the ring, and whatever
// the ring does not hold is read straight from the file. It can also imitate a slow device
// and keeps the timing and byte counts behind the playback statistics.
//
// All offsets are relative to the movie's first byte; kContinueOffset (0xFFFFFFFF) means
// "continue where the last read ended".
#pragma once
#include <atomic>
#include <cstdint>

#include "base/open_flags.h"
#include "platform/file.h"

namespace zarn {

struct StreamReader;

// The size of one fill: the ring is always a whole number of these, so a fill never
// straddles the ring's end.
inline constexpr std::uint32_t kFillBlockBytes = 4096;
// An offset that means "go on from where the last read ended".
inline constexpr std::uint32_t kContinueOffset = 0xFFFFFFFFu;

// The six operations, filled in by a factory such as OpenFileReader. Each takes its
// reader first.
//
// ReadAt: a direct device read (header, tables, index); leaves the ring and `ended` alone.
using ReadAtOperation = std::uint32_t (*)(StreamReader* reader, std::uint32_t offset, void* destination,
                                          std::uint32_t size);
// ReadFrame: delivers size bytes of one frame packet (ring first, then the device); the
// count delivered. The frame number is for reader kinds that want it.
using ReadFrameOperation = std::uint32_t (*)(StreamReader* reader, std::uint32_t frame, std::uint32_t offset,
                                             void* destination, std::uint32_t size);
// AdjustBufferSize: the ring size to use for a requested size (rounded up to 4096).
using AdjustBufferSizeOperation = std::uint32_t (*)(StreamReader* reader, std::uint32_t requested);
// SetBuffer: installs the ring (size rounded down to 4096; null/0 = no ring), the movie's
// size in bytes and the imitated read speed (bytes per second, 0 = off).
using SetBufferOperation = void (*)(StreamReader* reader, void* buffer, std::uint32_t size, std::uint32_t endOffset,
                                    std::uint32_t simulatedSpeed);
// FillStep: one 4096-byte fill; the bytes read, 0 when there is nothing to do, or -1 when
// the reading lock was busy (after yielding).
using FillStepOperation = std::int32_t (*)(StreamReader* reader);
// CloseReader: closes the file unless it came from the caller.
using CloseReaderOperation = void (*)(StreamReader* reader);

// The hooks the open installs; each is skipped when absent. They get the reader's
// hookContext.
using ReaderLockHook = void (*)(void* context);     // wait for the reading lock / release it / yield
using ReaderTryLockHook = bool (*)(void* context);  // take the lock only if free at once; true = taken

// A device of the caller's that a reader reads instead of a file (OpenDeviceReader).
// read answers the bytes it put into destination (fewer only at the movie's end, or on
// a failure, which ends the stream as a short read does); seek moves to a position
// counted from the movie's first byte and answers false on failure (the stream then
// ends); size answers the movie's size in bytes, or -1 when it is not known (may be
// null); close (may be null) ends the device. The reader calls them with its reading
// lock held, on the playing thread or on the reading service thread.
struct ReaderDevice {
  std::uint32_t (*read)(void* context, void* destination, std::uint32_t size) = nullptr;
  bool (*seek)(void* context, std::uint64_t position) = nullptr;
  std::int64_t (*size)(void* context) = nullptr;
  void (*close)(void* context) = nullptr;
  void* context = nullptr;
};

// A factory that opens a reader of some kind; OpenFileReader is one.
using ReaderFactory = bool (*)(StreamReader* reader, const void* source, OpenFlags flags);

// The reader record. A default-constructed reader is cleared (every field zero, no file).
//
// Fields that another thread reads or writes without the reading lock are atomic: the
// ring counters `buffered` and `freeSpace` (the playing thread's ring copies run without
// the lock), the flags, and the counters the statistics read while the background thread
// fills. Everything else that moves the device position or rewrites the ring's pointers is
// changed only with the reading lock held.
//
// Copying a reader copies every field's value; do it only while no other thread uses
// either reader (the core builds the reader in a staging record and moves it once).
struct StreamReader {
  ReadAtOperation ReadAt = nullptr;
  ReadFrameOperation ReadFrame = nullptr;
  AdjustBufferSizeOperation AdjustBufferSize = nullptr;
  SetBufferOperation SetBuffer = nullptr;
  FillStepOperation FillStep = nullptr;
  CloseReaderOperation CloseReader = nullptr;

  void* owner = nullptr;  // the Movie that holds the reader

  std::atomic<std::uint32_t> ended{0};        // 1 once a read came back short; no more reads then
  std::atomic<std::uint32_t> busyFilling{0};  // 1 while FillStep is inside its device read
  std::atomic<std::uint32_t> ownerBusy{0};    // set by the core while it works on a frame

  std::atomic<std::uint32_t> bytesRead{0};     // device bytes, every read except ReadAt
  std::atomic<std::uint32_t> readTime{0};      // ms in device reads (ReadFrame and FillStep)
  std::uint32_t foregroundTime = 0;            // ms inside ReadFrame (ring copies too)
  std::atomic<std::uint32_t> idleFillTime{0};  // ms of fills while the owner was idle
  std::atomic<std::uint32_t> busyFillTime{0};  // ms of fills while the owner was busy

  std::uint32_t bufferSize = 0;              // ring size, a multiple of 4096 (0 = no ring)
  std::atomic<std::uint32_t> highWater{0};   // largest `buffered` seen
  std::atomic<std::uint32_t> fillTarget{0};  // bytes the ring should hold now
  std::atomic<std::uint32_t> buffered{0};    // ring bytes not yet delivered

  platform::FileHandle file = platform::kNoFile;
  ReaderDevice device;                // a caller's device instead of the file, or none
  std::uint32_t filePosition = 0;     // device position, relative to the movie's first byte
  std::uint32_t logicalPosition = 0;  // position of the next byte ReadFrame delivers
  unsigned char* readPointer = nullptr;
  std::atomic<std::uint32_t> freeSpace{0};  // ring bytes free for filling
  unsigned char* ringStart = nullptr;
  unsigned char* ringEnd = nullptr;
  unsigned char* writePointer = nullptr;

  std::uint32_t handleFromCaller = 0;  // 1: the caller's handle, never closed here
  std::uint64_t baseOffset = 0;        // device position of the movie's first byte
  std::uint32_t endOffset = 0;         // the movie's size in bytes
  std::uint32_t simulatedSpeed = 0;    // bytes per second to imitate, 0 = off
  std::int32_t speedDebt = 0;          // ms owed to the imitation (negative: overshoot)

  ReaderLockHook LockHook = nullptr;
  ReaderTryLockHook TryLockHook = nullptr;
  ReaderLockHook UnlockHook = nullptr;
  ReaderLockHook YieldHook = nullptr;
  void* hookContext = nullptr;

  StreamReader() = default;
  StreamReader(const StreamReader& other);
  StreamReader& operator=(const StreamReader& other);
};

// Clears the reader and opens the file: with OpenByHandle `source` points to a
// platform::FileHandle whose current position is the movie's first byte (the handle is
// then the caller's and is never closed); otherwise `source` is a file name, opened for
// sequential reading sharing reads, and failing that sharing reads and writes. False when
// the file cannot be opened (the reader then has no operations); on success the six
// operations are installed.
bool OpenFileReader(StreamReader* reader, const void* source, OpenFlags flags);
// The same over a caller's device: `source` points to a ReaderDevice, which is copied
// into the reader, and sent to the movie's first byte. False when the device has no
// read or seek, or cannot go there.
bool OpenDeviceReader(StreamReader* reader, const void* source, OpenFlags flags);

// The movie's size in bytes from its first byte, as the reader's file or device tells
// it; -1 when it does not.
std::int64_t ReaderSourceSize(const StreamReader& reader);

// How full the ring is, in percent of what it should hold: (buffered + 1) * 100 /
// (fillTarget + 1), unsigned.
std::uint32_t FillPercent(std::uint32_t buffered, std::uint32_t fillTarget);
std::uint32_t FillPercent(const StreamReader& reader);

}  // namespace zarn
