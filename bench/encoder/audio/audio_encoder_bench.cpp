// Measures the audio encoder: for each signal and setting, the bit rate and how clean
// the decoded sound is (through our decoder), then how fast it encodes, side by side
// with how fast the decoder decodes the same blocks.
//
//   bench_encoder_audio                       the figures, then the speed benchmarks
//   bench_encoder_audio --benchmark_filter=x  figures, and only matching benchmarks
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/audio_decoder.h"
#include "bench/encoder/audio/bench_signals.h"
#include "encoder/audio/audio_encoder.h"
#include "encoder/audio/audio_measure.h"

namespace zarn::bench {
namespace {

using encoder::AudioEncoderSettings;
using encoder::AudioRateMode;

// The two lists run in step: entry i of each describes block i. No offsets are stored, so a reader
// must add up blockSizes from the start to find a block.
struct Coded {
  std::vector<std::uint8_t> bytes;         // every block, one after another
  std::vector<std::uint32_t> blockSizes;
  std::vector<std::uint32_t> pcmBytes;
};

// Copies each block's bytes during the call, so nothing here points into the encoder's memory
// afterwards. It holds only a reference to the Coded, which must outlive it.
class Keep : public encoder::AudioBlockSink {
 public:
  explicit Keep(Coded& coded) : coded_(coded) {}
  bool TakeBlock(const encoder::EncodedAudioBlock& block) override {
    coded_.bytes.insert(coded_.bytes.end(), block.bytes, block.bytes + block.size);
    coded_.blockSizes.push_back(block.size);
    coded_.pcmBytes.push_back(block.pcmBytes);
    return true;
  }

