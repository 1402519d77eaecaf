#include "tools/commands/encode_summary.h"

#include <cinttypes>
#include <cmath>

namespace zarn::tools {

namespace {

constexpr const char* kBlockTypeNames[10] = {
    "copy previous", "doubled", "motion copy", "run fill", "motion residue", "intra transform",
    "solid fill", "inter transform", "two-colour pattern", "raw pixels"};
constexpr int kAlpha = 0, kLuma = 1, kCb = 2, kCr = 3;

double SquaredError(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch,
                    std::uint32_t width, std::uint32_t height) {
  std::uint64_t sum = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* p = a + std::size_t{y} * aPitch;
    const std::uint8_t* q = b + std::size_t{y} * bPitch;
    for (std::uint32_t x = 0; x < width; ++x) {
      const int d = p[x] - q[x];
      sum += static_cast<std::uint64_t>(d * d);
    }
  }
  return static_cast<double>(sum);
}

double Psnr(double squaredError, std::uint64_t samples) {
  if (samples == 0) return 0;
  if (squaredError == 0) return 100;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(samples) / squaredError);
}

std::string Kbps(double bitsPerSecond) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f kbit/s", bitsPerSecond / 1000);
  return text;
}

std::string Bytes(std::uint64_t bytes) {
  char text[48];
  if (bytes >= 10u << 20) {
    std::snprintf(text, sizeof text, "%" PRIu64 " bytes (%.1f MiB)", bytes, static_cast<double>(bytes) / (1 << 20));
  } else {
    std::snprintf(text, sizeof text, "%" PRIu64 " bytes (%.1f KiB)", bytes, static_cast<double>(bytes) / 1024);
  }
  return text;
}

}  // namespace

void EncodeSummary::Start(std::uint32_t rateNumerator, std::uint32_t rateDenominator, bool grayscale, bool alpha,
                          bool firstChromaIsCb) {
  *this = EncodeSummary();
  rateNumerator_ = rateNumerator;
  rateDenominator_ = rateDenominator;
  grayscale_ = grayscale;
  alpha_ = alpha;
  firstChromaIsCb_ = firstChromaIsCb;
}

void EncodeSummary::AddFrame(const InputPicture& in, const encoder::EncodedVideoFrame& f) {
  ++frames_;
  pictureBytes_ += f.size;
  keyFrames_ += f.keyFrame ? 1 : 0;
  sceneCuts_ += f.stats.sceneCut ? 1 : 0;
  for (int t = 0; t < 10; ++t) blockTypes_[t] += f.stats.blockTypes[t];
  for (int t = 0; t < 16; ++t) doubledSubTypes_[t] += f.stats.doubledSubTypes[t];
  const std::uint32_t chromaPitch = f.lumaPitch / 2;
  const double luma = SquaredError(in.y.data(), in.width, f.reconstruction.luma, f.lumaPitch, in.width, in.height);
  squaredError_[kLuma] += luma;
  samples_[kLuma] += std::uint64_t{in.width} * in.height;
  const double framePsnr = Psnr(luma, std::uint64_t{in.width} * in.height);
  if (framePsnr < worstLumaPsnr_) {
    worstLumaPsnr_ = framePsnr;
    worstLumaFrame_ = frames_ - 1;
  }
  if (!grayscale_) {
    const std::uint8_t* cb = firstChromaIsCb_ ? f.reconstruction.firstChroma : f.reconstruction.secondChroma;
    const std::uint8_t* cr = firstChromaIsCb_ ? f.reconstruction.secondChroma : f.reconstruction.firstChroma;
    squaredError_[kCb] += SquaredError(in.cb.data(), in.chromaWidth, cb, chromaPitch, in.chromaWidth, in.chromaHeight);
    squaredError_[kCr] += SquaredError(in.cr.data(), in.chromaWidth, cr, chromaPitch, in.chromaWidth, in.chromaHeight);
    samples_[kCb] += std::uint64_t{in.chromaWidth} * in.chromaHeight;
    samples_[kCr] += std::uint64_t{in.chromaWidth} * in.chromaHeight;
  }
  if (alpha_ && f.reconstructionAlpha && in.hasAlpha) {
    squaredError_[kAlpha] +=
        SquaredError(in.alpha.data(), in.width, f.reconstructionAlpha, f.lumaPitch, in.width, in.height);
    samples_[kAlpha] += std::uint64_t{in.width} * in.height;
  }
}

