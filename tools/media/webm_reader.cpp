/*
 * Turns libwebm's callback parser into a reader that is asked for one frame at a time. Open feeds
 * the parser until the first cluster begins; Next feeds it until a frame of the wanted track is
 * complete. State receives the callbacks and stops the parser by returning kWouldBlock, after
 * which the next Feed repeats that same callback. A frame is held as pending until the following
 * wanted frame or the end of the file, so that the end of its block group can still add alpha, key
 * and discard. Next needs an Open that succeeded.
 */
#include "tools/media/webm_reader.h"

#include <webm/callback.h>
#include <webm/reader.h>
#include <webm/status.h>
#include <webm/webm_parser.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zarn::tools {

namespace {

// The most that one element the reader keeps may hold (a track's setup, an addition),
// and one frame; a block group (a frame and what goes with it) may hold a few of them.
constexpr std::uint64_t kLargestKept = 64ull << 20;
constexpr std::uint64_t kLargestGroup = 4 * kLargestKept;
// Times are kept within +-2^62 ns (146 years), so that sums of them never overflow; a
// tick of the file's clock is at most a second.
constexpr std::int64_t kLatestNs = std::int64_t{1} << 62;
constexpr std::uint64_t kLongestTick = 1000000000ull;

std::string Position(std::uint64_t at) { return " at byte " + std::to_string(at); }

// Used for errors the parser or the source finds; where a callback refused the file, its own text
// in `problem` is shown instead.
std::string StatusText(int code) {
  switch (code) {
    case webm::Status::kEndOfFile:
      return "the file ends inside an element (it is cut short)";
    case webm::Status::kInvalidElementId:
      return "an element's id is malformed";
    case webm::Status::kInvalidElementSize:
      return "an element's size is malformed";
    case webm::Status::kIndefiniteUnknownElement:
      return "an unknown element has no size";
    case webm::Status::kNotEnoughMemory:
      return "an element is too large";
    case webm::Status::kInvalidElementValue:
      return "an element's value is malformed";
    case webm::Status::kExceededRecursionDepthLimit:
      return "its elements nest too deeply";
    default:
      return "it cannot be read (error " + std::to_string(code) + ")";
  }
}

// The parser's data source: an open file of known size. The parser may ask to read or skip
// nothing at all (a damaged block whose header takes all its bytes, a frame of size 0);
// that is a completed step here, not a broken promise. A skip never runs past the end, so
// that the end of the file reads as the end and not as a seek into nowhere.
class FileSource final : public webm::Reader {
 public:
  // Takes ownership of `file`, which must stand at its start because position_ counts from 0.
  FileSource(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
  ~FileSource() override { std::fclose(file_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  webm::Status Read(std::size_t count, std::uint8_t* buffer, std::uint64_t* done) override {
    *done = 0;
    if (count == 0) return webm::Status(webm::Status::kOkCompleted);
    const std::size_t got = std::fread(buffer, 1, count, file_);
    position_ += got;
    *done = got;
    return Outcome(got, count);
  }

  webm::Status Skip(std::uint64_t count, std::uint64_t* done) override {
    *done = 0;
    if (count == 0) return webm::Status(webm::Status::kOkCompleted);
    // With 1000 bytes and position 990, a skip of 50 moves 10 and reports a partial step; the skip
    // of the other 40 then moves nothing and reports the end of the file.
    const std::uint64_t left = size_ > position_ ? size_ - position_ : 0;
    const std::uint64_t step = std::min(count, left);
    if (step > 0 && fseeko(file_, static_cast<off_t>(position_ + step), SEEK_SET) != 0) {
      return webm::Status(webm::Status::kEndOfFile);
    }
    position_ += step;
    *done = step;
    return Outcome(step, count);
  }

  std::uint64_t Position() const override { return position_; }

 private:
  static webm::Status Outcome(std::uint64_t done, std::uint64_t asked) {
    if (done == asked) return webm::Status(webm::Status::kOkCompleted);
    return webm::Status(done > 0 ? webm::Status::kOkPartial : webm::Status::kEndOfFile);
  }

  std::FILE* file_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

}  // namespace

bool LooksLikeWebm(const std::uint8_t* bytes, std::size_t size) {
  return size >= 4 && bytes[0] == 0x1A && bytes[1] == 0x45 && bytes[2] == 0xDF && bytes[3] == 0xA3;
}

// Holds what must last from one Feed to the next, since the parser can pause in the middle of a
// block.
struct WebmReader::State : webm::Callback {
  std::string path;
  std::uint64_t fileSize = 0;
  std::unique_ptr<FileSource> reader;
  webm::WebmParser parser;
  std::vector<WebmTrack> tracks;
  std::uint64_t timecodeScale = 1000000;
  double duration = 0;
  bool headDone = false;
  bool openEnded = false;  // the segment's size is unknown: it ends with the file
  bool ended = false;
  std::string problem;  // set by a callback that refuses the file

  // The block being read.
  std::uint64_t want = 0;  // the track whose frames are read; 0 while reading the head
  std::int64_t dataFromNs = INT64_MIN;  // frames before it are skipped over
  std::uint64_t clusterTimecode = 0;
  // Set by StartBlock; OnFrame and OnBlockGroupEnd go by it.
  bool blockWanted = false;
  bool inGroup = false;
  std::int64_t blockNs = 0;
  bool blockKey = false;
  // The caller's frame, lent for the length of one Next; Open lends a throwaway one.
  WebmFrame* out = nullptr;
  bool pending = false;   // *out holds a frame not handed over yet
  bool groupFrame = false;  // that frame came from the current block group

  // The status makes Feed stop and return; Open and Next then put the text into their error.
  webm::Status Refuse(const std::string& text) {
    problem = text;
    return webm::Status(webm::Status::kInvalidElementValue);
  }

  webm::Status OnElementBegin(const webm::ElementMetadata& m, webm::Action* action) override {
    *action = webm::Action::kRead;
    // Written with subtractions, as a sum of sizes from the file could overflow. In a file of 1000
    // bytes, an element at 900 with a 12-byte header may hold at most 88.
    if (m.size != webm::kUnknownElementSize && m.position != webm::kUnknownElementPosition &&
        (m.position > fileSize || m.header_size > fileSize - m.position ||
         m.size > fileSize - m.position - m.header_size)) {
      return Refuse("an element runs past the end of the file" + Position(m.position) + " (it is cut short or damaged)");
    }
    if (m.id == webm::Id::kSegment && m.size == webm::kUnknownElementSize) openEnded = true;
    switch (m.id) {
      case webm::Id::kBlockGroup:
        if (m.size != webm::kUnknownElementSize && m.size > kLargestGroup) {
          return Refuse("a block group is too large (" + std::to_string(m.size) + " bytes)" + Position(m.position));
        }
        break;
      // These may be larger than kLargestKept, because their frames are taken one by one and
      // ReadFrame bounds each.
      case webm::Id::kSegment:
      case webm::Id::kCluster:
      case webm::Id::kSimpleBlock:
      case webm::Id::kBlock:
        break;
      // Nothing here uses these, so they are passed over unread and need no size limit.
      case webm::Id::kCues:
      case webm::Id::kTags:
      case webm::Id::kChapters:
      case webm::Id::kVoid:
        *action = webm::Action::kSkip;
        return webm::Status(webm::Status::kOkCompleted);
      default:
        if (m.size != webm::kUnknownElementSize && m.size > kLargestKept) {
          return Refuse("an element is too large (" + std::to_string(m.size) + " bytes)" + Position(m.position));
        }
    }
    // The flag is set before the pause because the next Feed calls this again for the same
    // cluster, which must then go through.
    if (m.id == webm::Id::kCluster && !headDone) {
      headDone = true;
      return webm::Status(webm::Status::kWouldBlock);  // the head is read; frames come next
    }
    return webm::Status(webm::Status::kOkCompleted);
  }

  webm::Status OnEbml(const webm::ElementMetadata&, const webm::Ebml& ebml) override {
    const std::string type = ebml.doc_type.value();
    if (type != "webm" && type != "matroska") return Refuse("its document type is '" + type + "', not WebM or Matroska");
    return webm::Status(webm::Status::kOkCompleted);
  }

  webm::Status OnInfo(const webm::ElementMetadata&, const webm::Info& info) override {
    timecodeScale = info.timecode_scale.value();
    // StartBlock divides by the scale, so 0 cannot pass, and its arithmetic relies on the upper
    // limit to stay within 64 bits.
    if (timecodeScale == 0 || timecodeScale > kLongestTick) {
      return Refuse("its clock ticks every " + std::to_string(timecodeScale) + " ns");
    }
    // Counted in ticks, which durationNs() turns into nanoseconds.
    duration = info.duration.is_present() ? info.duration.value() : 0;
    return webm::Status(webm::Status::kOkCompleted);
  }

  webm::Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& e) override {
    WebmTrack t;
    t.number = e.track_number.value();
    // 0 is taken: in `want` it stands for no track.
    if (t.number == 0) return Refuse("a track has the number 0");
    // Next picks frames by track number alone, so two tracks sharing one could not be told apart.
    for (const WebmTrack& other : tracks) {
      if (other.number == t.number) return Refuse("two tracks have the number " + std::to_string(t.number));
    }
    t.kind = e.track_type.value() == webm::TrackType::kVideo   ? WebmTrack::Kind::Video
             : e.track_type.value() == webm::TrackType::kAudio ? WebmTrack::Kind::Audio
                                                               : WebmTrack::Kind::Other;
    t.codecId = e.codec_id.value();
    t.codecPrivate = e.codec_private.value();
    t.name = e.name.value();
    t.language = e.language.value();
    t.defaultDurationNs = e.default_duration.value();
    // A codec's delay is milliseconds; a larger one is damage, held to a second.
    t.codecDelayNs = std::min<std::uint64_t>(e.codec_delay.value(), kLongestTick);
    if (e.content_encodings.is_present() && !e.content_encodings.value().encodings.empty()) {
      t.kind = WebmTrack::Kind::Other;  // compressed or encrypted blocks: not read
      // The longer id also matches no codec: "A_OPUS (encoded)" is not one WebmAudioDecoder knows.
      t.codecId += " (encoded)";
    }
    if (e.video.is_present()) {
      const webm::Video& v = e.video.value();
      // Checked while still 64 bits wide, before the casts below could drop the high bits.
      if (v.pixel_width.value() > 65536 || v.pixel_height.value() > 65536) {
        return Refuse("a video track is " + std::to_string(v.pixel_width.value()) + "x" +
                      std::to_string(v.pixel_height.value()) + " pixels");
      }
      t.width = static_cast<std::uint32_t>(v.pixel_width.value());
      t.height = static_cast<std::uint32_t>(v.pixel_height.value());
      t.alpha = v.alpha_mode.value() == 1;
      // An incomplete or oversized display size does not refuse the file; both fields then stay 0,
      // not stated.
      if (v.display_width.is_present() && v.display_height.is_present() && v.display_width.value() <= 65536 &&
          v.display_height.value() <= 65536) {
        t.displayWidth = static_cast<std::uint32_t>(v.display_width.value());
        t.displayHeight = static_cast<std::uint32_t>(v.display_height.value());
      }
    }
    if (e.audio.is_present()) {
      const webm::Audio& a = e.audio.value();
      t.sampleRate = a.sampling_frequency.value();
      t.channels = static_cast<std::uint32_t>(std::min<std::uint64_t>(a.channels.value(), 255));
    }
    tracks.push_back(std::move(t));
    return webm::Status(webm::Status::kOkCompleted);
  }

  webm::Status OnClusterBegin(const webm::ElementMetadata&, const webm::Cluster& cluster,
                              webm::Action* action) override {
    *action = webm::Action::kRead;
    // In ticks; the blocks of the cluster give their times as signed offsets from it.
    clusterTimecode = cluster.timecode.value();
    return webm::Status(webm::Status::kOkCompleted);
  }

  void StartBlock(std::uint64_t track, std::int16_t timecode, bool key, webm::Action* action) {
    blockWanted = want != 0 && track == want;
    *action = blockWanted ? webm::Action::kRead : webm::Action::kSkip;
    // Ticks held below 2^62 ns before the block's own offset (at most 32768 ticks) is added.
    const std::uint64_t mostTicks = static_cast<std::uint64_t>(kLatestNs) / timecodeScale;
    // For a cluster at 5000, a block at -20 and a scale of 1000000, this is 4980 ticks or
    // 4980000000 ns. The product fits 64 bits even before the clamp, as the offset adds at most
    // 32768 seconds to 2^62 ns.
    const auto ticks = static_cast<std::int64_t>(std::min(clusterTimecode, mostTicks)) + timecode;
    blockNs = std::clamp(ticks * static_cast<std::int64_t>(timecodeScale), -kLatestNs, kLatestNs);
    blockKey = key;
  }

  webm::Status OnSimpleBlockBegin(const webm::ElementMetadata&, const webm::SimpleBlock& b,
                                  webm::Action* action) override {
    inGroup = false;
    StartBlock(b.track_number, b.timecode, b.is_key_frame, action);
    return webm::Status(webm::Status::kOkCompleted);
  }

  webm::Status OnBlockGroupBegin(const webm::ElementMetadata&, webm::Action* action) override {
    *action = webm::Action::kRead;
    inGroup = true;
    // Keeps a group that holds no block from inheriting the answer of the block before it.
    blockWanted = false;
    return webm::Status(webm::Status::kOkCompleted);
  }

  webm::Status OnBlockBegin(const webm::ElementMetadata&, const webm::Block& b, webm::Action* action) override {
    // A block in a group has no key flag of its own; true stands until OnBlockGroupEnd looks at
    // the references.
    StartBlock(b.track_number, b.timecode, true, action);
    return webm::Status(webm::Status::kOkCompleted);
  }

  webm::Status OnFrame(const webm::FrameMetadata& m, webm::Reader* r, std::uint64_t* remaining) override {
    if (!blockWanted) return Callback::OnFrame(m, r, remaining);
    // Must come before any byte is read: the parser calls again for this same frame on the next
    // Feed, when Next has cleared `pending`.
    if (pending) return webm::Status(webm::Status::kWouldBlock);  // hand over the one before first
    // The frame is still handed over, with its time and empty data, so the caller can see how far
    // the file has gone.
    if (blockNs < dataFromNs) {
      const webm::Status skipped = Callback::OnFrame(m, r, remaining);
      if (!skipped.completed_ok()) return skipped;
      out->data.clear();
    } else if (!ReadFrame(m, r, remaining)) {
      return readStatus;
    }
    // The caller may pass the same WebmFrame again, so what only a group's end fills in is reset
    // here.
    out->ns = blockNs;
    out->key = blockKey;
    out->alpha.clear();
    out->discardNs = 0;
    pending = true;
    groupFrame = inGroup;
    return webm::Status(webm::Status::kOkCompleted);
  }

  // Says why ReadFrame returned false; OnFrame passes it on to the parser.
  webm::Status readStatus{webm::Status::kOkCompleted};
  // Reads the frame's bytes into out->data; false with readStatus set when it cannot.
  bool ReadFrame(const webm::FrameMetadata& m, webm::Reader* r, std::uint64_t* remaining) {
    // Tested before the resize, so that a damaged size cannot ask for a huge allocation.
    if (*remaining > kLargestKept) {
      readStatus = Refuse("a frame is too large" + Position(m.position));
      return false;
    }
    if (out->data.size() != *remaining) out->data.resize(static_cast<std::size_t>(*remaining));
    // Starts from 0 on each call, which relies on FileSource never pausing with kWouldBlock
    // halfway through a frame.
    std::size_t at = 0;
    // A read may come up short: of 100 bytes 60 arrive, and the next pass asks for 40 at offset
    // 60.
    while (*remaining > 0) {
      std::uint64_t got = 0;
      const webm::Status status = r->Read(static_cast<std::size_t>(*remaining), out->data.data() + at, &got);
      at += static_cast<std::size_t>(got);
      *remaining -= got;
      if (!status.ok()) {
        readStatus = status;
        return false;
      }
      // A read that reports success but brings nothing would otherwise repeat forever.
      if (got == 0 && *remaining > 0) {
        readStatus = webm::Status(webm::Status::kEndOfFile);
        return false;
      }
    }
    return true;
  }

  webm::Status OnBlockGroupEnd(const webm::ElementMetadata&, const webm::BlockGroup& group) override {
    // The pending frame may come from an earlier block, while this group belongs to another track
    // or held no frame; it must then stay as it is. In a laced block the earlier frames are
    // already handed over, so these values reach only the last.
    if (blockWanted && pending && groupFrame) {
      // A block that refers to no other can be decoded on its own.
      out->key = group.references.empty();
      if (group.additions.is_present()) {
        for (const auto& more : group.additions.value().block_mores) {
          // Of the additions, the one with id 1 carries the alpha picture.
          if (more.value().id.value() == 1) out->alpha = more.value().data.value();
        }
      }
      // The value is signed; a negative one counts as nothing to drop at the end.
      const std::int64_t discard = group.discard_padding.value();
      out->discardNs = discard > 0 ? static_cast<std::uint64_t>(discard) : 0;
    }
    inGroup = false;
    blockWanted = false;
    return webm::Status(webm::Status::kOkCompleted);
  }
};

WebmReader::WebmReader() = default;
WebmReader::~WebmReader() = default;

const std::vector<WebmTrack>& WebmReader::tracks() const { return state_->tracks; }

std::uint64_t WebmReader::durationNs() const {
  // 5000.5 ticks of 1000000 ns give 5000500000. The range is tested before the cast, which is
  // undefined for a double that does not fit; a NaN fails the test and gives 0.
  const double ns = state_->duration * static_cast<double>(state_->timecodeScale);
  return ns > 0 && ns < static_cast<double>(kLatestNs) ? static_cast<std::uint64_t>(ns) : 0;
}

bool WebmReader::Open(const std::string& path, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    // Drops what an earlier Open left, so tracks(), durationNs() and Next must not be called after
    // this failure.
    state_.reset();
    *error = "cannot read '" + path + "': " + std::strerror(errno) + ".";
    return false;
  }
  return Open(file, path, error);
}

bool WebmReader::Open(std::FILE* file, const std::string& path, std::string* error) {
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.path = path;
  // If the stream cannot seek, the size stays 0 and OnElementBegin refuses the first element that
  // states its size.
  if (fseeko(file, 0, SEEK_END) == 0) {
    const off_t size = ftello(file);
    s.fileSize = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  }
  std::rewind(file);
  s.reader = std::make_unique<FileSource>(file, s.fileSize);
  // `want` is still 0, so no block is wanted and nothing is written here; it only gives `out` a
  // valid target.
  WebmFrame unused;
  s.out = &unused;
  const webm::Status status = s.parser.Feed(&s, s.reader.get());
  s.out = nullptr;
  // The file ended without a cluster: its tracks can be listed, and Next reports the end at once.
  if (status.code == webm::Status::kOkCompleted) s.ended = true;
  // kWouldBlock is the expected outcome, the pause at the first cluster.
  if (status.code != webm::Status::kWouldBlock && !status.completed_ok()) {
    *error = "'" + path + "' is damaged: " + (s.problem.empty() ? StatusText(status.code) : s.problem) +
             (s.problem.empty() ? Position(s.reader->Position()) : "") + ".";
    return false;
  }
  if (s.tracks.empty()) {
    *error = "'" + path + "' declares no tracks.";
    return false;
  }
  return true;
}

// Keep to one `number` per reader: the parser may be paused inside a block that was chosen for the
// number of the call before.
bool WebmReader::Next(std::uint64_t number, WebmFrame* frame, std::string* error, std::int64_t dataFromNs) {
  State& s = *state_;
  // Callers tell the end of the file from damage by whether this stays empty.
  error->clear();
  s.want = number;
  s.dataFromNs = dataFromNs;
  s.out = frame;
  s.pending = false;
  while (!s.ended) {
    const webm::Status status = s.parser.Feed(&s, s.reader.get());
    if (status.code == webm::Status::kWouldBlock) {
      if (s.pending) break;
      continue;  // the pause after the head
    }
    // Where the segment has no stated size, running out of bytes is its normal end, but only with
    // the whole file consumed. A last frame may still be pending; it is returned below, and the
    // next call reports the end.
    if (status.completed_ok() ||
        (status.code == webm::Status::kEndOfFile && s.openEnded && s.reader->Position() == s.fileSize)) {
      s.ended = true;
      break;
    }
    *error = "'" + s.path + "' is damaged: " + (s.problem.empty() ? StatusText(status.code) : s.problem) +
             (s.problem.empty() ? Position(s.reader->Position()) : "") + ".";
    // After damage the held frame is dropped too, and later calls return false with an empty
    // error.
    s.ended = true;
    s.pending = false;
    return false;
  }
  const bool got = s.pending;
  s.pending = false;
  s.out = nullptr;
  return got;
}

}  // namespace zarn::tools
