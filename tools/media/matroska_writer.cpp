/*
 * Writes a Matroska or WebM file with an optional video track and any number of audio tracks.
 * Start writes the head, reserving room for what is known later. AddVideo and AddAudio both go
 * through Block, which gathers frames in one cluster in memory; Flush renders it when a new one is
 * due. Finish flushes the last cluster, appends the cues, then goes back to fill in the duration,
 * the seek head and the segment's size. The calls must come in that order, as they share the state
 * Start creates. After an exception in Block, further blocks are refused.
 */
#include "tools/media/matroska_writer.h"

#include <ebml/EbmlHead.h>
#include <ebml/EbmlSubHead.h>
#include <ebml/EbmlVoid.h>
#include <matroska/KaxBlock.h>
#include <matroska/KaxBlockData.h>
#include <matroska/KaxCluster.h>
#include <matroska/KaxClusterData.h>
#include <matroska/KaxCues.h>
#include <matroska/KaxCuesData.h>
#include <matroska/KaxInfo.h>
#include <matroska/KaxInfoData.h>
#include <matroska/KaxSeekHead.h>
#include <matroska/KaxSegment.h>
#include <matroska/KaxSemantic.h>
#include <matroska/KaxTrackAudio.h>
#include <matroska/KaxTrackEntryData.h>
#include <matroska/KaxTrackVideo.h>
#include <matroska/KaxTracks.h>

#include <algorithm>
#include <exception>

#include "zarn/zarn.h"

namespace zarn::tools {

using namespace libebml;
using namespace libmatroska;

namespace {

constexpr std::uint64_t kMillisecond = 1000000;  // the file's time unit, in nanoseconds
// A cluster's blocks sit within a signed 16-bit count of milliseconds from its start;
// a new one starts well before that, and at every video key frame.
constexpr std::uint64_t kLongestClusterNs = 5000 * kMillisecond;
// Must hold the seek head's entries, up to three (info, tracks, cues). Info is written right
// behind this room, so the seek head cannot grow past it.
constexpr std::uint64_t kSeekHeadRoom = 160;

// libebml's output, over an OutputFile: appends at the end, writes in place elsewhere.
class OutputCallback : public IOCallback {
 public:
  explicit OutputCallback(OutputFile& out) : out_(out) {}
  uint32 read(void*, size_t) override { return 0; }
  // size_ counts the bytes written through this object, so seeking from the end, and positions in
  // general, match the file only if the output starts out empty.
  void setFilePointer(int64 offset, seek_mode mode = seek_beginning) override {
    const std::int64_t base = mode == seek_current ? static_cast<std::int64_t>(position_)
                              : mode == seek_end   ? static_cast<std::int64_t>(size_)
                                                   : 0;
    position_ = static_cast<std::uint64_t>(std::max<std::int64_t>(0, base + offset));
  }
  size_t write(const void* bytes, size_t size) override {
    // A position past the end is refused rather than leaving a gap: with size_ 90, a write at 100
    // returns 0 and moves nothing.
    const bool ok = position_ >= size_ ? (position_ == size_ && out_.Write(bytes, size))
                                       : out_.WriteAt(position_, bytes, size);
    if (!ok) return 0;
    position_ += size;
    if (position_ > size_) size_ = position_;
    return size;
  }
  uint64 getFilePointer() override { return position_; }
  void close() override {}

