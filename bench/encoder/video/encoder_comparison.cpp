// bench_encoder_video: encodes the same sources with our video encoder and with the
// anchor at equal target bit rates, and prints both: the bit rate reached and its peak
// second, PSNR of Y, U and V, SSIM of Y, and the speed of each.
//
//   bench_encoder_video [--frames N] [--rates 600,1000,1500,2000] [--preset fast|default|best]
//                       [--threads 1,8] [--sources pan,zoom,cartoon,noise] [--y4m FILE]... [--y4m-frames N]
//                       [--zoom HOLD,FADE,ZOOM] [--set NAME=VALUE]... [--two-pass] [--no-anchor]
//                       [--cpu-time] [--verbose]
//
// Ours runs once for each thread count listed (every run must give the same bytes; the
// figures are the first run's, the speeds each run's); the anchor runs with its one
// thread. Speeds are frames a second of the encoding calls alone, by the wall clock or,
// with --cpu-time, by the processor time they take (the fair figure for one thread on
// a busy machine; the sum of all threads' otherwise). --y4m adds a source
// read from a file of 4:2:0 pictures (such as the demo's, build/release/demo/demo.y4m;
// --y4m-frames N takes its first N);
// --zoom sets the zoom source's hold and fade lengths (frames) and its zoom a frame.
// --qualities a,b,.. codes ours at those constant qualities instead of rates (the
// target column shows the quality; no anchor). --two-pass codes ours in two passes
// (its speed counts both).
// --set changes one of our settings after the preset's (lookahead, propagation, aq, passes,
// keyPasses, motionWindow, quantizerSpread, runFillScans, runFillColours,
// intraAfterBits, interAfterBits, uniformRows, doubledSubTypes, chromaLambdaScale,
// keyInterval), to weigh a change side by side. --verbose prints
// every frame of both.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/encoder/video/bench_clock.h"
#include "bench/encoder/video/bench_sources.h"
#include "bench/encoder/video/theora_anchor.h"
#include "encoder/video/video_encoder.h"

using namespace zarn;
using namespace zarn::bench;
using namespace zarn::encoder;

