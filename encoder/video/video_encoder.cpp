// The frame driver: padded copies of the picture's planes, the decisions of every
// plane's row pairs on the worker threads, the key-frame choice, the planes' bit
// streams and their layout in the frame's picture data.
#include "encoder/video/video_encoder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "encoder/video/plane_costs.h"
#include "encoder/video/plane_encoder.h"
#include "encoder/video/rate_control.h"
#include "encoder/video/thread_pool.h"

namespace zarn::encoder {

namespace {

// Largest picture side accepted: keeps every size and offset well inside 32 bits.
constexpr std::uint32_t kLargestSide = 16384;
// Bits one block can take at most, its share of the value streams included.
constexpr std::uint32_t kBlockBitsBound = 4096;

enum PlaneRole { kAlpha = 0, kLuma = 1, kFirstChroma = 2, kSecondChroma = 3 };

// Copies a plane of w x h samples into a pitch x rows buffer, repeating the last column
// and row into the rest.
void CopyPadded(const std::uint8_t* src, std::uint32_t srcPitch, std::uint32_t w, std::uint32_t h,
                std::uint8_t* dst, std::uint32_t pitch, std::uint32_t rows) {
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint8_t* from = src + std::size_t{r < h ? r : h - 1} * srcPitch;
    std::uint8_t* to = dst + std::size_t{r} * pitch;
    std::memcpy(to, from, w);
    std::memset(to + w, from[w - 1], pitch - w);
  }
}

}  // namespace

struct VideoEncoder::State {
  struct Plane {
    Plane(PlaneRole r, const PlaneShape& s, std::uint32_t p, std::uint32_t rowCount)
        : role(r), shape(s), pitch(p), rows(rowCount), source(std::size_t{p} * rowCount),
          encoder(s.Columns(), s.Rows()),
          words(std::size_t{s.Columns()} * s.Rows() * (kBlockBitsBound / 32) + 4096) {
      DefaultTrees(trees[0]);
      DefaultTrees(trees[1]);
    }
    PlaneRole role;
    PlaneShape shape;
    std::uint32_t pitch, rows;
    std::vector<std::uint8_t> source;
    std::uint8_t* recon[2] = {nullptr, nullptr};
    PlaneEncoder encoder;
    PlaneTrees trees[2];  // [key]: the trees of the last frame of each kind
    PlaneCosts costs;
    DecisionSettings decisions;  // the frame's, with the plane's lambda
    std::vector<std::uint32_t> words;
    std::uint32_t wordCount = 0;
    bool ok = true;
  };

  explicit State(const VideoEncoderSettings& s)
      : settings(s), pool(ThreadCount(s)), rate(RateFor(s)) {}

  static std::uint32_t ThreadCount(const VideoEncoderSettings& s) {
    std::uint32_t n = s.threads;
    if (n == 0) n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : (n > 64 ? 64 : n);
  }
  static RateSettings RateFor(const VideoEncoderSettings& s) {
    RateSettings r;
    r.bitRate = s.bitRateKbps * 1000;
    r.quality = s.quality;
    r.framesPerSecond = s.rateDenominator != 0 ? static_cast<double>(s.rateNumerator) / s.rateDenominator : 30.0;
    if (r.framesPerSecond <= 0) r.framesPerSecond = 30;
    return r;
  }

  bool Encode(const VideoPicture& picture, EncodedVideoFrame& out, bool forceKey);
  void Decide(bool key, float lambda, std::uint32_t passes);

  VideoEncoderSettings settings;
  std::string error;
  bool ready = false;
  bool early = false;
  PlaneGeometry g{};
  std::vector<std::unique_ptr<Plane>> planes;
  std::vector<std::uint8_t> reconBlocks[2];
  std::vector<std::uint8_t> reconAlpha[2];
  int latest = -1;  // the buffer holding the last frame's picture
  ThreadPool pool;
  std::vector<PairScratch> scratch;
  RateControl rate;
  DecisionSettings decisions;
  std::vector<std::uint8_t> output;
  std::uint32_t sinceKey = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> tasks;  // (plane, pair)
};

