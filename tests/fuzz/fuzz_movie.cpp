// Fuzz target: a whole movie from memory. Opens it, plays every frame (sound through the
// ring into a driver that holds it and runs dry every eighth commit, so that re-priming
// is taken too; pictures into the plane sets), decodes every track's
// audio part with a decoder of its own, and converts each picture into one of a few
// surface formats in turn, whole and by changed cells. An input takes the same paths on
// every run, however fast the machine: time is a clock of the target's own that moves by
// a fixed step a frame (early, on time, late, or with time standing still), and the
// conversion's self-tuning votes read a cycle counter that moves by one step a reading.
//
// Input: one byte of open choices, then the movie file's bytes.
//   bits 0-2  scaling mode of the open (bits 28-30 of the open flags)
//   bit 3     ask for alpha
//   bit 4     NeverSkip
//   bit 5     Preload
//   bits 6-7  the clock's step a frame: 40, 10, 250 or 0 ms
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "audio/audio_decoder.h"
#include "base/cpu_features.h"
#include "base/memory.h"
#include "core/copy_to_surface.h"
#include "core/frame_schedule.h"
#include "core/movie.h"
#include "format/format.h"
#include "io/service.h"
#include "sound/sound_driver.h"
#include "tests/support/clock_sound_driver.h"
#include "tests/support/fake_clock.h"

namespace {

using namespace zarn;

// Bytes per pixel of the destination formats tried, and whether pixels go in pairs.
struct Destination {
  CopyFlags format;
  std::uint32_t bytesPerPixel;
  bool pairs;
};
// How far the clock moves a frame, by bits 6-7 of the choices.
constexpr std::uint32_t kClockSteps[] = {40, 10, 250, 0};

constexpr Destination kDestinations[] = {
    {Rgb24, 3, false}, {Bgra32, 4, false}, {Rgb565, 2, false}, {Argb4444, 2, false}, {Yuy2, 2, true},
};

// Converts the current picture into an exactly sized destination: one format a frame,
// in turn, whole or by changed cells, top-down or bottom-up; Yv12 every fourth frame.
void ConvertPicture(Movie* m, std::vector<std::uint8_t>& surface, std::uint32_t frame) {
  const std::uint32_t width = m->picture.width, height = m->picture.height;
  if (width == 0 || height == 0 || std::uint64_t{width} * height > (1u << 22)) return;
  const Destination& d = kDestinations[frame % std::size(kDestinations)];
  const std::uint32_t columns = d.pairs ? (width + 1) & ~1u : width;
  const std::size_t pitch = std::size_t{columns} * d.bytesPerPixel;
  surface.assign(pitch * height, 0);
  const CopyFlags whole = (frame & 1) ? CopyWholeFrame : 0;
  const bool bottomUp = (frame & 2) != 0;
  CopyToSurface(m, surface.data(), bottomUp ? -static_cast<std::ptrdiff_t>(pitch) : static_cast<std::ptrdiff_t>(pitch),
                height, 0, 0, d.format | whole);
  if (frame % 4 != 3) return;
  // Yv12 converts 1:1 from the coded size, into planes of even size.
  const std::uint32_t w = (m->file.frameWidth + 1) & ~1u, h = (m->file.frameHeight + 1) & ~1u;
  if (w == 0 || h == 0 || std::uint64_t{w} * h > (1u << 22)) return;
  surface.assign(std::size_t{w} * h + 2 * (std::size_t{w / 2} * (h / 2)), 0);
  CopyToSurface(m, surface.data(), static_cast<std::ptrdiff_t>(w), h, 0, 0, Yv12 | CopyGrayscale * ((frame >> 2) & 1));
}

// Every track's part of the loaded packet through a decoder of its own.
void DecodeTracks(const Movie* m, std::vector<AudioDecoder*>& decoders) {
  for (std::uint32_t t = 0; t < m->file.trackCount && t < decoders.size(); ++t) {
    if (decoders[t] == nullptr) continue;
    PacketPart audio{}, picture{};
    if (!SplitFramePacket(FramePacket{m->reading.packet, m->reading.packetSize}, m->file.trackCount, t, &audio,
                          &picture))
      continue;
    AudioPacket packet{};
    if (!ReadAudioPacket(audio.bytes, audio.size, &packet)) continue;
    std::uint32_t remaining = packet.pcmBytes;
    const std::uint8_t* at = packet.blocks;
    while (remaining > 0) {
      std::uint32_t bytes = 0;
      if (!DecodeAudioBlock(decoders[t], at, packet.end, nullptr, &bytes, &at) || bytes == 0) break;
      remaining -= bytes < remaining ? bytes : remaining;
    }
  }
}

std::uint64_t StepCounter(void* context) { return *static_cast<std::uint64_t*>(context) += 1000; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = [] {
    zarn::test::ClockSoundDriver& driver = zarn::test::ClockSoundDriver::Instance();
    driver.SetUnderrunEvery(8);
    static std::uint64_t cycles = 0;
    const CycleCounterSource counter{.available = true, .read = StepCounter, .context = &cycles};
    SetCycleCounterSource(&counter);
    return driver.Install();
  }();
  (void)installed;
  if (size < 1 || size > (1u << 20)) return 0;
  const std::uint8_t choices = data[0];
  // The MilliTimer reads this clock, from 0, until the input is done.
  zarn::test::FakeClock clock;
  const std::uint32_t step = kClockSteps[(choices >> 6) & 3];
  // The image in an allocation of its own, so reads past it are caught.
  std::vector<std::uint8_t> image(data + 1, data + size);
  OpenFlags flags = FromMemory | NoThreads | (OpenFlags{choices & 7u} << 28);
  if (choices & 8) flags |= HasAlpha;
  if (choices & 16) flags |= NeverSkip;
  if (choices & 32) flags |= Preload;
  SetMemoryImageSize(static_cast<std::uint32_t>(image.size()));
  Movie* m = OpenMovie(image.empty() ? nullptr : image.data(), flags);
  if (m == nullptr) return 0;
  // Every size is opened, but frames of pictures beyond 2048 x 2048 take longer to play
  // than a fuzz input may; they are only opened and closed.
  if (std::uint64_t{m->picture.lumaPitch} * m->picture.lumaRows > (std::uint64_t{1} << 22)) {
    CloseMovie(m);
    zarn::test::ClockSoundDriver::Instance().Forget();
    return 0;
  }

  // The sound service's thread would feed the output whenever its turn came; it waits
  // while the input plays (the pumps below feed the sound), so that an input takes the
  // same paths on every run.
  Service* soundService = SharedService(SharedServiceKind::Sound);
  PauseService(soundService);

  std::vector<AudioDecoder*> decoders;
  for (std::uint32_t t = 0; t < m->file.trackCount && t < 8; ++t) {
    const std::uint32_t format = m->file.trackFormats[t];
    decoders.push_back(OpenAudioDecoder(TrackSampleRate(format), TrackChannels(format)));
  }
  std::vector<std::uint8_t> surface;
  // Bounded: a damaged frame count cannot make one input run long.
  const std::uint32_t frames = m->file.frameCount < 64 ? m->file.frameCount : 64;
  for (std::uint32_t f = 0; f < frames; ++f) {
    ShouldWait(m);
    DecodeTracks(m, decoders);
    if (DecodeFrame(m) != 0) break;
    ConvertPicture(m, surface, f);
    PumpSound(m);
    NextFrame(m);
    clock.Advance(step);
  }
  for (AudioDecoder* d : decoders) CloseAudioDecoder(d);
  StartService(soundService);
  CloseMovie(m);
  zarn::test::ClockSoundDriver::Instance().Forget();
  return 0;
}