 private:
  OutputFile& out_;
  std::uint64_t position_ = 0, size_ = 0;
};

// Rounds down: 1999999 ns is 1 ms.
std::uint64_t Ms(std::uint64_t ns) { return ns / kMillisecond; }

}  // namespace

struct MatroskaWriter::State {
  explicit State(OutputFile& out) : io(out) {}
  OutputCallback io;
  KaxSegment segment;
  // Kept until Finish, which writes the seek head over the place where this was rendered.
  EbmlVoid seekRoom;
  // info, tracks and the entries point at elements owned by segment.
  KaxInfo* info = nullptr;
  KaxTracks* tracks = nullptr;
  std::vector<KaxTrackEntry*> entries;  // by track number - 1
  std::unique_ptr<KaxCluster> cluster;
  std::uint64_t clusterNs = 0;
  bool clusterHasKey = false;
  std::uint64_t lastVideoNs = 0;
  bool alpha = false;
  std::uint32_t firstAudio = 2;  // the track number of audio track 0
  // A cluster's start, with its position counted from the start of the segment's data, as
  // Matroska's cues require.
  struct Cue {
    std::uint64_t ms, clusterPosition;
  };
  std::vector<Cue> cues;
  std::uint64_t pendingCueMs = 0;
  bool pendingCue = false;
  bool ok = true;
};

MatroskaWriter::MatroskaWriter() = default;
// Defined here because destroying the state needs the complete State type.
MatroskaWriter::~MatroskaWriter() = default;

bool MatroskaWriter::Start(OutputFile& out, bool webm, const MatroskaVideoTrack& video,
                           const std::vector<MatroskaAudioTrack>& audio, std::uint64_t durationNs,
                           std::string* error) {
  try {
    state_ = std::make_unique<State>(out);
    State& s = *state_;
    s.alpha = video.alpha;
    EbmlHead head;
    GetChild<EDocType>(head).SetValue(webm ? "webm" : "matroska");
    GetChild<EDocTypeVersion>(head).SetValue(4);
    GetChild<EDocTypeReadVersion>(head).SetValue(2);
    head.Render(s.io, true);

    // Eight bytes are set aside for the segment's size, so that Finish can overwrite it in place
    // whatever it turns out to be.
    s.segment.WriteHead(s.io, 8);
    s.seekRoom.SetSize(kSeekHeadRoom);
    s.seekRoom.Render(s.io);

    s.info = &GetChild<KaxInfo>(s.segment);
    GetChild<KaxTimecodeScale>(*s.info).SetValue(kMillisecond);
    KaxDuration& duration = GetChild<KaxDuration>(*s.info);
    // A fixed eight-byte float takes the same room for any value, which lets Finish render the
    // info again over the first one.
    duration.SetPrecision(EbmlFloat::FLOAT_64);
    duration.SetValue(static_cast<double>(durationNs) / kMillisecond);
    const std::string app = std::string("zrn ") + ZarnVersion();
    GetChild<KaxMuxingApp>(*s.info).SetValueUTF8(app);
    GetChild<KaxWritingApp>(*s.info).SetValueUTF8(app);
    s.info->Render(s.io);

    s.tracks = &GetChild<KaxTracks>(s.segment);
    std::uint64_t number = 1;
    // The first track uses the entry GetChild finds or makes, and later ones are added behind the
    // last. Numbers run from 1 without gaps, so track n is entries[n - 1], which Block relies on.
    auto entry = [&](std::uint64_t type, const std::string& codec) -> KaxTrackEntry& {
      KaxTrackEntry& e = number == 1 ? GetChild<KaxTrackEntry>(*s.tracks) : GetNextChild<KaxTrackEntry>(*s.tracks, *s.entries.back());
      e.SetGlobalTimecodeScale(kMillisecond);
      GetChild<KaxTrackNumber>(e).SetValue(number);
      GetChild<KaxTrackUID>(e).SetValue(number);
      GetChild<KaxTrackType>(e).SetValue(type);
      GetChild<KaxCodecID>(e).SetValue(codec);
      GetChild<KaxTrackFlagLacing>(e).SetValue(0);
      s.entries.push_back(&e);
      ++number;
      return e;
    };
    // An empty video codec means a file of sound alone, whose first audio track is then number 1.
    s.firstAudio = video.codecId.empty() ? 1 : 2;
    if (!video.codecId.empty()) {
      KaxTrackEntry& v = entry(MATROSKA_TRACK_TYPE_VIDEO, video.codecId);
      if (video.frameNs) GetChild<KaxTrackDefaultDuration>(v).SetValue(video.frameNs);
      KaxTrackVideo& picture = GetChild<KaxTrackVideo>(v);
      GetChild<KaxVideoPixelWidth>(picture).SetValue(video.width);
      GetChild<KaxVideoPixelHeight>(picture).SetValue(video.height);
      // A zero displayWidth means none was given. An equal size is left out, as Matroska's default
      // for the display size is the pixel size.
      if (video.displayWidth && (video.displayWidth != video.width || video.displayHeight != video.height)) {
        GetChild<KaxVideoDisplayWidth>(picture).SetValue(video.displayWidth);
        GetChild<KaxVideoDisplayHeight>(picture).SetValue(video.displayHeight);
      }
      if (video.alpha) GetChild<KaxVideoAlphaMode>(picture).SetValue(MATROSKA_VIDEO_ALPHAMODE_PRESENT);
    }
    for (const MatroskaAudioTrack& a : audio) {
      KaxTrackEntry& e = entry(MATROSKA_TRACK_TYPE_AUDIO, a.codecId);
      GetChild<KaxTrackName>(e).SetValueUTF8(a.name);
      // No language is known: "und" says so (an absent one would mean English).
      GetChild<KaxTrackLanguage>(e).SetValue("und");
      if (!a.codecPrivate.empty()) {
        GetChild<KaxCodecPrivate>(e).CopyBuffer(a.codecPrivate.data(), static_cast<uint32>(a.codecPrivate.size()));
      }
      if (a.codecDelayNs) GetChild<KaxCodecDelay>(e).SetValue(a.codecDelayNs);
      if (a.seekPreRollNs) GetChild<KaxSeekPreRoll>(e).SetValue(a.seekPreRollNs);
      KaxTrackAudio& sound = GetChild<KaxTrackAudio>(e);
      GetChild<KaxAudioSamplingFreq>(sound).SetValue(a.rate);
      GetChild<KaxAudioChannels>(sound).SetValue(a.channels);
    }
    s.tracks->Render(s.io);
    if (!out.ok()) {
      *error = "writing '" + out.path() + "' failed.";
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    *error = std::string("writing the file's head failed: ") + e.what() + ".";
    return false;
  }
}

// Having no open cluster is no error. Exceptions from rendering are left to the callers, Block and
// Finish, which catch them.
bool MatroskaWriter::Flush() {
  State& s = *state_;
  if (!s.cluster) return true;
  // The empty KaxCues is there because Render asks for one; the file's real cues are built in
  // Finish from s.cues.
  s.cluster->Render(s.io, *std::make_unique<KaxCues>());
  // The cluster's position is known only once it is rendered, so the cue waits until here.
  if (s.pendingCue) {
    s.cues.push_back({s.pendingCueMs, s.segment.GetRelativePosition(*s.cluster)});
    s.pendingCue = false;
  }
  s.cluster.reset();
  return s.ok;
}

bool MatroskaWriter::Block(std::uint32_t track, std::uint64_t ns, bool key, const std::uint8_t* data,
                           std::size_t size, const std::uint8_t* addition, std::size_t additionSize,
                           std::uint64_t discardNs) {
  State& s = *state_;
  if (!s.ok) return false;
  try {
    // Cutting to whole milliseconds first keeps cluster times and block offsets exact multiples of
    // the file's unit: 1234567890 ns becomes 1234000000.
    ns = Ms(ns) * kMillisecond;
    const bool video = track < s.firstAudio;
    // A block a little before its cluster's start (sound that came late) stays in it,
    // at a negative offset, so that clusters never go back in time.
    const bool tooFar = ns >= s.clusterNs ? ns - s.clusterNs >= kLongestClusterNs : s.clusterNs - ns >= kLongestClusterNs;
    if (!s.cluster || (video && key && ns >= s.clusterNs) || tooFar) {
      if (!Flush()) return false;
      s.cluster = std::make_unique<KaxCluster>();
      s.cluster->SetParent(s.segment);
      s.cluster->InitTimecode(Ms(ns), kMillisecond);
      s.clusterNs = ns;
      // A cue is queued only when a video key frame opens the cluster, so that a player seeking to
      // it can start decoding there.
      if (video && key) {
        s.pendingCue = true;
        s.pendingCueMs = Ms(ns);
      }
    }
    KaxTrackEntry& entry = *s.entries[track - 1];
    // The last argument makes the buffer copy the bytes. The cluster is rendered in a later call,
    // when the caller's memory may already hold something else.
    auto* buffer = new DataBuffer(const_cast<binary*>(data), static_cast<uint32>(size), nullptr, true);
    // A simple block has no place for an addition or a discard padding, so frames with either need
    // a block group.
    if (!addition && discardNs == 0) {
      KaxSimpleBlock& block = AddNewChild<KaxSimpleBlock>(*s.cluster);
      block.SetParent(*s.cluster);
      block.AddFrame(entry, ns, *buffer, LACING_NONE);
      block.SetKeyframe(key || !video);
    } else {
      KaxBlockGroup& group = AddNewChild<KaxBlockGroup>(*s.cluster);
      group.SetParent(*s.cluster);
      group.SetParentTrack(entry);
      group.AddFrame(entry, ns, *buffer, LACING_NONE);
      // A group has no key flag: a reference to another block is what marks a frame as not key.
      // The reference is relative, in milliseconds, so a frame at 1033 after one at 1000 gets -33.
      if (video && !key) {
        KaxReferenceBlock& reference = GetChild<KaxReferenceBlock>(group);
        reference.SetParentBlock(group);
        reference.SetReferencedTimecode(-static_cast<std::int64_t>(Ms(ns) - Ms(s.lastVideoNs)));
      }
      if (addition) {
        KaxBlockMore& more = GetChild<KaxBlockMore>(GetChild<KaxBlockAdditions>(group));
        // Addition number 1 is the one WebM uses for the alpha picture.
        GetChild<KaxBlockAddID>(more).SetValue(1);
        GetChild<KaxBlockAdditional>(more).CopyBuffer(addition, static_cast<uint32>(additionSize));
      }
      if (discardNs) GetChild<KaxDiscardPadding>(group).SetValue(static_cast<std::int64_t>(discardNs));
    }
    // Set after the reference above is computed, which needs the previous frame's time.
    if (video) s.lastVideoNs = ns;
    return true;
  } catch (const std::exception&) {
    // The failure is remembered, so every later call to Block returns false at once.
    return s.ok = false;
  }
}

bool MatroskaWriter::AddVideo(std::uint64_t ns, bool key, const std::uint8_t* data, std::size_t size,
                              const std::uint8_t* alpha, std::size_t alphaSize) {
  // A frame whose alpha picture is empty (nothing changed) still goes in a group when
  // the track has alpha, so that every frame carries its addition.
  static constexpr std::uint8_t kNothing = 0;
  // Block chooses a group by the pointer, not the size, so this gives a null alpha a valid
  // address. Only one byte lies behind it, and alphaSize is passed on unchanged, so it must be 0
  // in this case.
  if (state_->alpha && !alpha) alpha = &kNothing;
  return Block(1, ns, key, data, size, state_->alpha ? alpha : nullptr, state_->alpha ? alphaSize : 0, 0);
}

bool MatroskaWriter::AddAudio(std::uint32_t index, std::uint64_t ns, const std::uint8_t* data, std::size_t size,
                              std::uint64_t discardNs) {
  // Index 0 becomes track 2 beside a video track and track 1 without one.
  return Block(index + state_->firstAudio, ns, true, data, size, nullptr, 0, discardNs);
}

bool MatroskaWriter::Finish(std::uint64_t durationNs, std::string* error) {
  State& s = *state_;
  try {
    if (!Flush()) {
      *error = "writing the file's blocks failed.";
      return false;
    }
    KaxCues cues;
    cues.SetGlobalTimecodeScale(kMillisecond);
    for (const State::Cue& c : s.cues) {
      KaxCuePoint& point = AddNewChild<KaxCuePoint>(cues);
      GetChild<KaxCueTime>(point).SetValue(c.ms);
      KaxCueTrackPositions& positions = GetChild<KaxCueTrackPositions>(point);
      // Cues come from video key frames alone, and video is track 1.
      GetChild<KaxCueTrack>(positions).SetValue(1);
      GetChild<KaxCueClusterPosition>(positions).SetValue(c.clusterPosition);
    }
    // A file without video has no cues, so the element is left out here and in the seek head.
    if (!s.cues.empty()) cues.Render(s.io);

    // The duration as it turned out: the head's size does not change.
    const std::uint64_t end = s.io.getFilePointer();
    GetChild<KaxDuration>(*s.info).SetValue(static_cast<double>(durationNs) / kMillisecond);
    s.io.setFilePointer(static_cast<int64>(s.info->GetElementPosition()));
    s.info->Render(s.io);

    // Built last, since it records where the info, tracks and cues were rendered.
    KaxSeekHead seekHead;
    seekHead.IndexThis(*s.info, s.segment);
    seekHead.IndexThis(*s.tracks, s.segment);
    if (!s.cues.empty()) seekHead.IndexThis(cues, s.segment);
    // The seek head is written over the reserved void element, and the room it does not use stays
    // void, so what follows keeps its place.
    s.seekRoom.ReplaceWith(seekHead, s.io, true);

    s.io.setFilePointer(static_cast<int64>(end));
    // The size counts from the first byte after the segment's own head to the end of the file.
    s.segment.ForceSize(end - s.segment.GetDataStart());
    s.segment.OverwriteHead(s.io);
    if (!s.ok) {
      *error = "writing the file failed.";
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    *error = std::string("finishing the file failed: ") + e.what() + ".";
    return false;
  }
}

}  // namespace zarn::tools
