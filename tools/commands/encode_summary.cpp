#include "tools/commands/encode_summary.h"

#include <cinttypes>

namespace zarn::tools {

namespace {

constexpr const char* kBlockTypeNames[10] = {
    "copy previous", "doubled", "motion copy", "run fill", "motion residue", "intra transform",
    "solid fill", "inter transform", "two-colour pattern", "raw pixels"};
constexpr int kAlpha = 0, kLuma = 1, kCb = 2, kCr = 3;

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

// Adds one plane's squared error and SSIM windows to the movie's.
void AddPlane(const std::uint8_t* source, std::uint32_t sourcePitch, const std::uint8_t* decoded,
              std::uint32_t decodedPitch, std::uint32_t width, std::uint32_t height, double& squaredError,
              std::uint64_t& samples, encoder::SsimSum& ssim) {
  squaredError += static_cast<double>(encoder::PlaneSquaredError(source, sourcePitch, decoded, decodedPitch, width, height));
  samples += std::uint64_t{width} * height;
  const encoder::SsimSum s = encoder::PlaneSsim(source, sourcePitch, decoded, decodedPitch, width, height);
  ssim.sum += s.sum;
  ssim.windows += s.windows;
}

}  // namespace

void EncodeSummary::Start(std::uint32_t width, std::uint32_t height, std::uint32_t rateNumerator,
                          std::uint32_t rateDenominator, bool grayscale, bool alpha, bool firstChromaIsCb) {
  *this = EncodeSummary();
  width_ = width;
  height_ = height;
  rateNumerator_ = rateNumerator;
  rateDenominator_ = rateDenominator;
  grayscale_ = grayscale;
  alpha_ = alpha;
  firstChromaIsCb_ = firstChromaIsCb;
}

void EncodeSummary::AddFrame(const encoder::EncodedVideoFrame& f) {
  ++frames_;
  pictureBytes_ += f.size;
  keyFrames_ += f.keyFrame ? 1 : 0;
  sceneCuts_ += f.stats.sceneCut ? 1 : 0;
  for (int t = 0; t < 10; ++t) blockTypes_[t] += f.stats.blockTypes[t];
  for (int t = 0; t < 16; ++t) doubledSubTypes_[t] += f.stats.doubledSubTypes[t];
  const encoder::VideoPicture& in = f.source;
  const std::uint32_t chromaPitch = f.lumaPitch / 2;
  const std::uint32_t cw = (width_ + 1) / 2, ch = (height_ + 1) / 2;
  const double lumaBefore = squaredError_[kLuma];
  AddPlane(in.y, in.yPitch, f.reconstruction.luma, f.lumaPitch, width_, height_, squaredError_[kLuma], samples_[kLuma],
           ssim_[kLuma]);
  const double framePsnr = encoder::PsnrOf(squaredError_[kLuma] - lumaBefore, std::uint64_t{width_} * height_);
  if (framePsnr < worstLumaPsnr_) {
    worstLumaPsnr_ = framePsnr;
    worstLumaFrame_ = f.number;
  }
  if (!grayscale_) {
    const std::uint8_t* cb = firstChromaIsCb_ ? f.reconstruction.firstChroma : f.reconstruction.secondChroma;
    const std::uint8_t* cr = firstChromaIsCb_ ? f.reconstruction.secondChroma : f.reconstruction.firstChroma;
    AddPlane(in.cb, in.chromaPitch, cb, chromaPitch, cw, ch, squaredError_[kCb], samples_[kCb], ssim_[kCb]);
    AddPlane(in.cr, in.chromaPitch, cr, chromaPitch, cw, ch, squaredError_[kCr], samples_[kCr], ssim_[kCr]);
  }
  if (alpha_ && f.reconstructionAlpha && in.alpha) {
    AddPlane(in.alpha, in.alphaPitch, f.reconstructionAlpha, f.lumaPitch, width_, height_, squaredError_[kAlpha],
             samples_[kAlpha], ssim_[kAlpha]);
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
  std::fprintf(out, "  PSNR            Y %.2f dB", encoder::PsnrOf(squaredError_[kLuma], samples_[kLuma]));
  if (!grayscale_) {
    std::fprintf(out, ", Cb %.2f dB, Cr %.2f dB", encoder::PsnrOf(squaredError_[kCb], samples_[kCb]),
                 encoder::PsnrOf(squaredError_[kCr], samples_[kCr]));
  }
  if (samples_[kAlpha] != 0) std::fprintf(out, ", alpha %.2f dB", encoder::PsnrOf(squaredError_[kAlpha], samples_[kAlpha]));
  std::fprintf(out, "; lowest Y %.2f dB (frame %" PRIu32 ")\n", worstLumaPsnr_ > 999 ? 0.0 : worstLumaPsnr_,
               worstLumaFrame_);
  auto ssim = [&](int plane) {
    const double s = ssim_[plane].Mean();
    std::fprintf(out, "%.4f (%.2f dB)", s, encoder::SsimDecibels(s));
  };
  std::fputs("  SSIM            Y ", out);
  ssim(kLuma);
  if (!grayscale_) {
    std::fputs(", Cb ", out);
    ssim(kCb);
    std::fputs(", Cr ", out);
    ssim(kCr);
  }
  if (samples_[kAlpha] != 0) {
    std::fputs(", alpha ", out);
    ssim(kAlpha);
  }
  std::fputc('\n', out);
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
