// VideoBitReader: reads a plane's bit stream, a sequence of 32-bit little-endian words
// consumed from the least significant bit up.
//
// The format's reader fetches a word only when its cache holds fewer bits than a
// request needs, so after a plane its word pointer is the first word none of whose
// bits was consumed: the next plane of an early-revision frame starts there. That
// pointer depends only on the number of bits consumed, so this reader loads the stream
// eight bytes at a time into a 64-bit cache, topped up to at least 56 bits (fewer
// refills, and unchecked reads of up to 56 bits after Ensure), and reports the format's
// word pointer and cache count from the bits consumed.
//
// The reader is bounded by the end of the frame's picture data: bytes beyond it read as
// zero (a partial last word is zero-padded), and the word pointer still advances so the
// caller can tell that the plane ran off the end.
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
      : data_(data), size_(size), loadEnd_(size >= 8 ? size - 7 : 0), start_(start), next_(start) {}

  // Takes over where a copy of this reader has read to. Only the moving fields are
  // stored, one by one: a copy held in registers is not put together in memory first
  // (whose wide loads of its just-stored fields would wait for those stores).
  void ContinueFrom(const VideoBitReader& copy) {
    next_ = copy.next_;
    cache_ = copy.cache_;
    available_ = copy.available_;
  }

  // Makes at least n (<= 56) bits available for the unchecked reads below.
  void Ensure(unsigned n) {
    if (available_ < n) Refill();
  }
  // Tops the cache up to at least 56 bits whatever it holds, without a branch on the
  // count (where a refill is likely, this costs less than a mispredicted test).
#if defined(__GNUC__)
  __attribute__((always_inline))
#endif
  void Refill() {
    if (next_ < loadEnd_) [[likely]] {
      cache_ |= Load64(data_ + next_) << available_;
    } else {
      cache_ |= TailBytes(data_, size_, next_) << available_;
      // Past the end the pointer keeps moving (the plane ran off the data) but stops
      // short of wrapping around.
      if (next_ >= 0xFFFFFF00u) {
        available_ = 63;
        return;
      }
    }
    // The whole bytes that fit: available_ + 8 * bytes is available_ | 56.
    next_ += (63 - available_) >> 3;
    available_ |= 56;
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
  std::uint64_t PeekWide() const { return cache_; }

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
      // The cache may hold bits of the stream above the available ones: they are cut off.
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
  std::uint32_t Position() const {
    const std::uint64_t words = (Consumed() + 31) / 32;
    const std::uint64_t position = start_ + 4 * words;
    return position > 0xFFFFFFFCu ? 0xFFFFFFFCu : static_cast<std::uint32_t>(position);
  }
  // Bits of the last word of Position() not yet consumed (the format's cache count).
  std::uint32_t Available() const { return static_cast<std::uint32_t>(0u - Consumed()) % 32; }

 private:
  std::uint64_t Consumed() const {
    const std::uint64_t loaded = 8 * std::uint64_t{next_ - start_};
    return loaded > available_ ? loaded - available_ : 0;
  }

  static std::uint64_t Load64(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    if constexpr (std::endian::native == std::endian::big) {
      std::uint64_t swapped = 0;
      for (int k = 0; k < 8; ++k) swapped |= ((word >> (8 * k)) & 0xFF) << (56 - 8 * k);
      word = swapped;
    }
    return word;
  }

  // The eight bytes at an offset with fewer than eight bytes of data left: the bytes
  // there, zero-padded, or zero beyond the data.
#if defined(__GNUC__)
  __attribute__((noinline))
#endif
  static std::uint64_t TailBytes(const std::uint8_t* data, std::uint32_t size, std::uint32_t offset) {
    std::uint64_t word = 0;
    for (std::uint32_t i = 0; i < 8 && offset + i < size && offset + i >= offset; ++i) {
      word |= std::uint64_t{data[offset + i]} << (8 * i);
    }
    return word;
  }

  const std::uint8_t* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t loadEnd_ = 0;  // offsets below it have eight bytes of data
  std::uint32_t start_ = 0;
  std::uint32_t next_ = 0;     // the next byte to load
  std::uint64_t cache_ = 0;    // loaded bits, the next one in bit 0; bits above the
                               // available ones are the stream's next bits or zeros
  std::uint32_t available_ = 0;
};

}  // namespace zarn