namespace {

constexpr std::uint32_t kWidth = 640, kHeight = 480;
// Our encoder receives this cast to an integer, while the rate figures use it as it is, so the two
// agree only for a whole number.
constexpr double kFps = 30;

struct Options {
  int frames = 90;
  std::vector<std::uint32_t> rates = {600, 1000, 1500, 2000};
  bool qualities = false;  // the rates are constant qualities (ours only)
  VideoPreset preset = VideoPreset::Default;
  std::vector<std::uint32_t> threads = {1, 8};
  std::string sources = "pan,zoom,cartoon,noise";
  std::vector<std::string> y4m;
  int y4mFrames = 0;  // all
  ZoomPlan zoom;
  std::vector<std::pair<std::string, double>> set;
  bool anchor = true;
  bool twoPasses = false;
  bool verbose = false;
  bool processorTime = false;
};

struct OurResult : RunResult {
  std::vector<FirstPassFrame> notes;  // what a first pass notes of each frame
  std::uint64_t types[10] = {};
  std::uint64_t subTypes[16] = {};
  int keyFrames = 0;
  std::vector<std::uint8_t> digest;  // every frame's bytes, folded, to compare runs
};

void PrintFrame(std::size_t f, const EncodedVideoFrame& out, double psnr) {
  const VideoFrameStats& s = out.stats;
  std::printf("  frame %3zu %s %6u bytes Y %5.2f dB lambda %7.2f types", f, out.keyFrame ? "key" : "   ", out.size,
              psnr, static_cast<double>(s.lambda));
  for (int t = 0; t < 10; ++t) std::printf(" %u", s.blockTypes[t]);
  std::printf(" doubled");
  for (int t : {3, 5, 6, 8, 9}) std::printf(" %d:%u", t, s.doubledSubTypes[t]);
  std::printf(" planes %u %u %u", s.planeBytes[1], s.planeBytes[2], s.planeBytes[3]);
  std::printf(" bytes: trees %llu streams", static_cast<unsigned long long>(s.treeBits / 8));
  for (std::uint64_t b : s.streamBits) std::printf(" %llu", static_cast<unsigned long long>(b / 8));
  std::printf(" fields %llu\n", static_cast<unsigned long long>(s.fieldBits / 8));
}

// Sets one of the settings by name; false for a name it does not know.
bool SetByName(VideoEncoderSettings& s, const std::string& name, double v) {
  if (name == "lookahead") s.lookahead = static_cast<std::uint32_t>(v);
  else if (name == "propagation") s.propagation = static_cast<float>(v);
  else if (name == "aq") s.adaptiveQuantization = static_cast<float>(v);
  else if (name == "passes") s.passes = static_cast<std::uint32_t>(v);
  else if (name == "keyPasses") s.keyPasses = static_cast<std::uint32_t>(v);
  else if (name == "motionWindow") s.motionWindow = static_cast<int>(v);
  else if (name == "quantizerSpread") s.quantizerSpread = static_cast<int>(v);
  else if (name == "runFillScans") s.runFillScans = static_cast<int>(v);
  else if (name == "intraAfterBits") s.intraAfterBits = static_cast<float>(v);
  else if (name == "interAfterBits") s.interAfterBits = static_cast<float>(v);
  else if (name == "uniformRows") s.uniformRows = static_cast<std::uint32_t>(v);
  else if (name == "doubledSubTypes") s.allowedDoubledSubTypes = static_cast<std::uint32_t>(v);
  else if (name == "runFillColours") s.runFillColours = static_cast<unsigned>(v);
  else if (name == "chromaLambdaScale") s.chromaLambdaScale = static_cast<float>(v);
  else if (name == "keyInterval") s.keyInterval = static_cast<std::uint32_t>(v);
  else return false;
  return true;
}

OurResult EncodeWithOurs(const Source& source, std::uint32_t kbps, VideoPreset preset, std::uint32_t threads,
                         const std::vector<std::pair<std::string, double>>& set, const BenchClock& clock,
                         bool verbose, const std::vector<FirstPassFrame>* firstPass = nullptr) {
  VideoEncoderSettings settings = VideoEncoderPreset(preset, source.width, source.height);
  if (firstPass != nullptr) {
    settings.pass = 2;
    settings.firstPass = *firstPass;
  }
  for (const auto& [name, value] : set) SetByName(settings, name, value);
  if (kbps > 10000) {  // a quality, 10000 + q
    settings.bitRateKbps = 0;
    settings.quality = kbps - 10000;
  } else {
    settings.bitRateKbps = kbps;
  }
  settings.threads = threads;
  settings.rateNumerator = static_cast<std::uint32_t>(kFps);
  VideoEncoder encoder(settings);
  OurResult result;
  if (!encoder.Ready()) {
    std::fprintf(stderr, "encoder: %s\n", encoder.Error());
    return result;
  }
  QualityMeter meter;
  std::vector<std::uint32_t> frameBytes;
  double seconds = 0;
  std::uint64_t fold = 1469598103934665603ull;
  auto take = [&](const EncodedVideoFrame& out) {
    const Frame420& frame = source.frames[out.number];
    frameBytes.push_back(out.size);
    for (std::uint32_t k = 0; k < out.size; ++k) fold = (fold ^ out.data[k]) * 1099511628211ull;
    // The first chroma plane holds Cr in revision i.
    const double psnr = meter.Add(frame, source.width, source.height, out.reconstruction.luma, out.lumaPitch,
                                  out.reconstruction.secondChroma, out.reconstruction.firstChroma, out.lumaPitch / 2);
    for (int t = 0; t < 10; ++t) result.types[t] += out.stats.blockTypes[t];
    for (int t = 0; t < 16; ++t) result.subTypes[t] += out.stats.doubledSubTypes[t];
    result.keyFrames += out.keyFrame ? 1 : 0;
    result.notes.push_back(out.stats.firstPass);
    if (verbose) PrintFrame(out.number, out, psnr);
  };
  // The time of the encoder's own calls: sending each picture and receiving what is done.
  auto timed = [&](auto&& call) {
    const double start = clock.Now();
    const bool done = call();
    seconds += clock.Now() - start;
    return done;
  };
  EncodedVideoFrame out;
  for (std::size_t f = 0; f <= source.frames.size(); ++f) {
    if (f < source.frames.size()) {
      const Frame420& frame = source.frames[f];
      VideoPicture picture;
      picture.y = frame.y.data();
      picture.yPitch = source.width;
      picture.cb = frame.cb.data();
      picture.cr = frame.cr.data();
      picture.chromaPitch = source.width / 2;
      if (!timed([&] { return encoder.SendPicture(picture); })) {
        std::fprintf(stderr, "encoder: %s\n", encoder.Error());
        break;
      }
    } else {
      encoder.EndPictures();
    }
    while (timed([&] { return encoder.ReceiveFrame(out); })) take(out);
  }
  result.encodeSeconds = seconds;
  meter.Result(result);
  RateFigures(frameBytes, kFps, result);
  for (int k = 0; k < 8; ++k) result.digest.push_back(static_cast<std::uint8_t>(fold >> (8 * k)));
  return result;
}

// strtoul stops at the comma and strchr finds it again, so "600,1000" gives 600 and 1000. Empty
// text gives an empty list, a trailing comma adds nothing, and an entry that is not a number
// becomes 0.
std::vector<std::uint32_t> ParseList(const char* text) {
  std::vector<std::uint32_t> out;
  for (const char* p = text; *p;) {
    out.push_back(static_cast<std::uint32_t>(std::strtoul(p, nullptr, 10)));
    p = std::strchr(p, ',');
    if (p == nullptr) break;
    ++p;
  }
  return out;
}

int Usage(const char* program, bool asked) {
  std::printf("usage: %s [--frames N] [--rates a,b,..] [--preset fast|default|best] [--threads a,b,..]\n"
              "       [--sources pan,zoom,cartoon,noise] [--y4m FILE]... [--zoom HOLD,FADE,ZOOM]\n"
              "       [--set NAME=VALUE]... [--two-pass] [--no-anchor] [--cpu-time] [--verbose]\n",
              program);
  return asked ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    const bool hasValue = k + 1 < argc;
    const char* next = hasValue ? argv[k + 1] : "";
    if (a == "--no-anchor") {
      o.anchor = false;
    } else if (a == "--two-pass") {
      o.twoPasses = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--cpu-time") {
      o.processorTime = true;
    } else if (!hasValue) {
      return Usage(argv[0], a == "--help");
    } else if (a == "--frames") {
      o.frames = std::atoi(next), ++k;
    } else if (a == "--rates") {
      o.rates = ParseList(next), ++k;
    } else if (a == "--qualities") {
      o.rates = ParseList(next), ++k;
      o.qualities = true;
      o.anchor = false;
    } else if (a == "--preset") {
      const std::string p = next;
      o.preset = p == "fast" ? VideoPreset::Fast : (p == "best" ? VideoPreset::Best : VideoPreset::Default);
      ++k;
    } else if (a == "--threads") {
      o.threads = ParseList(next), ++k;
    } else if (a == "--sources") {
      o.sources = next, ++k;
    } else if (a == "--y4m-frames") {
      o.y4mFrames = std::atoi(next), ++k;
    } else if (a == "--y4m") {
      o.y4m.push_back(next), ++k;
    } else if (a == "--set") {
      const std::string text = next;
      const std::size_t equals = text.find('=');
      VideoEncoderSettings probe;
      if (equals == std::string::npos || !SetByName(probe, text.substr(0, equals), 0)) {
        std::fprintf(stderr, "--set %s: not a setting this benchmark knows\n", next);
        return 2;
      }
      o.set.emplace_back(text.substr(0, equals), std::atof(text.c_str() + equals + 1));
      ++k;
    } else if (a == "--zoom") {
      std::sscanf(next, "%d,%d,%lf", &o.zoom.hold, &o.zoom.fade, &o.zoom.zoom);
      ++k;
    } else {
      return Usage(argv[0], false);
    }
  }
  if (o.threads.empty()) o.threads = {0};
  std::vector<Source> sources;
  if (!o.sources.empty() && o.sources != "none") {
    const char* names[] = {"Garden.jpg", "GreenMeadow.jpg", "YellowFlower.jpg", "Storm.jpg"};
    std::vector<Photo> photos;
    for (const char* name : names) {
      Photo p;
      std::string error;
      if (demo::LoadPhoto(std::string(ZARN_PHOTOS) + "/" + name, p, &error)) {
        photos.push_back(std::move(p));
      } else {
        std::fprintf(stderr, "%s\n", error.c_str());
      }
    }
    if (photos.empty()) {
      std::fprintf(stderr, "no photographs in %s\n", ZARN_PHOTOS);
      return 1;
    }
    if (o.sources.find("pan") != std::string::npos) sources.push_back(MakePan(photos[0], kWidth, kHeight, o.frames));
    if (o.sources.find("zoom") != std::string::npos) {
      sources.push_back(MakeZoomFades(photos, kWidth, kHeight, o.frames, o.zoom));
    }
    if (o.sources.find("cartoon") != std::string::npos) sources.push_back(MakeCartoon(kWidth, kHeight, o.frames));
    if (o.sources.find("noise") != std::string::npos) {
      sources.push_back(MakeNoise(photos.size() > 1 ? photos[1] : photos[0], kWidth, kHeight, o.frames));
    }
  }
  for (const std::string& file : o.y4m) {
    Source s;
    std::string error;
    if (!LoadY4m(file, o.y4mFrames, s, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    sources.push_back(std::move(s));
  }
  const BenchClock clock(o.processorTime);
  static const char* kPresets[] = {"fast", "default", "best"};
  std::printf("%.0f fps; ours: preset %s, speed on", kFps, kPresets[static_cast<int>(o.preset)]);
  for (std::uint32_t t : o.threads) std::printf(" %u", t);
  std::printf(" thread(s) (0: one per processor)%s", o.processorTime ? " by processor time" : "");
  for (const auto& [name, value] : o.set) std::printf(", %s=%g", name.c_str(), value);
  std::printf("; anchor: libtheora default, one thread\n");
  std::printf("%-12s %6s %6s | ours: %5s %6s %5s %5s %5s %6s %6s", "source", "frames", "target", "kbps", "peak", "Y",
              "U", "V", "SSIM", "lowY");
  for (std::uint32_t t : o.threads) std::printf(" %4s%-2u", "fps/", t);
  if (o.anchor) std::printf(" | anchor: %5s %6s %5s %5s %5s %6s %6s %6s", "kbps", "peak", "Y", "U", "V", "SSIM", "lowY", "fps");
  std::printf("\n");
  int status = 0;
  for (const Source& source : sources) {
    OurResult total;
    for (std::uint32_t target : o.rates) {
      const std::uint32_t rate = o.qualities ? 10000 + target : target;
      std::vector<OurResult> runs;
      for (std::size_t k = 0; k < o.threads.size(); ++k) {
        runs.push_back(EncodeWithOurs(source, rate, o.preset, o.threads[k], o.set, clock, o.verbose && k == 0));
        if (o.twoPasses && !o.qualities) {
          // The second pass from the first's notes; the speed is of both passes.
          const double first = runs.back().encodeSeconds;
          const std::vector<FirstPassFrame> notes = runs.back().notes;
          runs.back() = EncodeWithOurs(source, rate, o.preset, o.threads[k], o.set, clock, o.verbose && k == 0, &notes);
          runs.back().encodeSeconds += first;
        }
        if (runs.back().digest != runs.front().digest) {
          std::fprintf(stderr, "%s at %u kbit/s: %u threads gave other bytes than %u\n", source.name.c_str(), rate,
                       o.threads[k], o.threads[0]);
          status = 1;
        }
      }
      const OurResult& ours = runs.front();
      const double frames = static_cast<double>(source.frames.size());
      std::printf("%-12s %6zu %6u |       %5.0f %6.0f %5.2f %5.2f %5.2f %6.4f %6.2f", source.name.c_str(),
                  source.frames.size(), target, ours.kbps, ours.peakKbps, ours.psnr[0], ours.psnr[1], ours.psnr[2],
                  ours.ssim, ours.worstPsnr);
      for (const OurResult& run : runs) std::printf(" %6.1f", frames / run.encodeSeconds);
      if (o.anchor) {
        const RunResult anchor = EncodeWithTheora(source, rate, kFps, clock, o.verbose);
        std::printf(" |         %5.0f %6.0f %5.2f %5.2f %5.2f %6.4f %6.2f %6.1f", anchor.kbps, anchor.peakKbps,
                    anchor.psnr[0], anchor.psnr[1], anchor.psnr[2], anchor.ssim, anchor.worstPsnr,
                    frames / anchor.encodeSeconds);
      }
      std::printf("\n");
      std::fflush(stdout);
      for (int t = 0; t < 10; ++t) total.types[t] += ours.types[t];
      for (int t = 0; t < 16; ++t) total.subTypes[t] += ours.subTypes[t];
      total.keyFrames += ours.keyFrames;
    }
    std::printf("%-12s block types 0..9:", source.name.c_str());
    for (int t = 0; t < 10; ++t) std::printf(" %llu", static_cast<unsigned long long>(total.types[t]));
    std::printf("; Doubled sub-types 3,5,6,8,9:");
    for (int t : {3, 5, 6, 8, 9}) std::printf(" %llu", static_cast<unsigned long long>(total.subTypes[t]));
    std::printf("; key frames %d\n", total.keyFrames);
  }
  return status;
}
