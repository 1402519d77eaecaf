// A program's reader (ZarnReader) over bytes in memory, for the public face's tests:
// it can be told to fail, and counts what it is asked.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zarn/zarn.h"

namespace zarn::test {

struct MemoryReader {
  const std::vector<std::uint8_t>* bytes = nullptr;
  std::uint64_t at = 0;
  std::uint64_t failReadsFrom = ~std::uint64_t{0};  // reads reaching here fail
  bool failSeeks = false;
  bool knowsSize = true;
  std::uint32_t pieces = 0;     // answer at most this many bytes a read (0: all asked)
  std::atomic<int> closes{0};
  std::atomic<int> reads{0};
  std::atomic<int> blockReads{0};  // reads of a whole read-ahead block

  static int64_t Read(void* context, void* buffer, uint32_t size) {
    auto* r = static_cast<MemoryReader*>(context);
    r->reads.fetch_add(1);
    if (size == 4096) r->blockReads.fetch_add(1);
    if (r->at + size > r->failReadsFrom) return -1;
    if (r->pieces && size > r->pieces) size = r->pieces;
    const std::uint64_t left = r->at < r->bytes->size() ? r->bytes->size() - r->at : 0;
    const std::uint64_t n = size < left ? size : left;
    std::memcpy(buffer, r->bytes->data() + r->at, n);
    r->at += n;
    return static_cast<int64_t>(n);
  }
  static int Seek(void* context, uint64_t offset) {
    auto* r = static_cast<MemoryReader*>(context);
    if (r->failSeeks) return -1;
    r->at = offset;
    return 0;
  }
  static int64_t Size(void* context) {
    auto* r = static_cast<MemoryReader*>(context);
    return r->knowsSize ? static_cast<int64_t>(r->bytes->size()) : -1;
  }
  static void Close(void* context) { static_cast<MemoryReader*>(context)->closes.fetch_add(1); }
  ZarnReader Record() {
    ZarnReader record = ZARN_INIT(ZarnReader);
    record.read = Read;
    record.seek = Seek;
    record.getSize = Size;
    record.close = Close;
    record.context = this;
    return record;
  }
};

}  // namespace zarn::test
