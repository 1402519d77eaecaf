// bench_encoder_video: encodes the same sources with our video encoder and with the
// anchor at equal target bit rates, and prints both rate-distortion curves (PSNR of Y,
// U and V against the bit rate reached) and both encoding speeds.
//
//   bench_encoder_video [--frames N] [--rates 600,1000,1500,2000] [--preset fast|default|best]
//                       [--threads N] [--sources pan,zoom,cartoon,noise] [--verbose]
//
// Speeds are wall time of the encoding calls alone: ours with its worker threads, the
// anchor with its one. --verbose prints the block types of every frame.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/encoder/video/bench_sources.h"
#include "bench/encoder/video/theora_anchor.h"
#include "encoder/video/video_encoder.h"

using namespace zarn;
using namespace zarn::bench;

namespace {

constexpr std::uint32_t kWidth = 640, kHeight = 480;
constexpr double kFps = 30;

struct Options {
  int frames = 90;
  std::vector<std::uint32_t> rates = {600, 1000, 1500, 2000};
  encoder::VideoPreset preset = encoder::VideoPreset::Default;
  std::uint32_t threads = 0;
  std::string sources = "pan,zoom,cartoon,noise";
  bool verbose = false;
};

struct OurResult : RunResult {
  std::uint64_t types[10] = {};
  std::uint64_t subTypes[16] = {};
  int keyFrames = 0;
};

OurResult EncodeWithOurs(const Source& source, std::uint32_t kbps, encoder::VideoPreset preset, std::uint32_t threads,
                         bool verbose) {
  encoder::VideoEncoderSettings settings = encoder::VideoEncoderPreset(preset, source.width, source.height);
  settings.bitRateKbps = kbps;
  settings.threads = threads;
  settings.rateNumerator = static_cast<std::uint32_t>(kFps);
  encoder::VideoEncoder encoder(settings);
  OurResult result;
  if (!encoder.Ready()) {
    std::fprintf(stderr, "encoder: %s\n", encoder.Error());
    return result;
  }
  PsnrMeter meter;
  std::vector<std::uint32_t> frameBytes;
  double seconds = 0;
  for (std::size_t f = 0; f < source.frames.size(); ++f) {
    const Frame420& frame = source.frames[f];
    encoder::VideoPicture picture;
    picture.y = frame.y.data();
    picture.yPitch = source.width;
    picture.cb = frame.cb.data();
    picture.cr = frame.cr.data();
    picture.chromaPitch = source.width / 2;
    encoder::EncodedVideoFrame out;
    const auto start = std::chrono::steady_clock::now();
    if (!encoder.EncodeVideoFrame(picture, out)) {
      std::fprintf(stderr, "encoder: %s\n", encoder.Error());
      break;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frameBytes.push_back(out.size);
    // The first chroma plane holds Cr in revision i.
    meter.Add(frame, source.width, source.height, out.reconstruction.luma, out.lumaPitch,
              out.reconstruction.secondChroma, out.reconstruction.firstChroma, out.lumaPitch / 2);
    for (int t = 0; t < 10; ++t) result.types[t] += out.stats.blockTypes[t];
    for (int t = 0; t < 16; ++t) result.subTypes[t] += out.stats.doubledSubTypes[t];
    result.keyFrames += out.keyFrame ? 1 : 0;
    if (verbose) {
      PsnrMeter one;
      one.Add(frame, source.width, source.height, out.reconstruction.luma, out.lumaPitch,
              out.reconstruction.secondChroma, out.reconstruction.firstChroma, out.lumaPitch / 2);
      double psnr[3];
      one.Result(psnr);
      std::printf("  frame %3zu %s %6u bytes Y %5.2f dB lambda %7.2f types", f, out.keyFrame ? "key" : "   ", out.size,
                  psnr[0], static_cast<double>(out.stats.lambda));
      for (int t = 0; t < 10; ++t) std::printf(" %u", out.stats.blockTypes[t]);
      std::printf(" doubled");
      for (int t : {3, 5, 6, 8, 9}) std::printf(" %d:%u", t, out.stats.doubledSubTypes[t]);
      std::printf(" planes %u %u %u", out.stats.planeBytes[1], out.stats.planeBytes[2], out.stats.planeBytes[3]);
      std::printf(" bytes: trees %llu streams", static_cast<unsigned long long>(out.stats.treeBits / 8));
      for (std::uint64_t b : out.stats.streamBits) std::printf(" %llu", static_cast<unsigned long long>(b / 8));
      std::printf(" fields %llu\n", static_cast<unsigned long long>(out.stats.fieldBits / 8));
    }
  }
  result.encodeSeconds = seconds;
  meter.Result(result.psnr);
  RateFigures(frameBytes, kFps, result);
  return result;
}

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

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    const char* next = k + 1 < argc ? argv[k + 1] : "";
    if (a == "--frames") {
      o.frames = std::atoi(next), ++k;
    } else if (a == "--rates") {
      o.rates = ParseList(next), ++k;
    } else if (a == "--preset") {
      const std::string p = next;
      using encoder::VideoPreset;
      o.preset = p == "fast" ? VideoPreset::Fast : (p == "best" ? VideoPreset::Best : VideoPreset::Default);
      ++k;
    } else if (a == "--threads") {
      o.threads = static_cast<std::uint32_t>(std::atoi(next)), ++k;
    } else if (a == "--sources") {
      o.sources = next, ++k;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else {
      std::printf("usage: %s [--frames N] [--rates a,b,..] [--preset fast|default|best] [--threads N] "
                  "[--sources pan,zoom,cartoon,noise] [--verbose]\n", argv[0]);
      return a == "--help" ? 0 : 2;
    }
  }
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
  std::vector<Source> sources;
  if (o.sources.find("pan") != std::string::npos) sources.push_back(MakePan(photos[0], kWidth, kHeight, o.frames));
  if (o.sources.find("zoom") != std::string::npos) sources.push_back(MakeZoomFades(photos, kWidth, kHeight, o.frames));
  if (o.sources.find("cartoon") != std::string::npos) sources.push_back(MakeCartoon(kWidth, kHeight, o.frames));
  if (o.sources.find("noise") != std::string::npos) {
    sources.push_back(MakeNoise(photos.size() > 1 ? photos[1] : photos[0], kWidth, kHeight, o.frames));
  }
  static const char* kPresets[] = {"fast", "default", "best"};
  std::printf("%ux%u, %.0f fps, %d frames a source; ours: preset %s, threads %u (0: one per processor); anchor: "
              "libtheora default, one thread\n",
              kWidth, kHeight, kFps, o.frames, kPresets[static_cast<int>(o.preset)], o.threads);
  std::printf("%-12s %6s | %-44s | %-44s\n", "source", "target", "ours: kbit/s (peak 1 s)  Y     U     V    fps",
              "anchor: kbit/s (peak 1 s) Y     U     V    fps");
  for (const Source& source : sources) {
    OurResult total;
    for (std::uint32_t rate : o.rates) {
      const OurResult ours = EncodeWithOurs(source, rate, o.preset, o.threads, o.verbose);
      const RunResult anchor = EncodeWithTheora(source, rate, kFps);
      const double frames = static_cast<double>(source.frames.size());
      std::printf("%-12s %6u | %7.0f (%7.0f)  %5.2f %5.2f %5.2f %6.1f | %7.0f (%7.0f)  %5.2f %5.2f %5.2f %6.1f\n",
                  source.name.c_str(), rate, ours.kbps, ours.peakKbps, ours.psnr[0], ours.psnr[1], ours.psnr[2],
                  frames / ours.encodeSeconds, anchor.kbps, anchor.peakKbps, anchor.psnr[0], anchor.psnr[1],
                  anchor.psnr[2], frames / anchor.encodeSeconds);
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
  return 0;
}
