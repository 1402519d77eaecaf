/*
 * Queues coded sound and pictures, joins them into packets and puts the header and tables in
 * front. Start works out the room for the tables and each track's sound targets. AddAudioBlock and
 * AddFrame queue data and then run WriteWaiting, which sends the oldest frames through WritePacket
 * once their sound is there. Finish drains the queue, moves the packets if the index outgrew its
 * room, and writes the tables last. The first failure blocks further work until Start resets the
 * state.
 */
#include "format/movie_writer.h"

#include <algorithm>
#include <cstring>

#include "format/format.h"

namespace zarn {

namespace {

// Sizes and packet offsets are stored as 32-bit words, which sets this limit.
constexpr std::uint64_t kMaxMovieSize = 0xFFFFFFFFu;
constexpr std::uint32_t kMoveChunk = 65536;

void PutWord(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void AppendWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t word[4];
  PutWord(word, value);
  out.insert(out.end(), word, word + 4);
}

}  // namespace

std::uint32_t TrackFormatWordFor(const MovieWriterTrack& track) {
  std::uint32_t word = track.rate & kTrackRateMask;
  if (track.channels == 2) word |= kTrackStereo;
  if (!track.eightBitOutput) word |= kTrackSixteenBit;
  if (track.playable) word |= kTrackPlayable;
  return word;
}

// For 44100 Hz stereo, N is 2048 x 2 = 4096, less 256 is 3840 samples, so 7680 bytes.
std::uint32_t FullBlockPcmBytes(std::uint32_t rate, std::uint32_t channels) {
  const std::uint32_t n = (rate >= 44100 ? 2048 : rate >= 22050 ? 1024 : 512) * channels;
  return 2 * (n - n / 16);
}

// A fraction of a sample frame rounds up, so the lead is never short. At 22050 Hz mono the first
// target is 16537.5, taken as 16538 sample frames or 33076 bytes.
std::uint64_t MovieWriter::Track::TargetPcm() const {
  return (targetWhole + (targetOver != 0 ? 1 : 0)) * 2 * info.channels;
}

// The first text is kept, since later failures only follow from it. The pointer is stored, not the
// characters, so the text must outlive the writer's use of it.
bool MovieWriter::Fail(const char* text) {
  if (!failed_) error_ = text;
  failed_ = true;
  return false;
}

bool MovieWriter::Start(MovieOutput& output, const MovieWriterSettings& settings) {
  // A second Start begins a new movie.
  output_ = nullptr;
  tracks_.clear();
  waiting_.clear();
  entries_.clear();
  reserved_ = framesAdded_ = largestPacket_ = 0;
  dataOffset_ = end_ = 0;
  started_ = finished_ = failed_ = audioEnded_ = false;
  error_ = "";
  if (settings.revision < 'f' || settings.revision > 'i') return Fail("The revision must be 'f' to 'i'.");
  if (settings.width == 0 || settings.height == 0 || settings.width > kMaxPictureSide ||
      settings.height > kMaxPictureSide) {
    return Fail("The picture size must be 1 to 16384 pixels a side.");
  }
  if (settings.rateNumerator == 0 || settings.rateDenominator == 0 ||
      RoundedFps(settings.rateNumerator, settings.rateDenominator) > kMaxRoundedFps) {
    return Fail("The frame rate must be above 0 and at most 10000 frames per second.");
  }
  if (settings.tracks.size() > 0xFFFF) return Fail("Too many audio tracks.");
  // Only the address is kept: the output must stay alive until Finish returns.
  output_ = &output;
  settings_ = settings;
  for (const MovieWriterTrack& info : settings.tracks) {
    if (info.rate == 0 || info.rate > kTrackRateMask || (info.channels != 1 && info.channels != 2)) {
      return Fail("An audio track needs a rate of 1 to 65535 Hz and one or two channels.");
    }
    Track track;
    track.info = info;
    track.fullBlock = FullBlockPcmBytes(info.rate, info.channels);
    // Packet 0 owes 3/4 s; each packet after it one frame's time more.
    track.targetWhole = 3ull * info.rate / 4;
    track.targetOver = (3ull * info.rate % 4) * settings.rateNumerator;
    const std::uint64_t perFrame = std::uint64_t{info.rate} * settings.rateDenominator;
    track.stepWhole = perFrame / settings.rateNumerator;
    // The factor 4 gives the step the same denominator as the target, 4 x rateNumerator, so adding
    // steps never drifts. At 44100 Hz and 30000/1001 fps a step is 1471 whole and 56400 over
    // 120000.
    track.stepOver = 4 * (perFrame % settings.rateNumerator);
    tracks_.push_back(std::move(track));
  }
  reserved_ = settings.expectedFrames;
  // Each track takes three words, and the index has one entry more than its frames, for the end of
  // the last packet.
  dataOffset_ = kMovieHeaderSize + 12ull * tracks_.size() + 4ull * (std::uint64_t{reserved_} + 1);
  if (dataOffset_ > kMaxMovieSize) return Fail("The movie would pass 4 GiB.");
  end_ = dataOffset_;
  const std::uint32_t fps = RoundedFps(settings.rateNumerator, settings.rateDenominator);
  // One and a half seconds of frames, rounded up, but at least 4: 15 fps gives 23.
  waitLimit_ = std::max<std::uint32_t>(4, (3 * fps + 1) / 2);
  started_ = true;
  return true;
}

bool MovieWriter::AddAudioBlock(std::uint32_t track, const std::uint8_t* bytes, std::uint32_t size,
                                std::uint32_t pcmBytes) {
  if (failed_) return false;
  if (!started_ || finished_) return Fail("The movie writer is not taking blocks.");
  if (track >= tracks_.size()) return Fail("An audio block names a track the movie does not have.");
  Track& t = tracks_[track];
  if (t.ended) return Fail("An audio block follows the last, shorter block of its track.");
  if (size == 0 || size % 4 != 0 || !bytes) return Fail("An audio block must be whole 32-bit words.");
  if (pcmBytes == 0 || pcmBytes % 2 != 0 || pcmBytes > t.fullBlock) {
    return Fail("An audio block's PCM count must be even and at most one block's.");
  }
  // Used bytes are dropped only once they fill half the buffer, so the remaining bytes are not
  // shifted for each block.
  if (t.head > 0 && t.head >= t.bytes.size() / 2) {
    t.bytes.erase(t.bytes.begin(), t.bytes.begin() + static_cast<std::ptrdiff_t>(t.head));
    t.head = 0;
  }
  t.bytes.insert(t.bytes.end(), bytes, bytes + size);
  t.blocks.push_back(Block{size, pcmBytes});
  t.queuedPcm += pcmBytes;
  // A track whose sound stops on a full block is not seen as ended. Its later frames then wait
  // until the limit or Finish releases them.
  t.ended = pcmBytes < t.fullBlock;
  return WriteWaiting(false);
}

bool MovieWriter::AddFrame(const std::uint8_t* picture, std::uint32_t size, bool key) {
  if (failed_) return false;
  if (!started_ || finished_) return Fail("The movie writer is not taking frames.");
  if (size != 0 && !picture) return Fail("A frame's picture data is missing.");
  // The index needs one entry more than the frames, and that count must still fit 32 bits.
  if (framesAdded_ == 0xFFFFFFFEu) return Fail("Too many frames.");
  Frame frame;
  // A written frame's buffer is taken over so that its capacity can serve again.
  if (!spare_.empty()) {
    frame = std::move(spare_.back());
    spare_.pop_back();
  }
  frame.picture.assign(picture, picture + size);
  frame.key = key;
  waiting_.push_back(std::move(frame));
  ++framesAdded_;
  return WriteWaiting(false);
}

// Sound already written beyond its target counts too. An ended track owes nothing more, and a
// movie without tracks is always ready.
bool MovieWriter::FrameReady() const {
  if (audioEnded_) return true;
  for (const Track& t : tracks_) {
    if (!t.ended && t.writtenPcm + t.queuedPcm < t.TargetPcm()) return false;
  }
  return true;
}

bool MovieWriter::WriteWaiting(bool force) {
  while (!waiting_.empty() && (force || FrameReady() || waiting_.size() > waitLimit_)) {
    // The last frame is known only once Finish has set audioEnded_. It takes all sound still
    // queued, whatever its target.
    const bool last = audioEnded_ && waiting_.size() == 1;
    if (!WritePacket(waiting_.front(), last)) return false;
    spare_.push_back(std::move(waiting_.front()));
    waiting_.pop_front();
  }
  return true;
}

bool MovieWriter::WritePacket(Frame& frame, bool last) {
  packet_.clear();
  for (Track& t : tracks_) {
    // An offset rather than a pointer, because appending blocks may move the packet's buffer.
    const std::size_t lengthAt = packet_.size();
    AppendWord(packet_, 0);  // the part's length, filled in below
    AppendWord(packet_, 0);  // its PCM count
    std::uint64_t pcm = 0;
    const std::uint64_t target = t.TargetPcm();
    // Blocks go in whole, so a packet may pass its target, and the next one then needs less. With
    // 1920-byte blocks and a target of 33076, 18 blocks give 34560; at 15 fps the next target is
    // 36016, which one more block meets.
    while (!t.blocks.empty() && (last || t.writtenPcm + pcm < target)) {
      const Block block = t.blocks.front();
      t.blocks.pop_front();
      packet_.insert(packet_.end(), t.bytes.begin() + static_cast<std::ptrdiff_t>(t.head),
                     t.bytes.begin() + static_cast<std::ptrdiff_t>(t.head + block.size));
      t.head += block.size;
      pcm += block.pcmBytes;
      t.queuedPcm -= block.pcmBytes;
      if (packet_.size() > kMaxMovieSize) return Fail("The movie would pass 4 GiB.");
    }
    if (pcm == 0) {
      // An empty part has no PCM count, so that word is cut off again.
      packet_.resize(lengthAt + 4);  // no sound in this frame: length 0
    } else {
      if (pcm > 0xFFFFFFFFu) return Fail("A packet would carry more than 4 GiB of sound.");
      // The length leaves out its own word but includes the PCM count: one 400-byte block gives
      // 404.
      PutWord(&packet_[lengthAt], static_cast<std::uint32_t>(packet_.size() - lengthAt - 4));
      PutWord(&packet_[lengthAt + 4], static_cast<std::uint32_t>(pcm));
    }
    t.writtenPcm += pcm;
    t.largestPcm = std::max(t.largestPcm, static_cast<std::uint32_t>(pcm));
    // The next packet owes one frame's time more.
    t.targetWhole += t.stepWhole;
    t.targetOver += t.stepOver;
    const std::uint64_t denominator = 4ull * settings_.rateNumerator;
    // Both fractions are below the denominator, so their sum carries at most one whole sample
    // frame.
    if (t.targetOver >= denominator) {
      t.targetOver -= denominator;
      ++t.targetWhole;
    }
  }
  packet_.insert(packet_.end(), frame.picture.begin(), frame.picture.end());
  // Bit 0 of an index entry is the key bit, so packets start on even offsets: an odd
  // packet gets one 0 byte after its picture data.
  if (packet_.size() & 1) packet_.push_back(0);
  if (end_ + packet_.size() > kMaxMovieSize || packet_.size() > kMaxMovieSize) {
    return Fail("The movie would pass 4 GiB.");
  }
  const auto size = static_cast<std::uint32_t>(packet_.size());
  if (!output_->WriteAt(end_, packet_.data(), size)) return Fail("The movie could not be written (is the disk full?).");
  // Added only after the write succeeded, so the number of entries is the number of frames
  // written.
  entries_.push_back(static_cast<std::uint32_t>(end_) | (frame.key ? kKeyFrameBit : 0));
  end_ += size;
  largestPacket_ = std::max(largestPacket_, size);
  return true;
}

bool MovieWriter::MoveData(std::uint64_t from, std::uint64_t to, std::uint64_t size) {
  // Later bytes first, since the data moves towards the end over itself.
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kMoveChunk, size)));
  for (std::uint64_t left = size; left > 0;) {
    // The short piece comes last, at the front of the data: 100000 bytes move as 65536 and then
    // 34464.
    const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(kMoveChunk, left));
    left -= piece;
    if (!output_->ReadAt(from + left, chunk.data(), piece) || !output_->WriteAt(to + left, chunk.data(), piece)) {
      return Fail("The movie could not be written (is the disk full?).");
    }
  }
  return true;
}