VideoEncoderSettings VideoEncoderPreset(VideoPreset preset, std::uint32_t width, std::uint32_t height) {
  VideoEncoderSettings s;
  s.width = width;
  s.height = height;
  switch (preset) {
    case VideoPreset::Fast:
      s.motionWindow = 2;
      s.quantizerSpread = 0;
      s.runFillScans = 2;
      s.runFillColours = 8;
      s.intraAfterBits = 40;
      s.passes = 1;
      s.keyPasses = 1;
      break;
    case VideoPreset::Default: break;
    case VideoPreset::Best:
      s.exhaustiveMotion = true;
      s.quantizerSpread = 2;
      s.runFillScans = 16;
      s.runFillColours = 24;
      s.intraAfterBits = 0;
      s.passes = 2;
      s.keyPasses = 2;
      break;
  }
  return s;
}

VideoEncoder::VideoEncoder(const VideoEncoderSettings& settings) : state_(std::make_unique<State>(settings)) {
  State& st = *state_;
  const VideoEncoderSettings& s = st.settings;
  if (s.width == 0 || s.height == 0 || s.width > kLargestSide || s.height > kLargestSide) {
    st.error = "The picture size must be 1 to 16384 pixels each way.";
    return;
  }
  if (s.revision != 'f' && s.revision != 'g' && s.revision != 'h' && s.revision != 'i') {
    st.error = "The revision must be f, g, h or i.";
    return;
  }
  if (s.rateNumerator == 0 || s.rateDenominator == 0) {
    st.error = "The frame rate must not be 0.";
    return;
  }
  st.early = s.revision != 'i';
  st.g = PlaneGeometryFor(s.width, s.height);
  const PlaneGeometry& g = st.g;
  const std::uint64_t bufferBytes = PlaneSetBytes(g.lumaPitch, g.lumaRows);
  for (auto& block : st.reconBlocks) block.assign(static_cast<std::size_t>(bufferBytes), 0);
  PlaneShape luma;
  luma.width = (s.width + 7) & ~7u;
  luma.height = (s.height + 7) & ~7u;
  luma.w16 = g.lumaPitch;
  luma.earlyRevision = st.early;
  PlaneShape chroma = luma;
  chroma.width = g.chromaPitch;
  chroma.height = g.chromaRows;
  if (s.alpha) {
    for (auto& a : st.reconAlpha) a.assign(std::size_t{g.lumaPitch} * g.lumaRows, 0);
    auto plane = std::make_unique<State::Plane>(kAlpha, luma, g.lumaPitch, g.lumaRows);
    plane->recon[0] = st.reconAlpha[0].data();
    plane->recon[1] = st.reconAlpha[1].data();
    st.planes.push_back(std::move(plane));
  }
  {
    auto plane = std::make_unique<State::Plane>(kLuma, luma, g.lumaPitch, g.lumaRows);
    for (int k = 0; k < 2; ++k) plane->recon[k] = st.reconBlocks[k].data();
    st.planes.push_back(std::move(plane));
  }
  if (!s.grayscale) {
    for (PlaneRole role : {kFirstChroma, kSecondChroma}) {
      auto plane = std::make_unique<State::Plane>(role, chroma, g.chromaPitch, g.chromaRows);
      for (int k = 0; k < 2; ++k) {
        const PlaneSet set = PlaneSetAt(st.reconBlocks[k].data(), g.lumaPitch, g.lumaRows);
        plane->recon[k] = role == kFirstChroma ? set.firstChroma : set.secondChroma;
      }
      st.planes.push_back(std::move(plane));
    }
  }
  std::size_t outputBytes = 16;
  for (const auto& plane : st.planes) outputBytes += plane->words.size() * 4;
  st.output.resize(outputBytes);
  const std::uint32_t maxColumns = luma.Columns();
  for (std::uint32_t k = 0; k < st.pool.Workers(); ++k) st.scratch.emplace_back(maxColumns);
  // Tasks: the row pairs of every plane, the biggest planes' first.
  for (std::uint32_t p = 0; p < st.planes.size(); ++p) {
    const std::uint32_t pairs = (st.planes[p]->shape.Rows() + 1) / 2;
    for (std::uint32_t pair = 0; pair < pairs; ++pair) st.tasks.emplace_back(p, pair);
  }
  std::stable_sort(st.tasks.begin(), st.tasks.end(), [&](const auto& a, const auto& b) {
    return st.planes[a.first]->shape.width > st.planes[b.first]->shape.width;
  });
  DecisionSettings& d = st.decisions;
  d.allowedTypes = s.allowedBlockTypes & 0x3FF;
  d.allowedSubTypes = s.allowedDoubledSubTypes & ((1u << 3) | (1u << 5) | (1u << 6) | (1u << 8) | (1u << 9));
  if (d.allowedSubTypes == 0) d.allowedTypes &= ~(1u << kDoubled);
  d.quantizerSpread = s.quantizerSpread < 0 ? 0 : (s.quantizerSpread > 15 ? 15 : s.quantizerSpread);
  d.runFillScans = s.runFillScans;
  d.runFillColours = s.runFillColours;
  d.exhaustiveMotion = s.exhaustiveMotion;
  if (!(s.chromaLambdaScale > 0.0f && s.chromaLambdaScale <= 100.0f)) {
    st.error = "The chroma lambda scale must be above 0 and at most 100.";
    return;
  }
  d.motionWindow = s.motionWindow < 0 ? 0 : (s.motionWindow > 15 ? 15 : s.motionWindow);
  d.earlyRevision = st.early;
  d.intraAfterBits = s.intraAfterBits;

  // Without a type that needs no reference picture no key frame can be coded.
  if ((d.allowedTypes & ((1u << kDoubled) | (1u << kRunFill) | (1u << kIntraTransform) | (1u << kSolidFill) |
                         (1u << kTwoColourPattern) | (1u << kRawPixels))) == 0) {
    st.error = "At least one block type that draws without the previous picture must be allowed.";
    return;
  }
  st.ready = true;
}

VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::Ready() const { return state_->ready; }
const char* VideoEncoder::Error() const { return state_->error.c_str(); }
const VideoEncoderSettings& VideoEncoder::Settings() const { return state_->settings; }
char VideoEncoder::Revision() const { return state_->settings.revision; }

OpenFlags VideoEncoder::HeaderFlags() const {
  return (state_->settings.grayscale ? Grayscale : 0u) | (state_->settings.alpha ? HasAlpha : 0u);
}

OpenFlags VideoEncoder::DecoderFlags() const {
  const char r = state_->settings.revision;
  OpenFlags flags = HeaderFlags();
  if (r != 'i') flags |= EarlyRevision;
  if (r == 'f' || r == 'g') flags |= ChromaSwapped;
  return flags;
}

void VideoEncoder::State::Decide(bool key, float lambda, std::uint32_t passes) {
  const int write = latest < 0 ? 0 : latest ^ 1;
  passes = passes < 1 ? 1 : (passes > 4 ? 4 : passes);
  for (std::uint32_t pass = 0; pass < passes; ++pass) {
    for (auto& plane : planes) {
      CostsFromTrees(plane->trees[key ? 1 : 0], early, plane->costs);
      PlaneInput input{plane->source.data(), key ? nullptr : plane->recon[write ^ 1], plane->pitch, plane->shape};
      plane->decisions = decisions;
      const bool chroma = plane->role == kFirstChroma || plane->role == kSecondChroma;
      plane->decisions.lambda = chroma ? lambda * settings.chromaLambdaScale : lambda;
      plane->encoder.Begin(input, plane->recon[write], plane->decisions, plane->costs);
    }
    pool.Run(static_cast<std::uint32_t>(tasks.size()), [&](std::uint32_t index, std::uint32_t worker) {
      const auto [p, pair] = tasks[index];
      planes[p]->encoder.DecidePair(pair, scratch[worker]);
    });
    if (pass + 1 < passes) {
      pool.Run(static_cast<std::uint32_t>(planes.size()), [&](std::uint32_t p, std::uint32_t) {
        planes[p]->encoder.ChooseTrees(planes[p]->trees[key ? 1 : 0]);
      });
    }
  }
}

