// The file reader's reads: direct reads, the read-ahead ring and its fill step.
//
// The ring holds the movie's bytes from logicalPosition up to filePosition: `buffered` of
// them, starting at readPointer; the other `freeSpace` bytes, from writePointer on, are
// free for filling. One producer (FillStep, always under the reading lock) and one
// consumer (ReadFrame, on the playing thread) share it. The producer writes a block and
// then adds it to `buffered`; the consumer copies bytes out and then adds them to
// `freeSpace`; so the consumer can copy without the lock.
#include <algorithm>
#include <cstring>

#include "base/milli_timer.h"
#include "io/file_reader_ops.h"
#include "io/reader_device.h"
#include "io/reader_timing.h"

namespace zarn::reader_detail {

namespace {

// The bytes the ring should hold from here on: the rest of the movie, at most the ring.
std::uint32_t WantedInRing(const StreamReader* reader) {
  return std::min(RemainingAfter(reader, reader->logicalPosition), reader->bufferSize);
}

void SeekDevice(StreamReader* reader, std::uint32_t offset) {
  // A device that cannot go there has nothing more to give: the stream ends.
  if (!DeviceSeek(reader, reader->baseOffset + offset) && reader->device.read) reader->ended.store(1);
  reader->filePosition = offset;
}

// Step over k ring bytes that the caller does not want (k <= buffered).
void SkipInRing(StreamReader* reader, std::uint32_t k) {
  reader->logicalPosition += k;
  reader->freeSpace.fetch_add(k);
  reader->buffered.fetch_sub(k);
  reader->readPointer += k;
  if (reader->readPointer >= reader->ringEnd) reader->readPointer -= reader->bufferSize;
}

// Forgets the ring's contents and moves the device to `offset`.
void DiscardRing(StreamReader* reader, std::uint32_t offset) {
  SeekDevice(reader, offset);
  reader->logicalPosition = offset;
  reader->freeSpace.store(reader->bufferSize);
  reader->buffered.store(0);
  reader->readPointer = reader->ringStart;
  reader->writePointer = reader->ringStart;
}

// Copies up to `wanted` ring bytes to `out`; the count copied. Needs no lock: only the
// consumer moves readPointer, and `buffered` only grows behind its back.
std::uint32_t CopyFromRing(StreamReader* reader, unsigned char* out, std::uint32_t wanted) {
  std::uint32_t n = std::min(reader->buffered.load(), wanted);
  if (n == 0) return 0;
  reader->logicalPosition += n;
  std::uint32_t done = 0;
  auto toEnd = static_cast<std::uint32_t>(reader->ringEnd - reader->readPointer);
  if (toEnd <= n) {
    // The bytes wrap: first the tail of the ring, then from its start.
    std::memcpy(out, reader->readPointer, toEnd);
    reader->readPointer = reader->ringStart;
    reader->buffered.fetch_sub(toEnd);
    reader->freeSpace.fetch_add(toEnd);
    done = toEnd;
  }
  std::uint32_t rest = n - done;
  if (rest != 0) {
    std::memcpy(out + done, reader->readPointer, rest);
    reader->readPointer += rest;
    reader->buffered.fetch_sub(rest);
    reader->freeSpace.fetch_add(rest);
  }
  return n;
}

}  // namespace

std::uint32_t FileReadAt(StreamReader* reader, std::uint32_t offset, void* destination, std::uint32_t size) {
  TakeLock(reader);
  if (offset != kContinueOffset && offset != reader->filePosition) SeekDevice(reader, offset);
  std::uint32_t got = DeviceRead(reader, destination, size);
  reader->filePosition += got;
  reader->logicalPosition = reader->filePosition;
  reader->fillTarget.store(WantedInRing(reader));
  ReleaseLock(reader);
  return got;
}

std::uint32_t FileReadFrame(StreamReader* reader, std::uint32_t, std::uint32_t offset, void* destination,
                            std::uint32_t size) {
  if (reader->ended.load()) return 0;
  const std::uint32_t t0 = ReadMilliseconds();
  auto* out = static_cast<unsigned char*>(destination);
  bool locked = false;

  if (offset != kContinueOffset && offset != reader->logicalPosition) {
    TakeLock(reader);
    locked = true;
    if (reader->logicalPosition < offset && offset <= reader->filePosition) {
      SkipInRing(reader, offset - reader->logicalPosition);
    } else {
      DiscardRing(reader, offset);
    }
  }

  std::uint32_t delivered = CopyFromRing(reader, out, size);
  if (delivered < size && !locked) {
    // The fill step may have added data since; look again with the lock held.
    TakeLock(reader);
    locked = true;
    delivered += CopyFromRing(reader, out + delivered, size - delivered);
  }
  if (delivered < size) {
    // The ring is empty and stays so while we hold the lock: read the rest directly.
    const std::uint32_t began = ReadMilliseconds();
    std::uint32_t wanted = size - delivered;
    std::uint32_t got = DeviceRead(reader, out + delivered, wanted);
    if (got < wanted) reader->ended.store(1);
    reader->filePosition += got;
    reader->logicalPosition += got;
    reader->bytesRead.fetch_add(got);
    ImitateSpeed(reader, got, began);
    reader->readTime.fetch_add(ReadMilliseconds() - began);
    delivered += got;
  }

  reader->foregroundTime += ReadMilliseconds() - t0;

  std::uint32_t target = WantedInRing(reader);
  const std::uint32_t buffered = reader->buffered.load();
  // Less than a block short of the target cannot be filled: take what is there as full.
  if (static_cast<std::uint64_t>(buffered) + kFillBlockBytes > target) target = buffered;
  reader->fillTarget.store(target);

  if (locked) ReleaseLock(reader);
  return delivered;
}

std::uint32_t FileAdjustBufferSize(StreamReader*, std::uint32_t requested) {
  constexpr std::uint32_t kLargest = 0xFFFFFFFFu - (kFillBlockBytes - 1);  // 0xFFFFF000
  if (requested > kLargest) return kLargest;
  return (requested + kFillBlockBytes - 1) / kFillBlockBytes * kFillBlockBytes;
}

void FileSetBuffer(StreamReader* reader, void* buffer, std::uint32_t size, std::uint32_t endOffset,
                   std::uint32_t simulatedSpeed) {
  TakeLock(reader);
  std::uint32_t usable = buffer ? size / kFillBlockBytes * kFillBlockBytes : 0;
  auto* start = usable ? static_cast<unsigned char*>(buffer) : nullptr;
  reader->ringStart = reader->readPointer = reader->writePointer = start;
  reader->ringEnd = start ? start + usable : nullptr;
  reader->bufferSize = usable;
  reader->freeSpace.store(usable);
  reader->buffered.store(0);
  // The ring starts empty, so the device must stand at the next byte to deliver; a
  // ring that still held bytes is given up by moving the device back to them.
  if (reader->filePosition != reader->logicalPosition) SeekDevice(reader, reader->logicalPosition);
  reader->endOffset = endOffset;
  reader->simulatedSpeed = simulatedSpeed;
  ReleaseLock(reader);
}

std::int32_t FileFillStep(StreamReader* reader) {
  const bool busyBefore = reader->ownerBusy.load() != 0;
  if (reader->ended.load()) {
    // Nothing more will come: the ring holds all it ever will.
    reader->fillTarget.store(reader->buffered.load());
    return 0;
  }
  if (!reader->TryLockHook || !reader->TryLockHook(reader->hookContext)) {
    YieldSlice(reader);
    return -1;
  }
  std::int32_t result = 0;
  if (reader->freeSpace.load() >= kFillBlockBytes && RemainingAfter(reader, reader->filePosition) >= kFillBlockBytes) {
    const std::uint32_t began = ReadMilliseconds();
    reader->busyFilling.store(1);
    std::uint32_t got = DeviceRead(reader, reader->writePointer, kFillBlockBytes);
    reader->busyFilling.store(0);
    if (got < kFillBlockBytes) reader->ended.store(1);
    reader->bytesRead.fetch_add(got);
    reader->filePosition += got;
    reader->writePointer += got;
    if (reader->writePointer >= reader->ringEnd) reader->writePointer = reader->ringStart;
    reader->freeSpace.fetch_sub(got);
    std::uint32_t nowBuffered = reader->buffered.fetch_add(got) + got;
    if (nowBuffered > reader->highWater.load()) reader->highWater.store(nowBuffered);
    ImitateSpeed(reader, got, began);
    const std::uint32_t took = ReadMilliseconds() - began;
    reader->readTime.fetch_add(took);
    if (!busyBefore && reader->ownerBusy.load() == 0) {
      reader->idleFillTime.fetch_add(took);
    } else {
      reader->busyFillTime.fetch_add(took);
    }
    result = static_cast<std::int32_t>(got);
  } else {
    reader->fillTarget.store(reader->buffered.load());
  }
  if (reader->UnlockHook) reader->UnlockHook(reader->hookContext);
  return result;
}

}  // namespace zarn::reader_detail