 private:
  Coded& coded_;
};

// Takes the settings by value and overwrites rate and channels from the signal, so callers choose
// only mode and quality or bit rate. A failure at any step gives an empty Coded rather than a
// partial one.
Coded Encode(const Signal& signal, AudioEncoderSettings settings) {
  settings.rate = signal.rate;
  settings.channels = signal.channels;
  Coded coded;
  Keep keep(coded);
  encoder::AudioEncoder coder;
  // The order matters: Finish gets the same sink after Encode, so any blocks it hands over land
  // behind the earlier ones.
  if (!coder.Open(settings) || !coder.Encode(signal.samples, keep) || !coder.Finish(keep)) return {};
  return coded;
}

std::vector<std::int16_t> Decode(const Signal& signal, const Coded& coded) {
  std::vector<std::int16_t> pcm;
  pcm.reserve(signal.samples.size());
  AudioDecoder* decoder = OpenAudioDecoder(signal.rate, signal.channels);
  const std::uint8_t* at = coded.bytes.data();
  for (std::size_t i = 0; i < coded.blockSizes.size(); ++i) {
    const std::int16_t* samples = nullptr;
    std::uint32_t bytes = 0;
    // The end passed is that of this block alone, so the decoder is not offered bytes of the next
    // one. The recorded sizes move the position on, which is why no next position is asked for.
    DecodeAudioBlock(decoder, at, at + coded.blockSizes[i], &samples, &bytes, nullptr);
    // The smaller count wins, so sound the decoder gives beyond what the encoder recorded for the
    // block is dropped and the result can be compared with the input sample by sample.
    bytes = bytes < coded.pcmBytes[i] ? bytes : coded.pcmBytes[i];
    pcm.insert(pcm.end(), samples, samples + bytes / 2);
    at += coded.blockSizes[i];
  }
  CloseAudioDecoder(decoder);
  return pcm;
}

struct Setting {
  std::string name;
  AudioEncoderSettings settings;
};

std::vector<Setting> SettingsFor(const Signal& signal) {
  std::vector<Setting> list;
  for (std::uint32_t q : {0u, 2u, 5u, 8u, 10u}) {
    Setting s{"quality " + std::to_string(q) + (q == encoder::kDefaultAudioQuality ? "*" : ""), {}};
    s.settings.quality = q;
    list.push_back(s);
  }
  // Bits per second of the uncompressed 16-bit sound. For 44100 Hz stereo this is 1411200, so the
  // two settings below ask for 117600 and 235200.
  const std::uint32_t pcmRate = 16 * signal.rate * signal.channels;
  for (std::uint32_t divisor : {12u, 6u}) {
    Setting s{"rate 1/" + std::to_string(divisor) + " PCM", {}};
    s.settings.mode = AudioRateMode::BitRate;
    s.settings.bitRate = pcmRate / divisor;
    list.push_back(s);
  }
  return list;
}

// Speech and the recording depend on what the machine has and are skipped with a notice when they
// can't be had. The three synthesized tunes are in the list either way, so there are figures on
// every machine.
std::vector<Signal> Signals() {
  std::vector<Signal> signals;
  Signal speech;
  if (SpokenText(&speech)) {
    signals.push_back(speech);
  } else {
    std::printf("(espeak-ng did not run: no speech figures)\n");
  }
  signals.push_back(SynthesizedTune(44100, 1, 8));
  signals.push_back(SynthesizedTune(44100, 2, 8));
  signals.push_back(SynthesizedTune(22050, 1, 8));
  Signal recording;
  if (InstalledRecording(30, &recording)) {
    signals.push_back(recording);
  } else {
    std::printf("(no installed recording: no recording figures)\n");
  }
  return signals;
}

void PrintFigures(const std::vector<Signal>& signals) {
  std::printf("%-42s %-16s %9s %8s %8s %10s\n", "signal", "setting", "kbit/s", "of PCM", "SNR dB", "segSNR dB");
  for (const Signal& signal : signals) {
    // Samples are interleaved, so the count is divided by the channels as well as the rate.
    const double seconds = static_cast<double>(signal.samples.size()) / (signal.rate * signal.channels);
    const std::string label = signal.name + " " + std::to_string(signal.rate) + " Hz " +
                              (signal.channels == 2 ? "stereo" : "mono") + " " +
                              std::to_string(static_cast<int>(seconds + 0.5)) + " s";
    for (const Setting& setting : SettingsFor(signal)) {
      const Coded coded = Encode(signal, setting.settings);
      const std::vector<std::int16_t> decoded = Decode(signal, coded);
      const double kbps = 8.0 * static_cast<double>(coded.bytes.size()) / seconds / 1000;
      const double pcmKbps = 16.0 * signal.rate * signal.channels / 1000;
      // Segments of 20 ms.
      const std::size_t segment = signal.rate * signal.channels / 50;
      // A segment counts interleaved samples: 1764 for 44100 Hz stereo, 441 for 22050 Hz mono. The
      // note at the end of the row marks a decoded length unlike the input's, where the two
      // signals no longer pair up in full.
      std::printf("%-42s %-16s %9.1f %8.3f %8.2f %10.2f%s\n", label.c_str(), setting.name.c_str(), kbps,
                  kbps / pcmKbps, encoder::SnrDb(signal.samples, decoded),
                  encoder::SegmentalSnrDb(signal.samples, decoded, segment),
                  decoded.size() == signal.samples.size() ? "" : "  (length differs)");
    }
  }
  std::printf("* the default setting\n\n");
}

// Built on the first call and then shared by the speed benchmarks. Each of them fetches it before
// its loop, so making the tune is not timed.
const Signal& SpeedSignal() {
  static const Signal tune = SynthesizedTune(44100, 2, 5);
  return tune;
}

// Encoding the tune at the default setting; items are interleaved samples.
void BM_EncodeTune(benchmark::State& state) {
  const Signal& tune = SpeedSignal();
  // The time covers a whole Encode call, including opening the encoder and growing the output
  // lists. Using the size of the result keeps the work from being optimized away.
  for (auto _ : state) benchmark::DoNotOptimize(Encode(tune, AudioEncoderSettings{}).bytes.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(tune.samples.size()));
}
BENCHMARK(BM_EncodeTune)->Unit(benchmark::kMillisecond);

// The anchor: decoding the same blocks.
void BM_DecodeTune(benchmark::State& state) {
  const Signal& tune = SpeedSignal();
  // Encoded once before the loop, so only decoding is timed. Items are counted as in the encoding
  // benchmark, which makes the two rates directly comparable.
  const Coded coded = Encode(tune, AudioEncoderSettings{});
  for (auto _ : state) benchmark::DoNotOptimize(Decode(tune, coded).size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(tune.samples.size()));
}
BENCHMARK(BM_DecodeTune)->Unit(benchmark::kMillisecond);

// The bit-rate mode searches the margin for every block.
void BM_EncodeTuneAtABitRate(benchmark::State& state) {
  const Signal& tune = SpeedSignal();
  AudioEncoderSettings settings;
  settings.mode = AudioRateMode::BitRate;
  // One sixth of the PCM rate, 235200 bits per second, the same as the "rate 1/6 PCM" row for a
  // 44100 Hz stereo signal.
  settings.bitRate = 16 * 44100 * 2 / 6;
  for (auto _ : state) benchmark::DoNotOptimize(Encode(tune, settings).bytes.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(tune.samples.size()));
}
BENCHMARK(BM_EncodeTuneAtABitRate)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarn::bench

int main(int argc, char** argv) {
  // The figures are made before the arguments are read, so benchmark flags don't affect them.
  zarn::bench::PrintFigures(zarn::bench::Signals());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
