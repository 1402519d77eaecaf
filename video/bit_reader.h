// VideoBitReader: reads a plane's bit stream, a sequence of 32-bit little-endian words
// consumed from the least significant bit up.
//
// The format's reader fetches a word only when its cache holds fewer bits than a
// request needs, so after a plane its word pointer is the first word none of whose
// bits was consumed: the next plane of an early-revision frame starts there. That
// pointer depends only on the number of bits consumed, so this reader keeps up to two
// words in a 64-bit cache (fewer refills, and unchecked reads after Ensure) and reports
// the format's word pointer and cache count from it.
//
// The reader is bounded by the end of the frame's picture data: a word that lies beyond
// it reads as zero (a partial last word is zero-padded), and the word pointer still
// advances so the caller can tell that the plane ran off the end.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

namespace zarn {

class VideoBitReader {
 public:
  VideoBitReader() = default;
  // Starts a reader with an empty cache at byte offset start of data[0, size).
  VideoBitReader(const std::uint8_t* data, std::uint32_t size, std::uint32_t start)
      : data_(data), size_(size), loadEnd_(size >= 4 ? size - 3 : 0), next_(start) {}

  // Makes at least n (<= 32) bits available for the unchecked reads below.
  void Ensure(unsigned n) {
    if (available_ < n) Refill();
  }

  // Reads n bits (1..16), the first bit read becoming bit 0 of the value.
  std::uint32_t Read(unsigned n) {
    Ensure(n);
    return ReadUnchecked(n);
  }
  std::uint32_t ReadBit() {
    Ensure(1);
    return ReadBitUnchecked();
  }
  // The next m bits (m <= 16) without consuming them.
  std::uint32_t Peek(unsigned m) {
    Ensure(m);
    return static_cast<std::uint32_t>(cache_) & ((1u << m) - 1);
  }
  // The cached bits (at least as many as the last Ensure asked for) without consuming them.
  std::uint32_t PeekUnchecked() const { return static_cast<std::uint32_t>(cache_); }

  // Consumes n bits after a Peek of at least n bits.
  void Skip(unsigned n) {
    cache_ >>= n;
    available_ -= n;
  }

  // After Ensure(k): reads of k bits in all.
  std::uint32_t ReadUnchecked(unsigned n) {
    const std::uint32_t value = static_cast<std::uint32_t>(cache_) & ((1u << n) - 1);
    Skip(n);
    return value;
  }
  std::uint32_t ReadBitUnchecked() {
    const std::uint32_t bit = static_cast<std::uint32_t>(cache_) & 1;
    Skip(1);
    return bit;
  }

  // Consumes consecutive 0 bits, at most limit of them, and returns how many; the bit
  // after them (a 1, unless the limit was reached) is not consumed.
  std::uint32_t SkipZeros(std::uint32_t limit) {
    std::uint32_t skipped = 0;
    for (;;) {
      Ensure(32);
      std::uint32_t zeros = cache_ == 0 ? 64 : static_cast<std::uint32_t>(std::countr_zero(cache_));
      if (zeros > available_) zeros = available_;
      if (zeros >= limit - skipped) {
        Skip(limit - skipped);
        return limit;
      }
      Skip(zeros);
      skipped += zeros;
      if (available_ != 0) return skipped;  // stopped at a 1 bit
    }
  }

  // Byte offset of the format's word pointer from the start of the data: the words of
  // the bits consumed so far. At or beyond the data size once the reader ran off its end.
  std::uint32_t Position() const { return next_ - 4 * (available_ / 32); }
  // Bits of the last word of Position() not yet consumed (the format's cache count).
  std::uint32_t Available() const { return available_ % 32; }

 private:
  static std::uint32_t Load(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    if constexpr (std::endian::native == std::endian::big) {
      word = (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
    }
    return word;
  }

  // Inlined whole, so that a reader held in a function's locals stays in registers
  // (nothing takes its address).
#if defined(__GNUC__)
  __attribute__((always_inline))
#endif
  void Refill() {
    std::uint32_t word;
    if (next_ < loadEnd_) {
      word = Load(data_ + next_);
      next_ += 4;
    } else {
      word = TailWord(data_, size_, next_);
      // Past the end the pointer keeps moving (the plane ran off the data) but stops
      // short of wrapping around.
      if (next_ < 0xFFFFFFF0u) next_ += 4;
    }
    cache_ |= std::uint64_t{word} << available_;
    available_ += 32;
  }

  // The word at an offset with fewer than four bytes of data left: the bytes there,
  // zero-padded, or zero beyond the data.
#if defined(__GNUC__)
  __attribute__((noinline))
#endif
  static std::uint32_t TailWord(const std::uint8_t* data, std::uint32_t size, std::uint32_t offset) {
    std::uint32_t word = 0;
    for (std::uint32_t i = 0; i < 4 && offset + i < size && offset + i >= offset; ++i) {
      word |= std::uint32_t{data[offset + i]} << (8 * i);
    }
    return word;
  }

  const std::uint8_t* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t loadEnd_ = 0;  // offsets below it have four bytes of data
  std::uint32_t next_ = 0;     // the next word to load
  std::uint64_t cache_ = 0;    // loaded bits not yet consumed, the next one in bit 0
  std::uint32_t available_ = 0;
};

}  // namespace zarn
