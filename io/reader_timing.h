// Timing shared by the reader's operations: the speed imitation and the yield it uses.
#pragma once
#include <cstdint>

#include "io/stream_reader.h"

namespace zarn::reader_detail {

// Gives up the rest of the time slice: the reader's YieldHook when it has one (tests move
// a fake clock there), a zero-length sleep otherwise.
void YieldSlice(StreamReader* reader);

// After a device read of `count` bytes that began at `began` (ms), waits until the read
// has taken as long as a device of `simulatedSpeed` bytes per second would need. Time
// waited too long is carried as negative debt into the next read. Does nothing when the
// imitation is off.
void ImitateSpeed(StreamReader* reader, std::uint32_t count, std::uint32_t began);

// Bytes of the movie left after `position` (0 when the position is at or past the end).
inline std::uint32_t RemainingAfter(const StreamReader* reader, std::uint32_t position) {
  return reader->endOffset > position ? reader->endOffset - position : 0;
}

// The reading lock through the hooks; each is skipped when absent.
inline void TakeLock(StreamReader* reader) {
  if (reader->LockHook) reader->LockHook(reader->hookContext);
}
inline void ReleaseLock(StreamReader* reader) {
  if (reader->UnlockHook) reader->UnlockHook(reader->hookContext);
}

}  // namespace zarn::reader_detail
