#include "tools/media/webm_video_input.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "tools/media/webm_reader.h"
#include "tools/media/webm_video_decoder.h"

namespace zarn::tools {

namespace {

constexpr std::uint64_t kSecond = 1000000000ull;
// The frames whose times give the rate of a track that states none.
constexpr int kRateFrames = 32;
// At most this many pictures are announced up front (room for a movie's index).
constexpr std::uint64_t kMostExpected = 1u << 20;
// Pictures further apart than this (or a first one this far after the start) mean
// damaged times, not a still picture: repeating it would make a movie of days.
constexpr std::int64_t kLongestGapNs = 60 * static_cast<std::int64_t>(kSecond);

std::uint64_t Distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

class WebmVideo : public VideoInput {
 public:
  bool Open(const std::string& path, const WebmPart& part, std::string* error) {
    path_ = path;
    part_ = part;
    if (!reader_.Open(path, error)) return false;
    for (const WebmTrack& t : reader_.tracks()) {
      if (t.kind == WebmTrack::Kind::Video) {
        track_ = t;
        break;
      }
    }
    if (track_.number == 0) {
      *error = "'" + path + "' has no video track.";
      return false;
    }
    std::string why;
    if (!decoder_.Open(track_.codecId, &why) || (track_.alpha && !alphaDecoder_.Open(track_.codecId, &why))) {
      *error = "'" + path + "': " + why;
      return false;
    }
    hasAlpha_ = track_.alpha;
    if (part.startNs && !hasAlpha_ && !FindStartKey(error)) return false;
    if (part.rateNumerator) {
      rateNumerator_ = part.rateNumerator;
      rateDenominator_ = part.rateDenominator;
    } else if (!FindRate(error)) {
      return false;
    }
    // The first picture sets the size.
    if (!Advance(error)) return false;
    if (!haveNext_) {
      *error = "'" + path + "' holds no pictures" + (part.startNs ? " from the start asked for." : ".");
      return false;
    }
    width_ = next_.width;
    height_ = next_.height;
    // The last picture lasts a frame of the file's own, else one of the rate.
    lastLasts_ = track_.defaultDurationNs ? std::min<std::uint64_t>(track_.defaultDurationNs, kLongestGapNs)
                                          : FrameTime(1) - FrameTime(0);
    files_ = {path};
    kind_ = "WebM/Matroska " + track_.codecId.substr(2);
    if (!decoder_.conversion().empty()) kind_ += " (" + decoder_.conversion() + " converted to 8-bit 4:2:0)";
    std::uint64_t length = reader_.durationNs();
    if (length > part.startNs) length -= part.startNs; else length = 0;
    if (part.durationNs && (length == 0 || part.durationNs < length)) length = part.durationNs;
    const std::uint64_t frames = length / kSecond * rateNumerator_ / rateDenominator_ +
                                 length % kSecond * rateNumerator_ / rateDenominator_ / kSecond;
    expectedFrames_ = static_cast<std::uint32_t>(std::min(frames, kMostExpected));
    return true;
  }

  bool Next(InputPicture& picture, std::string* error) override {
    error->clear();
    const std::uint64_t due = FrameTime(count_);
    if (part_.durationNs && due - part_.startNs >= part_.durationNs) return false;
    // The picture on show at the frame's middle: the latest that starts before it.
    const std::uint64_t middle = due + (FrameTime(1) - FrameTime(0)) / 2;
    while (haveNext_ && (!haveCurrent_ || next_.ns <= static_cast<std::int64_t>(middle))) {
      if (haveCurrent_ && !currentShown_ && current_.ns >= static_cast<std::int64_t>(part_.startNs)) ++dropped_;
      std::swap(current_, next_);
      haveCurrent_ = true;
      currentShown_ = false;
      if (!Advance(error)) return false;
    }
    if (!haveNext_ && haveCurrent_ && static_cast<std::int64_t>(due) >= current_.ns + static_cast<std::int64_t>(lastLasts_)) {
      return false;  // the last picture has had its time
    }
    if (currentShown_) ++repeated_;
    currentShown_ = true;
    picture = current_.picture;
    ++count_;
    return true;
  }

