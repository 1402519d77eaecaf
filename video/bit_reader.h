// VideoBitReader: reads a plane's bit stream, a sequence of 32-bit little-endian words
// consumed from the least significant bit up.
//
// A word is fetched only when the cache holds fewer bits than a request needs, never
// ahead, so after a plane the word pointer is the first word none of whose bits was
// looked at: the next plane of an early-revision frame starts there. The reader is
// bounded by the end of the frame's picture data: a word that lies beyond it reads as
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
      : data_(data), size_(size), loadEnd_(size >= 4 ? size - 3 : 0), next_(start) {}

  // Reads n bits (1..16), the first bit read becoming bit 0 of the value.
  std::uint32_t Read(unsigned n) {
    const std::uint32_t mask = (1u << n) - 1;
    if (available_ >= n) {
      const std::uint32_t value = cache_ & mask;
      cache_ >>= n;
      available_ -= n;
      return value;
    }
    const std::uint32_t word = Fetch();
    const std::uint32_t value = (cache_ | (word << available_)) & mask;
    cache_ = word >> (n - available_);
    available_ += 32 - n;
    return value;
  }

  std::uint32_t ReadBit() {
    if (available_ == 0) {
      const std::uint32_t word = Fetch();
      cache_ = word >> 1;
      available_ = 31;
      return word & 1;
    }
    const std::uint32_t bit = cache_ & 1;
    cache_ >>= 1;
    --available_;
    return bit;
  }

  // The next m bits (m <= 16) without consuming them; a word looked at for them is
  // not fetched yet.
  std::uint32_t Peek(unsigned m) const {
    if (available_ >= m) return cache_ & ((1u << m) - 1);
    return (cache_ | (WordAt(next_) << available_)) & ((1u << m) - 1);
  }

  // Consumes n bits after a Peek of at least n bits.
  void Skip(unsigned n) {
    if (n <= available_) {
      cache_ >>= n;
      available_ -= n;
      return;
    }
    const std::uint32_t word = Fetch();
    cache_ = word >> (n - available_);
    available_ += 32 - n;
  }

  // Byte offset of the word pointer from the start of the data; at or beyond the data
  // size once the reader ran off its end.
  std::uint32_t Position() const { return next_; }
  std::uint32_t Available() const { return available_; }

 private:
  static std::uint32_t Load(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    if constexpr (std::endian::native == std::endian::big) {
      word = (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
    }
    return word;
  }

  std::uint32_t WordAt(std::uint32_t offset) const {
    if (offset < loadEnd_) return Load(data_ + offset);
    return TailWord(offset);
  }

  std::uint32_t Fetch() {
    if (next_ < loadEnd_) {
      const std::uint32_t word = Load(data_ + next_);
      next_ += 4;
      return word;
    }
    const std::uint32_t word = TailWord(next_);
    // Past the end the pointer keeps moving (the plane ran off the data) but stops
    // short of wrapping around.
    if (next_ < 0xFFFFFFF0u) next_ += 4;
    return word;
  }

  // The word at an offset with fewer than four bytes of data left: the bytes there,
  // zero-padded, or zero beyond the data.
  std::uint32_t TailWord(std::uint32_t offset) const {
    std::uint32_t word = 0;
    for (std::uint32_t i = 0; i < 4 && offset + i < size_ && offset + i >= offset; ++i) {
      word |= std::uint32_t{data_[offset + i]} << (8 * i);
    }
    return word;
  }

  const std::uint8_t* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t loadEnd_ = 0;  // offsets below it have four bytes of data
  std::uint32_t next_ = 0;
  std::uint32_t cache_ = 0;
  std::uint32_t available_ = 0;
};

}  // namespace zarn
