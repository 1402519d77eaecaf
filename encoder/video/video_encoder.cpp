// The frame driver: padded copies of the picture's planes, the decisions of every
// plane's row pairs on the worker threads, the key-frame choice, the planes' bit
// streams and their layout in the frame's picture data.
#include "encoder/video/video_encoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "encoder/video/lookahead.h"
#include "encoder/video/plane_costs.h"
#include "encoder/video/plane_encoder.h"
#include "encoder/video/rate_control.h"
#include "encoder/video/thread_pool.h"

namespace zarn::encoder {

namespace {

// Largest picture side accepted: keeps every size and offset well inside 32 bits.
constexpr std::uint32_t kLargestSide = 16384;
constexpr std::uint32_t kMostLookahead = 60;
// Tries of a frame that comes out over what its second has left.
constexpr std::uint32_t kMostTries = 3;
// The least lambda scale of a block much taken from.
constexpr float kLowestScale = 1.0f / 8;
// Bits one block can take at most, its share of the value streams included.
constexpr std::uint32_t kBlockBitsBound = 4096;

// The values index VideoFrameStats::planeBytes, so they must keep the order alpha, luma, first
// chroma, second chroma.
enum PlaneRole { kAlpha = 0, kLuma = 1, kFirstChroma = 2, kSecondChroma = 3 };

// Copies a plane of w x h samples into a pitch x rows buffer, repeating the last column
// and row into the rest.
void CopyPadded(const std::uint8_t* src, std::uint32_t srcPitch, std::uint32_t w, std::uint32_t h,
                std::uint8_t* dst, std::uint32_t pitch, std::uint32_t rows) {
  // Needs w and h of at least 1 and w no larger than pitch, since the fill length is unsigned.
  // With w 13 and pitch 16, columns 13 to 15 repeat column 12; rows from h on are built from
  // source row h - 1, so they get the same padding.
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
    Plane(PlaneRole r, const PlaneShape& s, std::uint32_t p, std::uint32_t rowCount, std::uint32_t parts)
        : role(r), shape(s), pitch(p), rows(rowCount), encoder(s.Columns(), s.Rows(), parts),
          words(std::size_t{s.Columns()} * s.Rows() * (kBlockBitsBound / 32) + 4096),
          scales(std::size_t{s.Columns()} * s.Rows(), 1.0f),
          seeds(std::size_t{s.Columns()} * s.Rows()) {
      DefaultTrees(trees[0]);
      DefaultTrees(trees[1]);
    }
    PlaneRole role;
    PlaneShape shape;
    std::uint32_t pitch, rows;
    std::uint8_t* recon[2] = {nullptr, nullptr};
    PlaneEncoder encoder;
    PlaneTrees trees[2];  // [key]: the trees of the last frame of each kind
    PlaneCosts costs;
    DecisionSettings decisions;  // the frame's, with the plane's lambda
    std::vector<std::uint32_t> words;
    std::uint32_t wordCount = 0;
    bool ok = true;
    std::vector<float> scales;  // each block's lambda scale for the frame
    std::vector<MotionVector> seeds;  // each block's offset as the lookahead found it
  };

  // A picture that came in and waits (or the last one that did): its planes as the
  // encoder codes them, by role, and the lookahead's figures of it.
  struct Pending {
    explicit Pending(const LookaheadShape& shape) : look(shape) {}
    std::vector<std::uint8_t> planes[4];
    LookaheadFrame look;
    bool forceKey = false;
    std::uint32_t number = 0;
  };

  explicit State(const VideoEncoderSettings& s)
      : settings(s), pool(ThreadCount(s)), rate(RateFor(s)) {}

  // The count includes the calling thread. hardware_concurrency may return 0 when it cannot tell,
  // which gives one worker; larger counts stop at 64.
  static std::uint32_t ThreadCount(const VideoEncoderSettings& s) {
    std::uint32_t n = s.threads;
    if (n == 0) n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : (n > 64 ? 64 : n);
  }
  // Runs in State's initializer list, before the constructor has checked the settings, so a zero
  // numerator or denominator must yield a usable rate here: both end at 30. 30000 / 1001 gives
  // about 29.97.
  static RateSettings RateFor(const VideoEncoderSettings& s) {
    RateSettings r;
    r.bitRate = s.bitRateKbps * 1000;
    r.quality = s.quality;
    r.framesPerSecond = s.rateDenominator != 0 ? static_cast<double>(s.rateNumerator) / s.rateDenominator : 30.0;
    if (r.framesPerSecond <= 0) r.framesPerSecond = 30;
    return r;
  }