  std::string Notes() const override {
    std::string notes;
    if (!decoder_.conversion().empty()) {
      notes = "note: '" + path_ + "': " + decoder_.conversion() + " converted to 8-bit 4:2:0.";
    }
    if (repeated_ || dropped_) {
      notes += std::string(notes.empty() ? "" : "\n") + "warning: the frame rate of '" + path_ + "' varies: " +
               std::to_string(repeated_) + " picture" + (repeated_ == 1 ? "" : "s") + " repeated and " +
               std::to_string(dropped_) + " dropped to keep " + std::to_string(rateNumerator_) + "/" +
               std::to_string(rateDenominator_) + " frames per second.";
    }
    return notes;
  }

 private:
  struct Timed {
    InputPicture picture;
    std::int64_t ns = 0;
    std::uint32_t width = 0, height = 0;
  };

  // The start of output frame n, from the start of the part.
  std::uint64_t FrameTime(std::uint64_t n) const {
    const std::uint64_t ticks = n * rateDenominator_;
    return part_.startNs + ticks / rateNumerator_ * kSecond + ticks % rateNumerator_ * kSecond / rateNumerator_;
  }

  // Where decoding starts for a part: the last key frame at or before the picture on show
  // at the part's start, found by reading block headers alone; the frames before it are
  // then skipped over, not decoded. (An alpha stream may have its key frames elsewhere,
  // so a track with alpha is decoded from its start.)
  bool FindStartKey(std::string* error) {
    WebmReader scan;
    if (!scan.Open(path_, error)) return false;
    WebmFrame frame;
    std::string why;
    const auto start = static_cast<std::int64_t>(part_.startNs);
    while (scan.Next(track_.number, &frame, &why, INT64_MAX) && frame.ns <= start) {
      if (frame.key) decodeFromNs_ = frame.ns;
    }
    if (!why.empty()) {
      *error = why;
      return false;
    }
    return true;
  }

  // The track's rate: its frame duration, else the times of its first frames.
  bool FindRate(std::string* error) {
    if (track_.defaultDurationNs && RateFromFrameDuration(track_.defaultDurationNs, &rateNumerator_,
                                                          &rateDenominator_)) {
      return true;
    }
    WebmReader peek;
    if (!peek.Open(path_, error)) return false;
    WebmFrame frame;
    std::string why;
    std::int64_t first = 0, last = 0;
    int n = 0;
    while (n < kRateFrames && peek.Next(track_.number, &frame, &why)) {
      if (n == 0) first = frame.ns;
      last = frame.ns;
      ++n;
    }
    if (n >= 2 && last > first &&
        RateFromFrameDuration(static_cast<std::uint64_t>(last - first) / static_cast<std::uint64_t>(n - 1),
                              &rateNumerator_, &rateDenominator_)) {
      return true;
    }
    *error = "'" + path_ + "' states no frame rate and its times give none; choose one with --rate.";
    return false;
  }

