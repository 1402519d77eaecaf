// The sample movie's sound: a steady tone near 440 Hz at a moderate level, faded in and
// out over 20 ms, coded as audio blocks for a one-channel track.
//
// Each block codes N samples of which the decoder plays the first N - V, the first V
// of them cross-faded with the last V of the block before. A packet's last block is
// cut to what the packet still owes, so the coder lays out every block for where its
// samples will land: the played part carries the tone from the block's start, the last
// V samples carry the tone from where the next block's sound starts.
//
// The tone's frequency is the one nearest 440 Hz that repeats a whole number of times
// in N samples (20 cycles in 1024 at 22050 Hz: 430.66 Hz). A block that is not cut then
// holds whole periods of a pure tone and codes as a single frequency bin, about fifty
// bytes; only the cut blocks, whose last V samples jump ahead in the tone, spread over
// the whole spectrum (about 1.3 KB each).
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace zarn::sample {

inline constexpr double kToneAmplitude = 6000;  // of 32767

// The frequency of the tone for a one-channel track of `rate` Hz.
double ToneFrequency(std::uint32_t rate);

// The audio part of every frame for a one-channel track of `rate` Hz whose packet k
// yields pcmBytes[k] bytes of 16-bit PCM (even; 0: no sound in that frame, an empty
// part). Throws std::runtime_error if a block cannot be coded.
std::vector<std::vector<std::uint8_t>> ToneAudioParts(std::uint32_t rate, std::span<const std::uint32_t> pcmBytes);

}  // namespace zarn::sample