  bool Send(const VideoPicture& picture, bool forceKey);
  bool Encode(EncodedVideoFrame& out);
  void Decide(bool key, float lambda, std::uint32_t passes);
  // Each plane's trees for its decided blocks.
  void ChooseTrees(bool key);
  std::uint64_t Write(bool key);
  // Key frames among the waiting pictures (keys[k] for the k-th from the oldest), and
  // which of them are cuts.
  void PlanKeys(std::uint32_t count, bool* keys, bool* cuts) const;
  // Each plane's block lambda scales for the oldest waiting picture; returns the
  // scaled cost estimate of the frame.
  double BlockScales(std::uint32_t count, const bool* keys);
  // Each plane's motion seeds from the lookahead's offsets of the oldest waiting picture.
  void MotionSeeds();
  bool UsesBlockScales() const { return settings.propagation > 0 || settings.adaptiveQuantization > 0; }
  Pending& Waiting(std::uint32_t k) { return *ring[(head + k) % ring.size()]; }
  const Pending& Waiting(std::uint32_t k) const { return *ring[(head + k) % ring.size()]; }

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
  std::vector<std::uint32_t> taskOrder;  // the tasks in the order they are handed out
  std::vector<float> taskSeconds;        // each task's time the last time it ran
  std::vector<std::pair<std::uint32_t, std::uint32_t>> writeTasks;  // (plane, part) of a frame's writing
  // The waiting pictures: a ring of lookahead + 2 slots, `waiting` of them from `head`;
  // the slot before head keeps the picture sent last before them.
  LookaheadShape lookShape;
  std::vector<std::unique_ptr<Pending>> ring;
  std::uint32_t head = 0, waiting = 0;
  std::uint32_t sent = 0;
  bool ended = false;
  const Pending* newest = nullptr;
  // Work memory of a frame's plan.
  std::unique_ptr<bool[]> keyPlan, cutPlan;
  std::vector<LookaheadFrame*> lookFrames;
  std::vector<FrameOutlook> outlook;
  std::vector<float> lookScales;
};

VideoEncoderSettings VideoEncoderPreset(VideoPreset preset, std::uint32_t width, std::uint32_t height) {
  VideoEncoderSettings s;
  s.width = width;
  s.height = height;
  switch (preset) {
    case VideoPreset::Fast:
      s.lookahead = 10;
      s.motionWindow = 1;
      s.quantizerSpread = 0;
      s.runFillScans = 1;
      s.runFillColours = 8;
      s.intraAfterBits = 60;
      s.interAfterBits = 20;
      s.passes = 1;
      s.keyPasses = 1;
      s.allowedDoubledSubTypes = (1u << 5) | (1u << 6);
      break;
    case VideoPreset::Default:
      s.motionWindow = 2;
      s.runFillScans = 2;
      break;
    case VideoPreset::Best:
      s.lookahead = 40;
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
  if (s.lookahead > kMostLookahead) {
    st.error = "The lookahead must be 0 to 60 pictures.";
    return;
  }
  if (s.pass > 2) {
    st.error = "The pass must be 0 (one pass), 1 or 2.";
    return;
  }
  if (s.pass == 2 && (s.bitRateKbps == 0 || !st.rate.PlanSecondPass(s.firstPass))) {
    st.error = s.bitRateKbps == 0 ? "A second pass needs a bit rate." : "The first pass's notes cannot be used.";
    return;
  }
  if (!(s.propagation >= 0.0f && s.propagation <= 4.0f)) {
    st.error = "The propagation strength must be 0 to 4.";
    return;
  }
  if (!(s.adaptiveQuantization >= 0.0f && s.adaptiveQuantization <= 2.0f)) {
    st.error = "The adaptive quantization strength must be 0 to 2.";
    return;
  }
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
    auto plane = std::make_unique<State::Plane>(kAlpha, luma, g.lumaPitch, g.lumaRows, st.pool.Workers());
    plane->recon[0] = st.reconAlpha[0].data();
    plane->recon[1] = st.reconAlpha[1].data();
    st.planes.push_back(std::move(plane));
  }
  {
    auto plane = std::make_unique<State::Plane>(kLuma, luma, g.lumaPitch, g.lumaRows, st.pool.Workers());
    for (int k = 0; k < 2; ++k) plane->recon[k] = st.reconBlocks[k].data();
    st.planes.push_back(std::move(plane));
  }
  if (!s.grayscale) {
    for (PlaneRole role : {kFirstChroma, kSecondChroma}) {
      auto plane = std::make_unique<State::Plane>(role, chroma, g.chromaPitch, g.chromaRows, st.pool.Workers());
      for (int k = 0; k < 2; ++k) {
        const PlaneSet set = PlaneSetAt(st.reconBlocks[k].data(), g.lumaPitch, g.lumaRows);
        plane->recon[k] = role == kFirstChroma ? set.firstChroma : set.secondChroma;
      }
      st.planes.push_back(std::move(plane));
    }
  }
  st.lookShape = LookaheadShape::For(g.lumaPitch, g.lumaRows);
  const std::uint32_t slots = s.lookahead + 2;
  for (std::uint32_t k = 0; k < slots; ++k) {
    auto pending = std::make_unique<State::Pending>(st.lookShape);
    for (const auto& plane : st.planes) pending->planes[plane->role].assign(std::size_t{plane->pitch} * plane->rows, 0);
    st.ring.push_back(std::move(pending));
  }
  st.keyPlan = std::make_unique<bool[]>(slots);
  st.cutPlan = std::make_unique<bool[]>(slots);
  st.lookFrames.resize(slots);
  st.outlook.resize(slots);
  st.lookScales.resize(st.lookShape.Blocks());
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
  for (std::uint32_t k = 0; k < st.tasks.size(); ++k) st.taskOrder.push_back(k);
  st.writeTasks.reserve(st.planes.size() * st.pool.Workers());
  st.taskSeconds.assign(st.tasks.size(), 0.0f);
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
  d.interAfterBits = s.interAfterBits;
  d.uniformRows = s.uniformRows;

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

// Early coding applies to f, g and h, the swapped chroma roles to f and g: h yields EarlyRevision
// alone, i neither flag.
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
      PlaneInput input{Waiting(0).planes[plane->role].data(), key ? nullptr : plane->recon[write ^ 1], plane->pitch,
                       plane->shape, UsesBlockScales() ? plane->scales.data() : nullptr,
                       key ? nullptr : plane->seeds.data()};
      plane->decisions = decisions;
      const bool chroma = plane->role == kFirstChroma || plane->role == kSecondChroma;
      plane->decisions.lambda = chroma ? lambda * settings.chromaLambdaScale : lambda;
      plane->encoder.Begin(input, plane->recon[write], plane->decisions, plane->costs);
    }
    if (pool.Workers() == 1) {
      for (const auto& [p, pair] : tasks) planes[p]->encoder.DecidePair(pair, scratch[0]);
    } else {
      // The pairs that took longest the last time first, so that no long one is left for
      // the end while the other workers wait. Only the order of the work depends on the
      // times: every pair's decisions are its own.
      pool.Run(static_cast<std::uint32_t>(tasks.size()), [&](std::uint32_t index, std::uint32_t worker) {
        const std::uint32_t task = taskOrder[index];
        const auto [p, pair] = tasks[task];
        const auto start = std::chrono::steady_clock::now();
        planes[p]->encoder.DecidePair(pair, scratch[worker]);
        taskSeconds[task] = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
      });
      // (std::sort with the index breaking ties: stable_sort may take memory each time.)
      std::sort(taskOrder.begin(), taskOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
        return taskSeconds[a] != taskSeconds[b] ? taskSeconds[a] > taskSeconds[b] : a < b;
      });
    }
    if (pass + 1 < passes) ChooseTrees(key);
  }
}

