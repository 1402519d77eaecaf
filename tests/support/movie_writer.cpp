/*
 * Lays out movies as bytes and sends them to a sink in memory or in a file. MovieWriter computes
 * the size of the header and tables up front, writes packets after that space, and goes back to
 * position 0 in Finish to fill it in. Until Finish succeeds the movie has no valid header. The
 * sink is held by reference, so it must outlive the writer, and a failed write makes later calls
 * fail as well.
 */
#include "tests/support/movie_writer.h"

#include <algorithm>
#include <cstring>

namespace zarn::test {

namespace {

void AppendWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The total size and the index entries are 32-bit words, so no movie may end past this.
constexpr std::uint64_t kMaxMovieSize = 0xFFFFFFFFu;

}  // namespace

// 44100 Hz, stereo, 16-bit and playable gives 0xE000AC44. A channel count other than 2 or a depth
// other than 16 just leaves its bit clear, and a rate above 65535 loses its upper bits.
std::uint32_t TrackFormatWord(std::uint32_t sampleRate, std::uint32_t channels, std::uint32_t bits,
                              bool playable) {
  std::uint32_t word = sampleRate & 0xFFFF;
  if (channels == 2) word |= 1u << 29;
  if (bits == 16) word |= 1u << 30;
  if (playable) word |= 1u << 31;
  return word;
}

// base_ reads the size of bytes_ after the move, which relies on bytes_ being declared before
// base_.
MemorySink::MemorySink(std::vector<std::uint8_t> prefix) : bytes_(std::move(prefix)), base_(bytes_.size()) {}

bool MemorySink::Write(std::uint64_t position, const void* bytes, std::size_t size) {
  const std::size_t at = base_ + static_cast<std::size_t>(position);
  // The first packet lands past the space for the tables; the gap is filled with zeros until
  // Finish overwrites it.
  if (bytes_.size() < at + size) bytes_.resize(at + size);
  if (size != 0) std::memcpy(bytes_.data() + at, bytes, size);
  return true;
}

FileSink::FileSink(const std::string& path, std::span<const std::uint8_t> prefix)
    : file_(std::fopen(path.c_str(), "wb")), base_(prefix.size()) {
  if (file_ && !prefix.empty()) ok_ = std::fwrite(prefix.data(), 1, prefix.size(), file_) == prefix.size();
}

FileSink::~FileSink() { Close(); }

bool FileSink::Write(std::uint64_t position, const void* bytes, std::size_t size) {
  if (!ok()) return false;
  const std::uint64_t at = base_ + position;
  // fseek takes a long, which has 32 bits on Windows, so a write may not start past 2 GiB - 1,
  // prefix included. The failure is kept in ok_ and refuses later writes.
  if (at > 0x7FFFFFFFu || std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0) {
    ok_ = false;
    return false;
  }
  if (size != 0 && std::fwrite(bytes, 1, size, file_) != size) ok_ = false;
  return ok_;
}

bool FileSink::Close() {
  // A second call returns false, so the destructor does nothing after an explicit Close.
  if (!file_) return false;
  const bool good = ok_ && std::fclose(file_) == 0;
  file_ = nullptr;
  ok_ = good;
  return good;
}

std::vector<std::uint8_t> AudioPart(std::uint32_t pcmBytes, std::span<const std::uint8_t> blocks) {
  std::vector<std::uint8_t> part;
  part.reserve(4 + blocks.size());
  AppendWord(part, pcmBytes);
  part.insert(part.end(), blocks.begin(), blocks.end());
  return part;
}

MovieWriter::MovieWriter(MovieSink& sink, const MovieParams& params, std::uint32_t reservedFrames)
    : sink_(sink), params_(params), reserved_(reservedFrames) {
  // One track and 10 reserved frames take 44 + 12 + 4 * 11 = 100 bytes; the extra index entry
  // marks the end of the last packet. The sum is a multiple of 4, so the first packet starts on an
  // even offset.
  const std::uint64_t tables = kHeaderBytes + 12 * std::uint64_t{params.tracks.size()} +
                               4 * (std::uint64_t{reservedFrames} + 1);
  ok_ = tables <= kMaxMovieSize;
  dataOffset_ = ok_ ? static_cast<std::uint32_t>(tables) : 0;
  end_ = dataOffset_;
  entries_.reserve(reservedFrames);
}

bool MovieWriter::AddFrame(bool key, std::span<const std::span<const std::uint8_t>> audio,
                           std::span<const std::uint8_t> picture) {
  // A full index refuses the frame without clearing ok_, so Finish can still complete the movie.
  if (!ok_ || entries_.size() >= reserved_) return false;
  packet_.clear();
  for (std::size_t t = 0; t < params_.tracks.size(); ++t) {
    // Each track gets a length word even without audio (then 0), so a reader can step over the
    // parts to the picture. Parts beyond the track count are ignored.
    const std::span<const std::uint8_t> part = t < audio.size() ? audio[t] : std::span<const std::uint8_t>{};
    AppendWord(packet_, static_cast<std::uint32_t>(part.size()));
    packet_.insert(packet_.end(), part.begin(), part.end());
  }
  packet_.insert(packet_.end(), picture.begin(), picture.end());
  // Packets start on even offsets because bit 0 of an index entry is the key bit, and
  // they are packed without gaps: an odd packet gets one 0 byte after its picture data.
  if (packet_.size() & 1) packet_.push_back(0);
  if (end_ + packet_.size() > kMaxMovieSize) {
    ok_ = false;
    return false;
  }
  if (!sink_.Write(end_, packet_.data(), packet_.size())) {
    ok_ = false;
    return false;
  }
  // A key frame at offset 100 is stored as 101. Even packet sizes keep end_ even, so the bit is
  // free.
  entries_.push_back(static_cast<std::uint32_t>(end_) | (key ? 1u : 0u));
  end_ += packet_.size();
  largestPacket_ = std::max(largestPacket_, static_cast<std::uint32_t>(packet_.size()));
  return true;
}

bool MovieWriter::AddFrame(const MovieFrame& frame) {
  std::vector<std::span<const std::uint8_t>> parts(frame.audio.begin(), frame.audio.end());
  return AddFrame(frame.key, parts, frame.picture);
}

bool MovieWriter::Finish() {
  if (!ok_) return false;
  const auto end = static_cast<std::uint32_t>(end_);
  std::vector<std::uint8_t> tables;
  tables.reserve(dataOffset_);
  tables.push_back('Z');
  tables.push_back('R');
  tables.push_back('N');
  tables.push_back(static_cast<std::uint8_t>(params_.revision));
  // The size leaves out the signature word and this field itself.
  AppendWord(tables, end - 8);
  AppendWord(tables, framesAdded());
  AppendWord(tables, largestPacket_);
  AppendWord(tables, reserved_);
  AppendWord(tables, params_.width);
  AppendWord(tables, params_.height);
  AppendWord(tables, params_.rateNumerator);
  AppendWord(tables, params_.rateDenominator);
  AppendWord(tables, params_.flags);
  AppendWord(tables, static_cast<std::uint32_t>(params_.tracks.size()));
  for (const MovieTrackParams& track : params_.tracks) AppendWord(tables, track.bufferSize);
  for (const MovieTrackParams& track : params_.tracks) AppendWord(tables, track.format);
  for (const MovieTrackParams& track : params_.tracks) AppendWord(tables, track.id);
  for (std::uint32_t entry : entries_) AppendWord(tables, entry);
  // Runs through reserved_ inclusive: with 3 reserved and 2 added it writes two entries, four in
  // all. That fills the tables exactly to dataOffset_, where the packets begin.
  for (std::uint32_t k = framesAdded(); k <= reserved_; ++k) AppendWord(tables, end);
  ok_ = sink_.Write(0, tables.data(), tables.size());
  return ok_;
}

std::vector<std::uint8_t> BuildMovie(const MovieParams& params, const std::vector<MovieFrame>& frames) {
  MemorySink sink;
  MovieWriter writer(sink, params, static_cast<std::uint32_t>(frames.size()));
  for (const MovieFrame& frame : frames) {
    if (!writer.AddFrame(frame)) return {};
  }
  if (!writer.Finish()) return {};
  return std::move(sink.bytes());
}

// Success needs both the header written and the file closed without error. After a failure the
// file stays, with whatever had been written.
bool WriteMovieFile(const std::string& path, const MovieParams& params,
                    const std::vector<MovieFrame>& frames, std::span<const std::uint8_t> prefix) {
  FileSink sink(path, prefix);
  if (!sink.ok()) return false;
  MovieWriter writer(sink, params, static_cast<std::uint32_t>(frames.size()));
  for (const MovieFrame& frame : frames) {
    if (!writer.AddFrame(frame)) return false;
  }
  return writer.Finish() && sink.Close();
}

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  if (bytes.size() < offset + 4) bytes.resize(offset + 4);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetWord(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  // A word that does not fit wholly inside the bytes reads as 0, the same as a stored zero.
  if (bytes.size() < offset + 4) return 0;
  return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

bool WriteBytesFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool wrote = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first in the condition so that the file is closed even when the write failed.
  return std::fclose(file) == 0 && wrote;
}

}  // namespace zarn::test
