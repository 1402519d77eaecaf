// Reader of an audio block's bit stream: 32-bit little-endian words, each taken from its
// least significant bit up; a field's first bit is its least significant one.
//
// The reader never touches a byte at or past the end it was given: words (or the bytes of
// a word) missing there read as zero. A block occupies the words its fields reach into,
// whole: BytesUsed() is 4 x ceil(bits read / 32). Reading whole words as they are
// needed gives the same bits as reading any 8 bytes from the one holding the next
// unread bit, which is what it does: fewer loads, and more bits ready after each.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zarn {

class AudioBitReader {
 public:
  // Fill() makes at least this many bits available.
  static constexpr unsigned kFillBits = 56;

  AudioBitReader(const std::uint8_t* start, std::size_t size) : start_(start), size_(size) {}

  // Reads a field of 1 to 32 bits.
  std::uint32_t Read(unsigned width) {
    if (count_ < width) Load();
    const auto value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << width) - 1));
    Skip(width);
    return value;
  }

  // Makes at least kFillBits bits available to Peek.
  void Fill() {
    if (count_ < kFillBits) Load();
  }
  // The available bits (at least kFillBits after Fill), first bit lowest; bits above
  // them are 0.
  std::uint64_t Peek() const { return bits_; }
  // Drops `width` bits, at most as many as are available.
  void Skip(unsigned width) {
    bits_ >>= width;
    count_ -= width;
    position_ += width;
  }

  // Bytes from the start to the end of the last word a field has reached into.
  std::size_t BytesUsed() const { return 4 * ((position_ + 31) / 32); }
  // Bits read so far.
  std::size_t BitsRead() const { return position_; }

 private:
  // Takes the 8 bytes from the one holding the next unread bit (those at or past the end
  // as zero) and drops the bits of that byte already read: 57 to 64 bits are available.
  void Load() {
    const std::size_t byte = position_ / 8;
    std::uint64_t word = 0;
    if (byte < size_ && size_ - byte >= 8) {
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, start_ + byte, sizeof word);
      } else {
        const std::uint8_t* p = start_ + byte;
        for (int i = 0; i < 8; ++i) word |= std::uint64_t{p[i]} << (8 * i);
      }
    } else if (byte < size_) {
      const std::size_t available = size_ - byte;
      for (std::size_t i = 0; i < available; ++i) word |= std::uint64_t{start_[byte + i]} << (8 * i);
    }
    const auto offset = static_cast<unsigned>(position_ % 8);
    bits_ = word >> offset;
    count_ = 64 - offset;
  }

  const std::uint8_t* start_;
  std::size_t size_;
  std::size_t position_ = 0;  // bits read so far
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;  // unread bits in bits_
};

}  // namespace zarn