void VideoEncoder::State::ChooseTrees(bool key) {
  // Every plane's streams at once: the streams of a plane choose their trees apart.
  pool.Run(static_cast<std::uint32_t>(planes.size()),
           [&](std::uint32_t p, std::uint32_t) { planes[p]->encoder.PrepareTrees(); });
  constexpr std::uint32_t kStreams = PlaneWriter::kStreams;
  pool.Run(static_cast<std::uint32_t>(planes.size()) * kStreams, [&](std::uint32_t index, std::uint32_t) {
    Plane& plane = *planes[index / kStreams];
    plane.encoder.ChooseStream(static_cast<int>(index % kStreams), plane.trees[key ? 1 : 0]);
  });
}

bool VideoEncoder::State::Send(const VideoPicture& picture, bool forceKey) {
  const VideoEncoderSettings& s = settings;
  if (ended) {
    error = "No picture can follow the end of the pictures.";
    return false;
  }
  if (waiting > s.lookahead) {
    error = "The frames waiting must be received before the next picture.";
    return false;
  }
  if (picture.y == nullptr || (!s.grayscale && (picture.cb == nullptr || picture.cr == nullptr)) ||
      (s.alpha && picture.alpha == nullptr)) {
    error = "The picture lacks a plane.";
    return false;
  }
  Pending& p = Waiting(waiting);
  const std::uint32_t cw = (s.width + 1) / 2, ch = (s.height + 1) / 2;
  const bool swapped = s.revision == 'f' || s.revision == 'g';
  for (auto& plane : planes) {
    std::uint8_t* to = p.planes[plane->role].data();
    switch (plane->role) {
      case kAlpha:
        CopyPadded(picture.alpha, picture.alphaPitch, s.width, s.height, to, plane->pitch, plane->rows);
        break;
      case kLuma:
        CopyPadded(picture.y, picture.yPitch, s.width, s.height, to, plane->pitch, plane->rows);
        break;
      case kFirstChroma:
      case kSecondChroma: {
        const bool first = plane->role == kFirstChroma;
        const std::uint8_t* src = (first != swapped) ? picture.cr : picture.cb;
        CopyPadded(src, picture.chromaPitch, cw, ch, to, plane->pitch, plane->rows);
        break;
      }
    }
  }
  AnalysePicture(lookShape, p.planes[kLuma].data(), g.lumaPitch, newest != nullptr ? &newest->look : nullptr, p.look,
                 pool);
  p.forceKey = forceKey;
  p.number = sent++;
  newest = &p;
  ++waiting;
  return true;
}