bool MovieWriter::Finish() {
  if (failed_) return false;
  if (!started_ || finished_) return Fail("The movie writer is not taking frames.");
  if (framesAdded_ == 0) return Fail("A movie needs at least one frame.");
  // Must be set before the queue is drained, or WriteWaiting would not recognise the last frame
  // and leftover sound would stay behind.
  audioEnded_ = true;
  if (!WriteWaiting(true)) return false;
  finished_ = true;

  const auto frames = static_cast<std::uint32_t>(entries_.size());
  std::uint64_t indexed = std::max(reserved_, frames);
  const std::uint64_t tables = kMovieHeaderSize + 12ull * tracks_.size() + 4 * (indexed + 1);
  // Never negative, since the index has at least the reserved entries. Room for 100 frames and 130
  // written gives 120 bytes.
  const std::uint64_t shift = tables - dataOffset_;
  if (end_ + shift > kMaxMovieSize) return Fail("The movie would pass 4 GiB.");
  if (shift != 0) {
    if (!MoveData(dataOffset_, tables, end_ - dataOffset_)) return false;
    // Entries hold positions from the movie's start, so they move with the packets. The shift is a
    // multiple of 4, which leaves the key bit in bit 0 alone.
    for (std::uint32_t& entry : entries_) entry += static_cast<std::uint32_t>(shift);
    end_ += shift;
    dataOffset_ = tables;
  }
  const auto end = static_cast<std::uint32_t>(end_);

  std::vector<std::uint8_t> head;
  head.reserve(static_cast<std::size_t>(kMovieHeaderSize + 12 * tracks_.size()));
  head.push_back('Z');
  head.push_back('R');
  head.push_back('N');
  head.push_back(static_cast<std::uint8_t>(settings_.revision));
  // The stored size leaves out the first 8 bytes: the four letters and this word itself.
  AppendWord(head, end - 8);
  AppendWord(head, frames);
  AppendWord(head, largestPacket_);
  AppendWord(head, static_cast<std::uint32_t>(indexed));
  AppendWord(head, settings_.width);
  AppendWord(head, settings_.height);
  AppendWord(head, settings_.rateNumerator);
  AppendWord(head, settings_.rateDenominator);
  AppendWord(head, settings_.flags);
  AppendWord(head, static_cast<std::uint32_t>(tracks_.size()));
  // The arrays lie one after another, each with one word for every track in the same order.
  for (const Track& t : tracks_) AppendWord(head, t.largestPcm);
  for (const Track& t : tracks_) AppendWord(head, TrackFormatWordFor(t.info));
  for (const Track& t : tracks_) AppendWord(head, t.info.id);
  if (!output_->WriteAt(0, head.data(), static_cast<std::uint32_t>(head.size()))) {
    return Fail("The movie could not be written (is the disk full?).");
  }
  // The index, in pieces: the frames' entries, spare entries at the end, the end.
  std::vector<std::uint8_t> piece;
  // The index starts right after the track arrays. This has to agree with the kMovieHeaderSize
  // plus 12 bytes a track used to place the packets.
  std::uint64_t at = head.size();
  for (std::uint64_t k = 0; k <= indexed; ++k) {
    // With 3 frames and 5 indexed, six words are written and the last three all hold the movie's
    // end, so spare frames have size 0.
    AppendWord(piece, k < frames ? entries_[static_cast<std::size_t>(k)] : end);
    if (piece.size() >= kMoveChunk || k == indexed) {
      if (!output_->WriteAt(at, piece.data(), static_cast<std::uint32_t>(piece.size()))) {
        return Fail("The movie could not be written (is the disk full?).");
      }
      at += piece.size();
      piece.clear();
    }
  }
  return true;
}

// A track that does not exist answers 0, just like one without sound.
std::uint32_t MovieWriter::trackBufferSize(std::uint32_t track) const {
  return track < tracks_.size() ? tracks_[track].largestPcm : 0;
}

}  // namespace zarn