bool VideoEncoder::State::Encode(const VideoPicture& picture, EncodedVideoFrame& out, bool forceKey) {
  const VideoEncoderSettings& s = settings;
  if (picture.y == nullptr || (!s.grayscale && (picture.cb == nullptr || picture.cr == nullptr)) ||
      (s.alpha && picture.alpha == nullptr)) {
    error = "The picture lacks a plane.";
    return false;
  }
  const std::uint32_t cw = (s.width + 1) / 2, ch = (s.height + 1) / 2;
  const bool swapped = s.revision == 'f' || s.revision == 'g';
  for (auto& plane : planes) {
    switch (plane->role) {
      case kAlpha:
        CopyPadded(picture.alpha, picture.alphaPitch, s.width, s.height, plane->source.data(), plane->pitch, plane->rows);
        break;
      case kLuma:
        CopyPadded(picture.y, picture.yPitch, s.width, s.height, plane->source.data(), plane->pitch, plane->rows);
        break;
      case kFirstChroma:
      case kSecondChroma: {
        const bool first = plane->role == kFirstChroma;
        const std::uint8_t* src = (first != swapped) ? picture.cr : picture.cb;
        CopyPadded(src, picture.chromaPitch, cw, ch, plane->source.data(), plane->pitch, plane->rows);
        break;
      }
    }
  }

  bool key = latest < 0 || forceKey || (s.keyInterval != 0 && sinceKey + 1 >= s.keyInterval);
  bool sceneCut = false;
  float lambda = rate.FrameLambda(key);
  Decide(key, lambda, key ? s.keyPasses : s.passes);
  if (!key && s.sceneCuts) {
    double inter = 0, intra = 0;
    for (auto& plane : planes) {
      const PlaneStats stats = plane->encoder.Stats();
      inter += stats.costs.inter;
      intra += stats.costs.intra;
    }
    // Coded from the previous picture the frame may still take intra blocks, so it never
    // costs more than coded alone; it is a cut when the previous picture saves less than
    // a tenth.
    if (inter > 0.9 * intra) {
      key = true;
      sceneCut = true;
      lambda = rate.FrameLambda(true);
      Decide(true, lambda, s.keyPasses);
    }
  }

  // The planes' bit streams, side by side.
  auto write = [&] {
    pool.Run(static_cast<std::uint32_t>(planes.size()), [&](std::uint32_t p, std::uint32_t) {
      Plane& plane = *planes[p];
      BitWriter writer(plane.words.data(), static_cast<std::uint32_t>(plane.words.size()));
      plane.ok = plane.encoder.Write(plane.trees[key ? 1 : 0], writer);
      plane.wordCount = writer.Finish();
    });
    std::uint64_t bits = 0;
    for (const auto& plane : planes) bits += std::uint64_t{plane->wordCount} * 32;
    return bits;
  };
  const std::uint64_t frameBits = write();
  // A frame far above its share of the rate is decided again once, with the lambda
  // the rate model gives for its target.
  const double target = rate.FrameTarget(key);
  if (target > 0 && static_cast<double>(frameBits) > 1.5 * target) {
    lambda = rate.RetryLambda(lambda, frameBits, target);
    Decide(key, lambda, 1);
    write();
  }

  VideoFrameStats stats;
  std::size_t at = 0;
  auto putWord = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) output[at++] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  for (auto& plane : planes) {
    if (!plane->ok) {
      error = "A plane did not fit its output buffer or its chunks.";
      return false;
    }
    const std::uint32_t bytes = plane->wordCount * 4;
    if (plane->role == kAlpha) putWord(bytes + 4);
    if (plane->role == kLuma && s.revision == 'i') putWord(bytes + 4);
    std::memcpy(output.data() + at, plane->words.data(), bytes);
    at += bytes;
    stats.planeBytes[plane->role] = bytes;
    const PlaneStats planeStats = plane->encoder.Stats();
    for (int t = 0; t < kBlockTypeCount; ++t) stats.blockTypes[t] += planeStats.types[t];
    for (int t = 0; t < 16; ++t) stats.doubledSubTypes[t] += planeStats.doubledSubTypes[t];
    const PlaneBits& bits = plane->encoder.WrittenBits();
    stats.treeBits += bits.trees;
    for (int k = 0; k < 9; ++k) stats.streamBits[k] += bits.stream[k];
    stats.fieldBits += bits.fields;
    plane->encoder.End();
  }
  stats.keyFrame = key;
  stats.sceneCut = sceneCut;
  stats.bytes = static_cast<std::uint32_t>(at);
  stats.lambda = lambda;
  stats.targetBits = rate.FrameTarget(key);
  rate.Update(key, lambda, std::uint64_t{stats.bytes} * 8);
  sinceKey = key ? 0 : sinceKey + 1;

  latest = latest < 0 ? 0 : latest ^ 1;
  out.data = output.data();
  out.size = stats.bytes;
  out.keyFrame = key;
  out.reconstruction = PlaneSetAt(reconBlocks[latest].data(), g.lumaPitch, g.lumaRows);
  out.reconstructionAlpha = s.alpha ? reconAlpha[latest].data() : nullptr;
  out.lumaPitch = g.lumaPitch;
  out.lumaRows = g.lumaRows;
  out.stats = stats;
  return true;
}

bool VideoEncoder::EncodeVideoFrame(const VideoPicture& picture, EncodedVideoFrame& out, bool forceKey) {
  if (!state_->ready) return false;
  return state_->Encode(picture, out, forceKey);
}

}  // namespace zarn::encoder