void VideoEncoder::State::PlanKeys(std::uint32_t count, bool* keys, bool* cuts) const {
  const VideoEncoderSettings& s = settings;
  std::uint32_t since = sinceKey;
  for (std::uint32_t k = 0; k < count; ++k) {
    const Pending& p = Waiting(k);
    // The picture before this one: waiting too, or the last one coded (in the slot
    // before the oldest waiting).
    const Pending& before = k > 0 ? Waiting(k - 1) : *ring[(head + ring.size() - 1) % ring.size()];
    const LookaheadFrame* frames[2] = {&p.look, k + 1 < count ? &Waiting(k + 1).look : nullptr};
    cuts[k] = s.sceneCuts && p.number != 0 && IsCut(p.number > 1 ? &before.look : nullptr, frames, k + 1 < count ? 2 : 1);
    keys[k] = p.number == 0 || p.forceKey || cuts[k] || (s.keyInterval != 0 && since + 1 >= s.keyInterval);
    since = keys[k] ? 0 : since + 1;
  }
}

double VideoEncoder::State::BlockScales(std::uint32_t count, const bool* keys) {
  const LookaheadFrame& look = Waiting(0).look;
  const std::vector<std::uint32_t>& costs = keys[0] ? look.intra : look.inter;
  if (!UsesBlockScales()) return static_cast<double>(keys[0] ? look.intraSum : look.interSum);
  if (settings.propagation > 0) {
    for (std::uint32_t k = 0; k < count; ++k) lookFrames[k] = &Waiting(k).look;
    Propagate(lookShape, lookFrames.data(), keys, count);
    PropagationScales(look, settings.propagation, kLowestScale, lookScales.data());
  } else {
    std::fill(lookScales.begin(), lookScales.end(), 1.0f);
  }
  if (settings.adaptiveQuantization > 0) ActivityScales(look, settings.adaptiveQuantization, lookScales.data());
  double scaled = 0;
  for (std::uint32_t b = 0; b < lookShape.Blocks(); ++b) {
    scaled += static_cast<double>(costs[b]) * std::pow(static_cast<double>(lookScales[b]), -kRateExponent);
  }
  // Each 8x8 block of a plane takes the scale of the half-size block (16x16 pixels of
  // the picture) it lies in.
  for (auto& plane : planes) {
    const std::uint32_t columns = plane->shape.Columns(), rows = plane->shape.Rows();
    const std::uint32_t shift = plane->role == kFirstChroma || plane->role == kSecondChroma ? 0 : 1;
    for (std::uint32_t r = 0; r < rows; ++r) {
      const std::uint32_t lr = (r >> shift) < lookShape.rows ? (r >> shift) : lookShape.rows - 1;
      for (std::uint32_t c2 = 0; c2 < columns; ++c2) {
        const std::uint32_t lc = (c2 >> shift) < lookShape.columns ? (c2 >> shift) : lookShape.columns - 1;
        plane->scales[std::size_t{r} * columns + c2] = lookScales[std::size_t{lr} * lookShape.columns + lc];
      }
    }
  }
  return scaled;
}

