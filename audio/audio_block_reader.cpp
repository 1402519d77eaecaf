#include "audio/audio_block_reader.h"

#include <array>
#include <cstddef>
#include <bit>
#include <utility>

#include "audio/audio_band_scales.h"
#include "audio/audio_decoder_record.h"

namespace zarn {

namespace {

// 2^(e - 23) for e = 0 .. 31, built from the float's bit layout so that it is exact.
constexpr float PowerOfTwo(int exponent) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(127 + exponent) << 23);
}

constexpr float kMantissaScale[32] = {
    PowerOfTwo(-23), PowerOfTwo(-22), PowerOfTwo(-21), PowerOfTwo(-20), PowerOfTwo(-19),
    PowerOfTwo(-18), PowerOfTwo(-17), PowerOfTwo(-16), PowerOfTwo(-15), PowerOfTwo(-14),
    PowerOfTwo(-13), PowerOfTwo(-12), PowerOfTwo(-11), PowerOfTwo(-10), PowerOfTwo(-9),
    PowerOfTwo(-8),  PowerOfTwo(-7),  PowerOfTwo(-6),  PowerOfTwo(-5),  PowerOfTwo(-4),
    PowerOfTwo(-3),  PowerOfTwo(-2),  PowerOfTwo(-1),  PowerOfTwo(0),   PowerOfTwo(1),
    PowerOfTwo(2),   PowerOfTwo(3),   PowerOfTwo(4),   PowerOfTwo(5),   PowerOfTwo(6),
    PowerOfTwo(7),   PowerOfTwo(8)};

// The values of a magnitude of W bits and the bit after it (its sign when the magnitude
// is not zero), as floats: entry (s << W) | m is m for s = 0, -m for s = 1, and +0 for
// m = 0 whatever the bit after it.
template <unsigned W>
struct SignedMagnitudes {
  float value[2u << W];
  constexpr SignedMagnitudes() : value{} {
    for (std::uint32_t i = 0; i < (2u << W); ++i) {
      const std::uint32_t m = i & ((1u << W) - 1);
      const auto f = static_cast<float>(m);
      value[i] = m != 0 && (i >> W) != 0 ? -f : f;
    }
  }
};
template <unsigned W>
inline constexpr SignedMagnitudes<W> kSignedMagnitudes{};

// Widths up to this one take their values from a table (at most 256 floats).
inline constexpr unsigned kLargestTabledWidth = 7;

// Drops one magnitude of W bits from `bits`, and its sign bit when the magnitude is not
// zero, adding the number of bits dropped to `used`. Both shifts are taken ahead; on
// x86-64 the choice is forced to a conditional move, since a branch on it would be
// mispredicted about as often as taken.
template <unsigned W>
inline std::uint64_t DropMagnitude(std::uint64_t bits, std::uint32_t magnitude, unsigned& used) {
  std::uint64_t shorter = bits >> W;
#if defined(__GNUC__) && defined(__x86_64__)
  // The compare sets the carry for a zero magnitude; subtracting -(W + 1) and the carry
  // adds W + 1 - carry.
  const std::uint64_t longer = bits >> (W + 1);
  __asm__("cmp $1, %[magnitude]\n\tcmovae %[longer], %[shorter]\n\tsbb %[minus], %[used]"
          : [shorter] "+r"(shorter), [used] "+r"(used)
          : [magnitude] "r"(magnitude), [longer] "r"(longer),
            [minus] "i"(-static_cast<int>(W + 1))
          : "cc");
#else
  const unsigned nonZero = magnitude != 0 ? 1u : 0u;
  shorter >>= nonZero;
  used += W + nonZero;
#endif
  return shorter;
}

// Reads `count` magnitudes of W bits (1..15), each followed by a sign bit when it is not
// zero, into c as floats (exact: at most 15 bits). Zero and non-zero magnitudes alternate
// unpredictably, so nothing branches on them. A magnitude plus its sign takes at most
// W + 1 bits, so one refill serves a group of kFillBits / (W + 1) of them; within a
// group the bits are walked in a local copy, where the only serial steps per magnitude
// are the mask, the compare and the choice between the two shifts.
// One magnitude at c[k]; see ReadMagnitudesOf.
template <unsigned W>
inline void ReadOneMagnitude(std::uint64_t& bits, unsigned& used, float* c) {
  constexpr std::uint32_t kMask = (1u << W) - 1;
  const auto low = static_cast<std::uint32_t>(bits);
  const std::uint32_t magnitude = low & kMask;
  if constexpr (W <= kLargestTabledWidth) {
    *c = kSignedMagnitudes<W>.value[low & ((2u << W) - 1)];
  } else {
    // (m ^ -s) + s is m for s = 0 and -m for s = 1.
    const std::uint32_t negative = (low >> W) & (magnitude != 0 ? 1u : 0u);
    const std::uint32_t value = (magnitude ^ (0u - negative)) + negative;
    *c = static_cast<float>(static_cast<std::int32_t>(value));
  }
  bits = DropMagnitude<W>(bits, magnitude, used);
}

