#include "tools/media/webm_sound_input.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/media/resampler.h"
#include "tools/media/webm_audio_decoder.h"
#include "tools/media/webm_reader.h"

namespace zarn::tools {

namespace {

constexpr std::uint32_t kLowestRate = 8000, kHighestRate = 48000;
constexpr std::uint64_t kSettleNs = 1000000000ull;

// Stereo from the channel orders of Vorbis and Opus (front left, centre, front right,
// the surrounds, LFE last): each side takes its own channels, the centre and the
// surrounds at -3 dB, no LFE, scaled so that nothing can clip.
struct Downmix {
  float left[8], right[8];
};

Downmix DownmixFor(std::uint32_t channels) {
  constexpr float h = 0.70710678f;
  // Per layout, each channel's share of the left and of the right side.
  static constexpr float kShares[6][8][2] = {
      {{1, 0}, {h, h}, {0, 1}},                                          // 3: L C R
      {{1, 0}, {0, 1}, {h, 0}, {0, h}},                                  // 4: FL FR RL RR
      {{1, 0}, {h, h}, {0, 1}, {h, 0}, {0, h}},                          // 5: FL C FR RL RR
      {{1, 0}, {h, h}, {0, 1}, {h, 0}, {0, h}, {0, 0}},                  // 6: ... LFE
      {{1, 0}, {h, h}, {0, 1}, {h, 0}, {0, h}, {h * h, h * h}, {0, 0}},  // 7: FL C FR SL SR RC LFE
      {{1, 0}, {h, h}, {0, 1}, {h, 0}, {0, h}, {h, 0}, {0, h}, {0, 0}},  // 8: FL C FR SL SR RL RR LFE
  };
  const auto& shares = kShares[std::clamp<std::uint32_t>(channels, 3, 8) - 3];
  float sumLeft = 0, sumRight = 0;
  for (const auto& share : shares) {
    sumLeft += share[0];
    sumRight += share[1];
  }
  const float scale = 1.0f / std::max(sumLeft, sumRight);
  Downmix d{};
  for (std::size_t k = 0; k < 8; ++k) {
    d.left[k] = shares[k][0] * scale;
    d.right[k] = shares[k][1] * scale;
  }
  return d;
}

// The sample frames in `ns` at `rate`, without overflow for any time.
std::uint64_t FramesIn(std::uint64_t ns, std::uint32_t rate) {
  return ns / 1000000000ull * rate + ns % 1000000000ull * rate / 1000000000ull;
}

class WebmSound : public SoundInput {
 public:
  bool Open(const std::string& path, std::uint32_t audioIndex, std::uint64_t startNs, std::string* error) {
    path_ = path;
    if (!reader_.Open(path, error)) return false;
    std::uint32_t seen = 0;
    const WebmTrack* track = nullptr;
    for (const WebmTrack& t : reader_.tracks()) {
      if (t.kind == WebmTrack::Kind::Audio && seen++ == audioIndex) track = &t;
    }
    if (!track) {
      *error = "'" + path + "' has " + (seen == 0 ? std::string("no audio track") :
               seen == 1 ? std::string("one audio track") : std::to_string(seen) + " audio tracks") +
               (seen ? "; there is no audio track " + std::to_string(audioIndex + 1) + "." : ".");
      return false;
    }
    number_ = track->number;
    std::string why;
    if (!decoder_.Open(*track, &why)) {
      *error = "'" + path + "', audio track " + std::to_string(audioIndex + 1) + ": " + why;
      return false;
    }
    source_ = decoder_.name();
    inChannels_ = decoder_.channels();
    channels_ = inChannels_ == 1 ? 1 : 2;
    if (inChannels_ > 2) {
      downmix_ = DownmixFor(inChannels_);
      source_ += ", " + std::to_string(inChannels_) + " channels mixed to stereo";
    }
    // Back to the rate the sound had before it was coded, where the format holds it.
    const std::uint32_t rate = decoder_.rate();
    rate_ = std::clamp(decoder_.sourceRate() ? decoder_.sourceRate() : rate, kLowestRate, kHighestRate);
    if (rate_ != rate) {
      if (!resampler_.Open(rate, rate_, channels_, error)) return false;
      resampling_ = true;
      source_ += ", " + std::to_string(rate) + " Hz resampled";
    }
    startNs_ = startNs;
    codecDelayNs_ = track->codecDelayNs;
    // Sound well before the start is skipped over undecoded; the decoder then has a
    // second to settle (Opus asks for 80 ms, Vorbis for one packet) before the start.
    skipBeforeNs_ = startNs > kSettleNs ? static_cast<std::int64_t>(startNs - kSettleNs) : INT64_MIN;
    return true;
  }