void VideoEncoder::State::MotionSeeds() {
  const LookaheadFrame& look = Waiting(0).look;
  // The half-size offsets are the chroma planes' own; the luma (and alpha) planes' are
  // twice them. A half-size block is 16x16 luma pixels.
  for (auto& plane : planes) {
    const bool chroma = plane->role == kFirstChroma || plane->role == kSecondChroma;
    const std::uint32_t shift = chroma ? 0 : 1, scale = chroma ? 1 : 2;
    const std::uint32_t columns = plane->shape.Columns(), rows = plane->shape.Rows();
    for (std::uint32_t r = 0; r < rows; ++r) {
      const std::uint32_t lr = (r >> shift) < lookShape.rows ? (r >> shift) : lookShape.rows - 1;
      for (std::uint32_t c2 = 0; c2 < columns; ++c2) {
        const std::uint32_t lc = (c2 >> shift) < lookShape.columns ? (c2 >> shift) : lookShape.columns - 1;
        const MotionVector v = look.motion[std::size_t{lr} * lookShape.columns + lc];
        plane->seeds[std::size_t{r} * columns + c2] = {static_cast<std::int8_t>(v.dx * static_cast<int>(scale)),
                                                       static_cast<std::int8_t>(v.dy * static_cast<int>(scale))};
      }
    }
  }
}

std::uint64_t VideoEncoder::State::Write(bool key) {
  ChooseTrees(key);
  const int kind = key ? 1 : 0;
  if (pool.Workers() == 1) {
    for (auto& plane : planes) {
      BitWriter writer(plane->words.data(), static_cast<std::uint32_t>(plane->words.size()));
      plane->ok = plane->encoder.Write(plane->trees[kind], writer);
      plane->wordCount = writer.Finish();
    }
  } else {
    // Every plane in parts of rows, all parts at once, then each plane's parts joined.
    writeTasks.clear();
    for (std::uint32_t p = 0; p < planes.size(); ++p) {
      Plane& plane = *planes[p];
      const std::uint32_t parts =
          plane.encoder.PlanParts(plane.trees[kind], plane.words.data(), static_cast<std::uint32_t>(plane.words.size()));
      if (parts > 1) {
        for (std::uint32_t k = 0; k < parts; ++k) writeTasks.emplace_back(p, k);
      }
    }
    pool.Run(static_cast<std::uint32_t>(writeTasks.size()), [&](std::uint32_t index, std::uint32_t) {
      const auto [p, part] = writeTasks[index];
      planes[p]->encoder.WritePart(part, planes[p]->trees[kind]);
    });
    // Joining moves a few words per block: less than handing it to the pool costs.
    for (auto& plane : planes) {
      BitWriter writer(plane->words.data(), static_cast<std::uint32_t>(plane->words.size()));
      plane->ok = plane->encoder.JoinParts(plane->trees[kind], writer);
      plane->wordCount = writer.Finish();
    }
  }
  std::uint64_t bits = 0;
  for (const auto& plane : planes) bits += std::uint64_t{plane->wordCount} * 32;
  // The section words: alpha's count and revision i's luma length.
  if (settings.alpha) bits += 32;
  if (settings.revision == 'i') bits += 32;
  return bits;
}

