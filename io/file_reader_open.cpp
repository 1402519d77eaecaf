// Opening and closing the file reader, and the reader record's value copies.
#include "io/file_reader_ops.h"
#include "io/reader_device.h"
#include "io/reader_timing.h"
#include "io/stream_reader.h"

namespace zarn {

namespace {

template <typename T>
void CopyAtomic(std::atomic<T>& to, const std::atomic<T>& from) {
  to.store(from.load());
}

}  // namespace

StreamReader::StreamReader(const StreamReader& other) { *this = other; }

StreamReader& StreamReader::operator=(const StreamReader& other) {
  if (this == &other) return *this;
  ReadAt = other.ReadAt;
  ReadFrame = other.ReadFrame;
  AdjustBufferSize = other.AdjustBufferSize;
  SetBuffer = other.SetBuffer;
  FillStep = other.FillStep;
  CloseReader = other.CloseReader;
  owner = other.owner;
  CopyAtomic(ended, other.ended);
  CopyAtomic(busyFilling, other.busyFilling);
  CopyAtomic(ownerBusy, other.ownerBusy);
  CopyAtomic(bytesRead, other.bytesRead);
  CopyAtomic(readTime, other.readTime);
  foregroundTime = other.foregroundTime;
  CopyAtomic(idleFillTime, other.idleFillTime);
  CopyAtomic(busyFillTime, other.busyFillTime);
  bufferSize = other.bufferSize;
  CopyAtomic(highWater, other.highWater);
  CopyAtomic(fillTarget, other.fillTarget);
  CopyAtomic(buffered, other.buffered);
  file = other.file;
  device = other.device;
  filePosition = other.filePosition;
  logicalPosition = other.logicalPosition;
  readPointer = other.readPointer;
  CopyAtomic(freeSpace, other.freeSpace);
  ringStart = other.ringStart;
  ringEnd = other.ringEnd;
  writePointer = other.writePointer;
  handleFromCaller = other.handleFromCaller;
  baseOffset = other.baseOffset;
  endOffset = other.endOffset;
  simulatedSpeed = other.simulatedSpeed;
  speedDebt = other.speedDebt;
  LockHook = other.LockHook;
  TryLockHook = other.TryLockHook;
  UnlockHook = other.UnlockHook;
  YieldHook = other.YieldHook;
  hookContext = other.hookContext;
  return *this;
}

bool OpenFileReader(StreamReader* reader, const void* source, OpenFlags flags) {
  if (!reader) return false;
  *reader = StreamReader{};
  if (!source) return false;
  platform::FileHandle file = platform::kNoFile;
  if (flags & OpenByHandle) {
    file = *static_cast<const platform::FileHandle*>(source);
    if (file == platform::kNoFile) return false;
    // The handle's current position is the movie's first byte. A handle that cannot
    // tell its position (a pipe) is read from where it stands.
    std::int64_t position = platform::FilePosition(file);
    reader->baseOffset = position > 0 ? static_cast<std::uint64_t>(position) : 0;
    reader->handleFromCaller = 1;
  } else {
    const auto* name = static_cast<const char*>(source);
    file = platform::OpenFileForReading(name, platform::FileSharing::ReadOnly);
    // A movie that is still being written is open for writing elsewhere; share that too.
    if (file == platform::kNoFile) file = platform::OpenFileForReading(name, platform::FileSharing::ReadWrite);
    if (file == platform::kNoFile) return false;
  }
  reader->file = file;
  reader_detail::InstallFileOperations(reader);
  return true;
}

namespace reader_detail {

void InstallFileOperations(StreamReader* reader) {
  reader->ReadAt = FileReadAt;
  reader->ReadFrame = FileReadFrame;
  reader->AdjustBufferSize = FileAdjustBufferSize;
  reader->SetBuffer = FileSetBuffer;
  reader->FillStep = FileFillStep;
  reader->CloseReader = FileCloseReader;
}

void FileCloseReader(StreamReader* reader) {
  TakeLock(reader);
  DeviceClose(reader);
  ReleaseLock(reader);
}

}  // namespace reader_detail

std::uint32_t FillPercent(std::uint32_t buffered, std::uint32_t fillTarget) {
  // 64-bit so that a ring of more than 40 MB cannot wrap the product; a result beyond
  // 32 bits (only when fillTarget is far below buffered) reads as "full".
  std::uint64_t percent = (static_cast<std::uint64_t>(buffered) + 1) * 100u / (static_cast<std::uint64_t>(fillTarget) + 1);
  return percent > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(percent);
}

std::uint32_t FillPercent(const StreamReader& reader) { return FillPercent(reader.buffered, reader.fillTarget); }

}  // namespace zarn
