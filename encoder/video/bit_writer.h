// The writing side of a plane's bit stream, and a counter with the same interface.
//
// A plane is a sequence of 32-bit little-endian words filled from the least significant
// bit up; a field of n bits goes in least significant bit first, as the decoder reads
// it. The writer fills memory it is given once (no allocation); the counter only adds
// up the bits, so that every coding routine is written once as a template over the two.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

namespace zarn::encoder {

class BitCounter {
 public:
  void Put(std::uint32_t, unsigned width) { bits_ += width; }
  void PutBit(std::uint32_t) { ++bits_; }
  std::uint64_t Bits() const { return bits_; }

 private:
  std::uint64_t bits_ = 0;
};

class BitWriter {
 public:
  BitWriter() = default;
  // Writes into words[0, capacity); writing past the capacity sets Overflowed() and
  // drops the bits.
  BitWriter(std::uint32_t* words, std::uint32_t capacity) : words_(words), capacity_(capacity) {}

  // Appends width (0..32) bits of value; bits of value above width must be zero.
  void Put(std::uint32_t value, unsigned width) {
    if (width == 0) return;
    pending_ |= std::uint64_t{value} << pendingBits_;
    pendingBits_ += width;
    if (pendingBits_ >= 32) {
      Store(static_cast<std::uint32_t>(pending_));
      pending_ >>= 32;
      pendingBits_ -= 32;
    }
  }
  void PutBit(std::uint32_t bit) { Put(bit, 1); }

  std::uint64_t Bits() const { return std::uint64_t{stored_} * 32 + pendingBits_; }
  // Pads with zero bits to a word boundary; returns the number of whole words.
  std::uint32_t Finish() {
    if (pendingBits_ != 0) {
      Store(static_cast<std::uint32_t>(pending_));
      pending_ = 0;
      pendingBits_ = 0;
    }
    return stored_;
  }
  bool Overflowed() const { return overflowed_; }
  const std::uint32_t* Words() const { return words_; }

 private:
  void Store(std::uint32_t word) {
    if (stored_ >= capacity_) {
      overflowed_ = true;
      return;
    }
    // Little-endian bytes whatever the host order.
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                             static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
    std::memcpy(words_ + stored_, bytes, 4);
    ++stored_;
  }

  std::uint32_t* words_ = nullptr;
  std::uint32_t capacity_ = 0;
  std::uint32_t stored_ = 0;
  std::uint64_t pending_ = 0;
  unsigned pendingBits_ = 0;
  bool overflowed_ = false;
};

// Bits needed to write v (0 for 0).
inline unsigned BitWidth(std::uint32_t v) { return static_cast<unsigned>(std::bit_width(v)); }

}  // namespace zarn::encoder
