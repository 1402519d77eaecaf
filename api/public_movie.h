// What the public face keeps for each open movie, beside the movie itself: the
// program's allocator, the movie's own conversion context, and the record shapes and
// results every public call shares.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/memory.h"
#include "zarn/zarn.h"

namespace zarn {
struct ConversionContext;
struct Movie;
namespace api {
struct PullQueue;
}
}  // namespace zarn

struct ZarnMovie {
  zarn::Movie* movie;
  zarn::ConversionContext* conversion;
  // The program's allocator (the record's own copy), or none.
  zarn::Allocator allocator;
  bool ownAllocator;
  // The program's reader (its own copy) for a movie opened with one; size 0 otherwise.
  ZarnReader reader;
  bool readerClosed;
  // The queue the program takes the sound from (ZARN_PULL_SOUND), or null.
  zarn::api::PullQueue* pull;
  const zarn::Allocator* UsedAllocator() const { return ownAllocator ? &allocator : nullptr; }
};

namespace zarn::api {

// A record from the program: usable when it is there and not smaller than the first
// version of its type (this version's: every field of version 1 is present).
template <typename Record>
bool RecordIsWhole(const Record* record) {
  return record && record->size >= sizeof(Record);
}

// A record the program hands in, as this library knows it: the fields the program
// knows, the rest 0 (the defaults of fields added after the program was built).
template <typename Record>
Record ReadRecord(const Record& given) {
  Record record;
  std::memset(&record, 0, sizeof record);
  const std::size_t bytes = given.size < sizeof record ? given.size : sizeof record;
  std::memcpy(&record, &given, bytes);
  record.size = static_cast<std::uint32_t>(sizeof record);
  return record;
}

// Fills the program's record with `filled`, no further than the record's size, and
// keeps its size as the program set it.
template <typename Record>
void WriteRecord(Record* out, const Record& filled) {
  const std::uint32_t size = out->size;
  const std::size_t bytes = size < sizeof filled ? size : sizeof filled;
  std::memcpy(out, &filled, bytes);
  out->size = size;
}

// Leaves `text` (or the result's own text) as the calling thread's last error and
// answers the result.
ZarnResult Fail(ZarnResult result, const char* text = nullptr);

// The result of a failed open, from the reason the open left.
ZarnResult OpenFailure();

inline Movie* Inside(ZarnMovie* movie) { return movie ? movie->movie : nullptr; }
inline const Movie* Inside(const ZarnMovie* movie) { return movie ? movie->movie : nullptr; }

}  // namespace zarn::api