template <unsigned W>
void ReadMagnitudesOf(AudioBitReader& blockReader, float* c, std::uint32_t count) {
  constexpr std::uint32_t kGroup = AudioBitReader::kFillBits / (W + 1);
  AudioBitReader reader = blockReader;
  std::uint32_t k = 0;
  // Whole groups, of a fixed count the compiler can unroll, then the rest.
  for (; count - k >= kGroup; k += kGroup) {
    reader.Fill();
    std::uint64_t bits = reader.Peek();
    unsigned used = 0;
    for (std::uint32_t j = 0; j < kGroup; ++j) ReadOneMagnitude<W>(bits, used, c + k + j);
    reader.Skip(used);
  }
  if (k < count) {
    reader.Fill();
    std::uint64_t bits = reader.Peek();
    unsigned used = 0;
    for (; k < count; ++k) ReadOneMagnitude<W>(bits, used, c + k);
    reader.Skip(used);
  }
  blockReader = reader;
}

using MagnitudeReader = void (*)(AudioBitReader&, float*, std::uint32_t);

template <unsigned... W>
constexpr auto MagnitudeReaders(std::integer_sequence<unsigned, W...>) {
  return std::array<MagnitudeReader, sizeof...(W)>{&ReadMagnitudesOf<W + 1>...};
}

// Entry w - 1 reads magnitudes of w bits.
constexpr auto kMagnitudeReaders = MagnitudeReaders(std::make_integer_sequence<unsigned, 15>{});

}  // namespace

float ReadPackedFloat29(AudioBitReader& reader) {
  const std::uint32_t exponent = reader.Read(5);
  const std::uint32_t mantissa = reader.Read(23);
  const std::uint32_t negative = reader.Read(1);
  const float value = static_cast<float>(mantissa) * kMantissaScale[exponent];
  return negative != 0 && mantissa != 0 ? -value : value;
}

namespace {

// Reads c[0], c[1], the band scales and the quantized values c[2..N-1] (not yet scaled).
void ReadQuantizedSpectrum(AudioBitReader& blockReader, std::uint32_t blockLength,
                           std::uint32_t bandCount, float* scales, float* c) {
  // A local copy, whose address never escapes, can stay in registers: the caller's
  // reader could be reached through the byte pointer the words are read with.
  AudioBitReader reader = blockReader;
  c[0] = ReadPackedFloat29(reader);
  c[1] = ReadPackedFloat29(reader);

  for (std::uint32_t b = 0; b < bandCount; ++b) scales[b] = BandScale(reader.Read(8));

  // Runs of 8 coefficients, or of 8 x kRunLengthTable[r]; the last one is cut at N.
  // Each run has one width; width 0 means all its coefficients are zero.
  std::uint32_t i = 2;
  while (i < blockLength) {
    std::uint32_t length = 8;
    if (reader.Read(1) != 0) length = 8 * kRunLengthTable[reader.Read(4)];
    const std::uint32_t end = blockLength - i < length ? blockLength : i + length;
    const unsigned width = reader.Read(4);
    if (width == 0) {
      for (std::uint32_t k = i; k < end; ++k) c[k] = 0.0f;
    } else {
      kMagnitudeReaders[width - 1](reader, c + i, end - i);
    }
    i = end;
  }

  blockReader = reader;
}

}  // namespace

void ReadAudioSpectrum(AudioBitReader& reader, std::uint32_t blockLength,
                       std::uint32_t bandCount, const std::uint32_t* bandBoundaries, float* c) {
  float scales[kMaxAudioBands];
  ReadQuantizedSpectrum(reader, blockLength, bandCount, scales, c);

  // Dequantization: bins [bandBoundaries[b], bandBoundaries[b+1]) take scale b; each bin
  // is two coefficients, its real and imaginary part.
  for (std::uint32_t b = 0; b < bandCount; ++b) {
    const float scale = scales[b];
    for (std::uint32_t k = 2 * bandBoundaries[b]; k < 2 * bandBoundaries[b + 1]; ++k) {
      c[k] = c[k] * scale;
    }
  }
}

void ReadAudioSpectrumSplit(AudioBitReader& reader, std::uint32_t blockLength,
                            std::uint32_t bandCount, const std::uint32_t* bandBoundaries,
                            float* __restrict work, float* __restrict re, float* __restrict im) {
  float scales[kMaxAudioBands];
  ReadQuantizedSpectrum(reader, blockLength, bandCount, scales, work);
  re[0] = work[0];
  im[0] = work[1];
  // Indexes as std::size_t, so that 2 j cannot wrap and the loads are seen to be
  // contiguous (which lets the loop run on vectors).
  for (std::uint32_t b = 0; b < bandCount; ++b) {
    const float scale = scales[b];
    const std::size_t end = bandBoundaries[b + 1];
    for (std::size_t j = bandBoundaries[b]; j < end; ++j) {
      re[j] = work[2 * j] * scale;
      im[j] = work[2 * j + 1] * scale;
    }
  }
}

}  // namespace zarn