double EncodeSummary::seconds() const {
  return static_cast<double>(frames_) * rateDenominator_ / static_cast<double>(rateNumerator_);
}

void EncodeSummary::Print(std::FILE* out, const std::string& movie, const std::string& inputKind,
                          std::uint64_t movieBytes, std::uint32_t peakBytes, std::uint32_t peakFrame,
                          const std::vector<TrackSummary>& tracks, double encodeSeconds) const {
  const double duration = seconds();
  std::fprintf(out, "%s\n", movie.c_str());
  std::fprintf(out, "  input           %s\n", inputKind.c_str());
  std::fprintf(out, "  frames          %" PRIu32 " at %" PRIu32 "/%" PRIu32 " fps, %.3f s\n", frames_, rateNumerator_,
               rateDenominator_, duration);
  std::fprintf(out, "  size            %s\n", Bytes(movieBytes).c_str());
  if (duration > 0) {
    std::fprintf(out, "  bit rate        %s on average, %s at the peak (the second from frame %" PRIu32 ")\n",
                 Kbps(static_cast<double>(movieBytes) * 8 / duration).c_str(), Kbps(peakBytes * 8.0).c_str(),
                 peakFrame);
    std::fprintf(out, "  pictures        %s, %s\n", Bytes(pictureBytes_).c_str(),
                 Kbps(static_cast<double>(pictureBytes_) * 8 / duration).c_str());
  }
  std::fprintf(out, "  PSNR            Y %.2f dB", Psnr(squaredError_[kLuma], samples_[kLuma]));
  if (!grayscale_) {
    std::fprintf(out, ", Cb %.2f dB, Cr %.2f dB", Psnr(squaredError_[kCb], samples_[kCb]),
                 Psnr(squaredError_[kCr], samples_[kCr]));
  }
  if (samples_[kAlpha] != 0) std::fprintf(out, ", alpha %.2f dB", Psnr(squaredError_[kAlpha], samples_[kAlpha]));
  std::fprintf(out, "; lowest Y %.2f dB (frame %" PRIu32 ")\n", worstLumaPsnr_ > 999 ? 0.0 : worstLumaPsnr_,
               worstLumaFrame_);
  std::fprintf(out, "  key frames      %" PRIu32 " (%" PRIu32 " at scene cuts)\n", keyFrames_, sceneCuts_);
  std::uint64_t entries = 0;
  for (std::uint64_t n : blockTypes_) entries += n;
  std::fputs("  block types    ", out);
  bool first = true;
  for (int t = 0; t < 10; ++t) {
    if (blockTypes_[t] == 0) continue;
    std::fprintf(out, "%s %s %" PRIu64 " (%.1f%%)", first ? "" : ",", kBlockTypeNames[t], blockTypes_[t],
                 entries ? 100.0 * static_cast<double>(blockTypes_[t]) / static_cast<double>(entries) : 0.0);
    first = false;
  }
  std::fputs(first ? " none\n" : "\n", out);
  if (blockTypes_[1] != 0) {
    std::fputs("  doubled areas  ", out);
    first = true;
    for (int t = 0; t < 16; ++t) {
      if (doubledSubTypes_[t] == 0) continue;
      std::fprintf(out, "%s %s %" PRIu64, first ? "" : ",", t < 10 ? kBlockTypeNames[t] : "other", doubledSubTypes_[t]);
      first = false;
    }
    std::fputc('\n', out);
  }
  for (const TrackSummary& t : tracks) {
    const double seconds = static_cast<double>(t.frames) / t.rate;
    std::fprintf(out, "  track %-9" PRIu32 " %" PRIu32 " Hz %s, from %s: %.3f s, %s", t.id, t.rate,
                 t.channels == 2 ? "stereo" : "mono", t.source.c_str(), seconds, Bytes(t.codedBytes).c_str());
    if (seconds > 0) {
      const double pcmBits = 16.0 * t.rate * t.channels;
      const double bits = static_cast<double>(t.codedBytes) * 8 / seconds;
      std::fprintf(out, ", %s (%.3f of 16-bit PCM)", Kbps(bits).c_str(), bits / pcmBits);
    }
    if (t.framesCut != 0) std::fprintf(out, "; %.3f s past the pictures' end left out", static_cast<double>(t.framesCut) / t.rate);
    std::fputc('\n', out);
  }
  if (encodeSeconds > 0) {
    std::fprintf(out, "  encoded in      %.2f s, %.1f frames per second\n", encodeSeconds, frames_ / encodeSeconds);
  }
}

}  // namespace zarn::tools