  std::size_t Read(std::int16_t* out, std::size_t frames, std::string* error) override {
    // The first decoded frame says where the sound starts.
    while (first_ && !ended_) {
      if (!More(error)) return 0;
    }
    if (silence_ > 0) {
      // A track that starts after the part's start: silence first, made as it is read.
      const std::size_t quiet = static_cast<std::size_t>(std::min<std::uint64_t>(silence_, frames));
      std::fill(out, out + quiet * channels_, std::int16_t{0});
      silence_ -= quiet;
      return quiet;
    }
    while (ready_.size() - at_ < frames * channels_ && !ended_) {
      if (!More(error)) return 0;
    }
    const std::size_t got = std::min(frames, (ready_.size() - at_) / channels_);
    for (std::size_t i = 0; i < got * channels_; ++i) {
      const float v = std::round(ready_[at_ + i] * 32768.0f);
      out[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
    at_ += got * channels_;
    if (at_ > (1u << 16)) {
      ready_.erase(ready_.begin(), ready_.begin() + static_cast<std::ptrdiff_t>(at_));
      at_ = 0;
    }
    return got;
  }
  bool atEnd() const override { return silence_ == 0 && ended_ && at_ == ready_.size(); }

 private:
  // Decodes the next frame into ready_ (or ends the sound).
  bool More(std::string* error) {
    std::string why;
    if (!reader_.Next(number_, &frame_, &why, skipBeforeNs_)) {
      if (!why.empty()) {
        *error = why;
        return false;
      }
      ended_ = true;
      if (resampling_ && !resampler_.Flush(&ready_)) {
        *error = "'" + path_ + "': the resampler failed.";
        return false;
      }
      return true;
    }
    if (frame_.ns < skipBeforeNs_) {
      skipped_ = true;
      return true;
    }
    if (first_ && skipped_) decoder_.StartingLater();
    decoded_.clear();
    if (!decoder_.Decode(frame_, &decoded_, &why)) {
      *error = "'" + path_ + "': " + why;
      return false;
    }
    const std::uint32_t rate = decoder_.rate();
    std::size_t frames = decoded_.size() / inChannels_;
    std::size_t from = 0;
    if (first_) {
      first_ = false;
      // The sound's first sample plays at the first frame's time; after frames were
      // skipped, the decoder's first output is the codec's delay earlier than that.
      const std::int64_t startsAt =
          skipped_ ? frame_.ns - static_cast<std::int64_t>(codecDelayNs_) : std::max<std::int64_t>(0, frame_.ns);
      const auto offset = static_cast<std::int64_t>(startNs_) - startsAt;
      if (offset < 0) {
        skipIn_ = 0;
        silence_ = FramesIn(static_cast<std::uint64_t>(-offset), rate_);
      } else {
        skipIn_ = FramesIn(static_cast<std::uint64_t>(offset), rate);
      }
    }
    const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(skipIn_, frames));
    skipIn_ -= skip;
    from = skip;
    frames -= skip;
    mixed_.resize(frames * channels_);
    const float* in = decoded_.data() + from * inChannels_;
    for (std::size_t f = 0; f < frames; ++f, in += inChannels_) {
      if (inChannels_ <= 2) {
        for (std::uint32_t c = 0; c < channels_; ++c) mixed_[f * channels_ + c] = in[c];
        continue;
      }
      float l = 0, r = 0;
      for (std::uint32_t c = 0; c < inChannels_; ++c) {
        l += downmix_.left[c] * in[c];
        r += downmix_.right[c] * in[c];
      }
      mixed_[2 * f] = l;
      mixed_[2 * f + 1] = r;
    }
    return Deliver() || Fail(error);
  }
  bool Deliver() {
    if (!resampling_) {
      ready_.insert(ready_.end(), mixed_.begin(), mixed_.end());
      return true;
    }
    return resampler_.Process(mixed_.data(), mixed_.size() / channels_, &ready_);
  }
  bool Fail(std::string* error) {
    *error = "'" + path_ + "': the resampler failed.";
    return false;
  }

  WebmReader reader_;
  WebmAudioDecoder decoder_;
  Resampler resampler_;
  bool resampling_ = false;
  Downmix downmix_{};
  std::uint64_t number_ = 0;
  std::uint32_t inChannels_ = 0;
  std::uint64_t startNs_ = 0, skipIn_ = 0, codecDelayNs_ = 0;
  std::uint64_t silence_ = 0;  // output frames of silence still to give
  std::int64_t skipBeforeNs_ = INT64_MIN;
  bool skipped_ = false;
  bool first_ = true, ended_ = false;
  WebmFrame frame_;
  std::vector<float> decoded_, mixed_, ready_;
  std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<SoundInput> OpenWebmSound(const std::string& path, std::uint32_t audioIndex, std::uint64_t startNs,
                                          std::string* error) {
  auto sound = std::make_unique<WebmSound>();
  if (!sound->Open(path, audioIndex, startNs, error)) return nullptr;
  return sound;
}

std::vector<std::string> WebmAudioTrackNames(const std::string& path) {
  std::vector<std::string> names;
  WebmReader reader;
  std::string error;
  if (!reader.Open(path, &error)) return names;
  for (const WebmTrack& t : reader.tracks()) {
    if (t.kind == WebmTrack::Kind::Audio) names.push_back(t.name);
  }
  return names;
}

}  // namespace zarn::tools
