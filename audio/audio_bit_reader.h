// Reader of an audio block's bit stream: 32-bit little-endian words, each taken from its
// least significant bit up; a field's first bit is its least significant one.
//
// The reader never touches a byte at or past the end it was given: words (or the bytes of
// a word) missing there read as zero. A block occupies the words its fields reach into,
// whole: BytesUsed() is 4 x ceil(bits read / 32).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zarn {

class AudioBitReader {
 public:
  AudioBitReader(const std::uint8_t* start, std::size_t size) : start_(start), size_(size) {}

  // Reads a field of 1 to 32 bits.
  std::uint32_t Read(unsigned width) {
    if (count_ < width) Load();
    const auto value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << width) - 1));
    Skip(width);
    return value;
  }

  // Makes at least 32 bits available to Peek.
  void Fill() {
    if (count_ < 32) Load();
  }
  // The available bits (at least 32 after Fill), first bit lowest; bits above them are 0.
  std::uint64_t Peek() const { return bits_; }
  // Drops `width` bits, at most as many as are available.
  void Skip(unsigned width) {
    bits_ >>= width;
    count_ -= width;
  }

  // Bytes from the start to the end of the last word a field has reached into.
  std::size_t BytesUsed() const { return 4 * (wordsLoaded_ - count_ / 32); }

 private:
  void Load() {
    const std::size_t offset = 4 * wordsLoaded_;
    std::uint32_t word = 0;
    if (offset < size_) {
      const std::size_t available = size_ - offset;
      const std::uint8_t* p = start_ + offset;
      if (available >= 4) {
        word = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
               (std::uint32_t{p[3]} << 24);
      } else {
        for (std::size_t i = 0; i < available; ++i) word |= std::uint32_t{p[i]} << (8 * i);
      }
    }
    bits_ |= std::uint64_t{word} << count_;
    count_ += 32;
    ++wordsLoaded_;
  }

  const std::uint8_t* start_;
  std::size_t size_;
  std::size_t wordsLoaded_ = 0;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;  // unread bits in bits_, below 64
};

}  // namespace zarn
