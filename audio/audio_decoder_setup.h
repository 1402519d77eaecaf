// The decoder's parameters as functions of the sample rate and the channel count.
#pragma once
#include <cstdint>

#include "audio/audio_decoder_record.h"

namespace zarn {

// Base length L of a block per channel: 2048 from 44100 Hz, 1024 from 22050 Hz, else 512.
std::uint32_t AudioBaseLength(std::uint32_t rate);

// Fills a zeroed record for `rate` (1..65535) and `channels` (1 or 2): its figures
// (GetAudioBlockFigures), output and firstBlock.
void SetUpAudioDecoder(AudioDecoder& decoder, std::uint32_t rate, std::uint32_t channels);

}  // namespace zarn