bool VideoEncoder::State::Encode(EncodedVideoFrame& out) {
  const VideoEncoderSettings& s = settings;
  const std::uint32_t count = waiting;
  bool* keys = keyPlan.get();
  bool* cuts = cutPlan.get();
  PlanKeys(count, keys, cuts);
  const bool key = keys[0];
  Pending& current = Waiting(0);
  const double complexity = BlockScales(count, keys);
  MotionSeeds();
  // The frames ahead as the rate control sees them: their estimates scaled as this
  // frame's are.
  const LookaheadFrame& look = current.look;
  const double raw = static_cast<double>(key ? look.intraSum : look.interSum);
  const double scaling = raw > 0 ? complexity / raw : 1.0;
  for (std::uint32_t k = 0; k < count; ++k) {
    const LookaheadFrame& f = Waiting(k).look;
    outlook[k].key = keys[k];
    outlook[k].complexity = k == 0 ? complexity : static_cast<double>(keys[k] ? f.intraSum : f.interSum) * scaling;
  }
  float lambda = rate.FrameLambda(outlook.data(), count);
  const double limit = rate.FrameLimit();
  Decide(key, lambda, key ? s.keyPasses : s.passes);
  std::uint64_t bits = Write(key);
  std::uint32_t tries = 1;
  // A frame over what its second has left is decided again with a larger lambda.
  while (limit > 0 && static_cast<double>(bits) > limit && tries < kMostTries) {
    lambda = RateControl::RetryLambda(lambda, bits, limit);
    Decide(key, lambda, 1);
    bits = Write(key);
    ++tries;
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
    const PlaneBits& planeBits = plane->encoder.WrittenBits();
    stats.treeBits += planeBits.trees;
    for (int k = 0; k < 9; ++k) stats.streamBits[k] += planeBits.stream[k];
    stats.fieldBits += planeBits.fields;
    plane->encoder.End();
  }
  stats.keyFrame = key;
  stats.sceneCut = cuts[0];
  stats.bytes = static_cast<std::uint32_t>(at);
  stats.lambda = lambda;
  stats.limitBits = limit;
  stats.tries = tries;
  stats.predictedShare = look.hasPrevious ? look.PredictedShare() : 1.0;
  stats.firstPass = {key, lambda, std::uint64_t{stats.bytes} * 8, complexity};
  rate.Update(outlook[0], lambda, std::uint64_t{stats.bytes} * 8);
  sinceKey = key ? 0 : sinceKey + 1;

  latest = latest < 0 ? 0 : latest ^ 1;
  out.data = output.data();
  out.size = stats.bytes;
  out.keyFrame = key;
  out.number = current.number;
  out.reconstruction = PlaneSetAt(reconBlocks[latest].data(), g.lumaPitch, g.lumaRows);
  out.reconstructionAlpha = s.alpha ? reconAlpha[latest].data() : nullptr;
  out.lumaPitch = g.lumaPitch;
  out.lumaRows = g.lumaRows;
  const bool swapped = s.revision == 'f' || s.revision == 'g';
  out.source = VideoPicture{};
  out.source.y = current.planes[kLuma].data();
  out.source.yPitch = g.lumaPitch;
  if (!s.grayscale) {
    out.source.cr = current.planes[swapped ? kSecondChroma : kFirstChroma].data();
    out.source.cb = current.planes[swapped ? kFirstChroma : kSecondChroma].data();
    out.source.chromaPitch = g.chromaPitch;
  }
  if (s.alpha) {
    out.source.alpha = current.planes[kAlpha].data();
    out.source.alphaPitch = g.lumaPitch;
  }
  out.stats = stats;
  head = (head + 1) % static_cast<std::uint32_t>(ring.size());
  --waiting;
  return true;
}

bool VideoEncoder::SendPicture(const VideoPicture& picture, bool forceKey) {
  if (!state_->ready) return false;
  return state_->Send(picture, forceKey);
}

void VideoEncoder::EndPictures() { state_->ended = true; }

bool VideoEncoder::ReceiveFrame(EncodedVideoFrame& out) {
  State& st = *state_;
  if (!st.ready || st.waiting == 0 || (!st.ended && st.waiting <= st.settings.lookahead)) return false;
  return st.Encode(out);
}

}  // namespace zarn::encoder