  // Decodes on to the next picture into next_; haveNext_ false at the end.
  bool Advance(std::string* error) {
    haveNext_ = false;
    std::string why;
    for (;;) {
      if (decoder_.Receive(&next_.picture, &why)) {
        next_.ns = pictureNs_;
        break;
      }
      if (!why.empty()) {
        *error = "'" + path_ + "': " + why + ".";
        return false;
      }
      if (ended_) return true;
      if (!reader_.Next(track_.number, &frame_, &why, decodeFromNs_)) {
        if (!why.empty()) {
          *error = why;
          return false;
        }
        ended_ = true;
        if (!decoder_.Send(nullptr, 0, &why)) {
          *error = "'" + path_ + "': " + why + ".";
          return false;
        }
        continue;
      }
      if (frame_.ns < decodeFromNs_) continue;  // before the part's key frame: skipped over
      pictureNs_ = frame_.ns;
      if (!decoder_.Send(frame_.data.data(), frame_.data.size(), &why)) {
        *error = "'" + path_ + "': " + why + " (frame at " + std::to_string(frame_.ns / 1000000) + " ms).";
        return false;
      }
      if (hasAlpha_ && !TakeAlpha(error)) return false;
    }
    Timed& t = next_;
    const std::int64_t before = haveCurrent_ ? current_.ns : static_cast<std::int64_t>(part_.startNs);
    if (t.ns - before > kLongestGapNs) {
      *error = "'" + path_ + "': the pictures' times jump from " + std::to_string(before / 1000000) + " ms to " +
               std::to_string(t.ns / 1000000) + " ms (the file is damaged, or pictures are missing).";
      return false;
    }
    t.width = t.picture.width;
    t.height = t.picture.height;
    if (width_ && (t.width != width_ || t.height != height_)) {
      *error = "'" + path_ + "': the pictures change size from " + std::to_string(width_) + "x" +
               std::to_string(height_) + " to " + std::to_string(t.width) + "x" + std::to_string(t.height) +
               " at " + std::to_string(t.ns / 1000000) + " ms.";
      return false;
    }
    if (hasAlpha_) {
      t.picture.hasAlpha = true;
      t.picture.alpha.resize(t.picture.y.size());
      if (alpha_.width == t.width && alpha_.height == t.height && haveAlpha_) {
        std::copy(alpha_.y.begin(), alpha_.y.end(), t.picture.alpha.begin());
      } else {
        std::fill(t.picture.alpha.begin(), t.picture.alpha.end(), 255);  // no alpha picture: opaque
      }
    }
    haveNext_ = true;
    return true;
  }

  // The alpha picture of the frame just sent: its own stream, decoded beside.
  bool TakeAlpha(std::string* error) {
    haveAlpha_ = false;
    std::string why;
    if (frame_.alpha.empty()) return true;
    if (!alphaDecoder_.Send(frame_.alpha.data(), frame_.alpha.size(), &why)) {
      *error = "'" + path_ + "': the alpha stream: " + why + ".";
      return false;
    }
    while (alphaDecoder_.Receive(&alpha_, &why)) haveAlpha_ = true;
    if (!why.empty()) {
      *error = "'" + path_ + "': the alpha stream: " + why + ".";
      return false;
    }
    return true;
  }

  std::string path_;
  WebmPart part_;
  WebmReader reader_;
  WebmTrack track_;
  WebmVideoDecoder decoder_, alphaDecoder_;
  WebmFrame frame_;
  InputPicture alpha_;
  bool haveAlpha_ = false;
  std::int64_t pictureNs_ = 0;
  std::int64_t decodeFromNs_ = INT64_MIN;
  Timed current_, next_;
  bool haveCurrent_ = false, haveNext_ = false, currentShown_ = false, ended_ = false;
  std::uint64_t count_ = 0;
  std::uint64_t lastLasts_ = 0;
  std::uint64_t repeated_ = 0, dropped_ = 0;
};

}  // namespace

bool RateFromFrameDuration(std::uint64_t ns, std::uint32_t* numerator, std::uint32_t* denominator) {
  if (ns == 0 || ns > 10 * kSecond) return false;
  std::uint64_t best = 0, bestDen = 0, bestError = ~0ull;
  for (std::uint64_t den : {1ull, 1001ull}) {
    const std::uint64_t num = (den * kSecond + ns / 2) / ns;
    if (num == 0) continue;
    const std::uint64_t error = Distance(den * kSecond / num, ns);
    if (error < bestError) {
      best = num;
      bestDen = den;
      bestError = error;
    }
    if (error <= 1000) break;  // a whole rate that fits wins over its 1001ths
  }
  if (bestError <= 1000 || (bestDen && bestError * 500 <= ns)) {
    *numerator = static_cast<std::uint32_t>(best);
    *denominator = static_cast<std::uint32_t>(bestDen);
  } else {
    const std::uint64_t g = std::gcd(kSecond, ns);
    *numerator = static_cast<std::uint32_t>(kSecond / g);
    *denominator = static_cast<std::uint32_t>(ns / g);
  }
  return *numerator != 0;
}

std::unique_ptr<VideoInput> OpenWebmVideo(const std::string& path, const WebmPart& part, std::string* error) {
  auto video = std::make_unique<WebmVideo>();
  if (!video->Open(path, part, error)) return nullptr;
  return video;
}

}  // namespace zarn::tools
