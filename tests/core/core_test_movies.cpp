#include "tests/core/core_test_movies.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "audio/audio_decoder.h"
#include "base/open_flags.h"
#include "io/stream_reader.h"
#include "tests/support/audio_block_writer.h"
#include "tests/support/video_plane_builder.h"
#include "video/plane_set.h"

namespace zarn::test {

namespace {

std::uint32_t RoundUp8(std::uint32_t v) { return (v + 7) & ~7u; }

std::vector<std::uint8_t> Plane(std::uint32_t width, std::uint32_t height, std::uint32_t w16, bool early,
                                bool changed, std::uint8_t colour) {
  VideoPlaneOptions options;
  options.width = width;
  options.w16 = w16;
  options.earlyRevision = early;
  const VideoBlock block = changed ? SolidFillBlock(colour) : CopyPreviousBlock();
  return BuildVideoPlane(options, UniformRows(width / 8, height / 8, block));
}

}  // namespace

std::vector<std::uint8_t> SolidPictureData(const MovieParams& params, const SolidPicture& picture) {
  const PlaneGeometry g = PlaneGeometryFor(params.width, params.height);
  const bool early = params.revision != 'i';
  const std::uint32_t w = RoundUp8(params.width);
  const std::uint32_t h = RoundUp8(params.height);
  std::vector<std::uint8_t> alpha;
  if (params.flags & HasAlpha) alpha = Plane(w, h, g.lumaPitch, early, picture.changed, picture.alpha);
  const std::vector<std::uint8_t> luma = Plane(w, h, g.lumaPitch, early, picture.changed, picture.y);
  std::vector<std::uint8_t> cr;
  std::vector<std::uint8_t> cb;
  if (!(params.flags & Grayscale)) {
    cr = Plane(g.chromaPitch, g.chromaRows, g.lumaPitch, early, picture.changed, picture.cr);
    cb = Plane(g.chromaPitch, g.chromaRows, g.lumaPitch, early, picture.changed, picture.cb);
  }
  return BuildVideoFrame(alpha, !early, luma, cr, cb);
}

std::vector<std::uint8_t> SoundPart(std::uint32_t rate, std::uint32_t channels, const FrameSound& sound) {
  if (sound.blocks == 0) return {};
  const AudioTrackShape shape = AudioTrackShapeFor(rate, channels);
  AudioBitWriter writer;
  for (std::uint32_t b = 0; b < sound.blocks; ++b) {
    std::vector<double> spectrum(shape.blockLength, 0.0);
    // A tone whose pitch and loudness change from block to block.
    const std::uint32_t bin = 1 + (b * 3 + static_cast<std::uint32_t>(sound.level)) % 11;
    spectrum[2 * bin] = sound.level + 61.0 * b;
    spectrum[0] = sound.level / 2.0;
    const AudioBlockContent content = QuantizeAudioSpectrum(shape, spectrum);
    WriteAudioBlock(shape, content, writer);
  }
  const std::uint32_t pcm = sound.pcmBytes ? sound.pcmBytes : sound.blocks * shape.BlockBytes();
  const std::vector<std::uint8_t> blocks = writer.Bytes();
  return AudioPart(pcm, blocks);
}

std::vector<std::uint8_t> BuildCoreMovie(const CoreMovie& movie) {
  std::vector<MovieFrame> frames(movie.pictures.size());
  for (std::size_t f = 0; f < frames.size(); ++f) {
    frames[f].key = f == 0 || movie.allKey;
    frames[f].picture = SolidPictureData(movie.params, movie.pictures[f]);
    frames[f].picture.resize(frames[f].picture.size() + movie.padding, 0);
    if (f < movie.sound.size()) {
      for (std::size_t t = 0; t < movie.sound[f].size() && t < movie.params.tracks.size(); ++t) {
        const std::uint32_t format = movie.params.tracks[t].format;
        frames[f].audio.push_back(SoundPart(format & 0xFFFF, (format & (1u << 29)) ? 2 : 1, movie.sound[f][t]));
      }
    }
  }
  return BuildMovie(movie.params, frames);
}

CoreMovie PictureMovie(std::uint32_t width, std::uint32_t height, std::uint32_t frames, char revision) {
  CoreMovie m;
  m.params.revision = revision;
  m.params.width = width;
  m.params.height = height;
  for (std::uint32_t f = 0; f < frames; ++f) {
    SolidPicture p;
    p.y = static_cast<std::uint8_t>(20 + 7 * f);
    p.cr = static_cast<std::uint8_t>(100 + f);
    p.cb = static_cast<std::uint8_t>(150 - f);
    p.alpha = static_cast<std::uint8_t>(200 + f);
    m.pictures.push_back(p);
  }
  return m;
}

CoreMovie SoundMovie(std::uint32_t frames, std::uint32_t rate, std::uint32_t blocksPerFrame, std::uint32_t firstBlocks,
                     bool sixteenBit, bool stereo) {
  CoreMovie m = PictureMovie(32, 32, frames);
  const std::uint32_t channels = stereo ? 2 : 1;
  const AudioTrackShape shape = AudioTrackShapeFor(rate, channels);
  MovieTrackParams track;
  track.format = TrackFormatWord(rate, channels, sixteenBit ? 16 : 8);
  track.bufferSize = (firstBlocks > blocksPerFrame ? firstBlocks : blocksPerFrame) * shape.BlockBytes();
  track.id = 7;
  m.params.tracks.push_back(track);
  for (std::uint32_t f = 0; f < frames; ++f) {
    FrameSound s;
    s.blocks = f == 0 ? firstBlocks : blocksPerFrame;
    s.level = static_cast<std::int32_t>(800 + 50 * f);
    m.sound.push_back({s});
  }
  return m;
}

std::vector<std::uint8_t> ExpectedTrackPcm(const CoreMovie& movie, std::uint32_t track) {
  const std::uint32_t format = movie.params.tracks[track].format;
  AudioDecoder* decoder = OpenAudioDecoder(format & 0xFFFF, (format & (1u << 29)) ? 2 : 1);
  std::vector<std::uint8_t> pcm;
  for (std::size_t f = 0; f < movie.sound.size(); ++f) {
    if (track >= movie.sound[f].size()) continue;
    const std::vector<std::uint8_t> part =
        SoundPart(format & 0xFFFF, (format & (1u << 29)) ? 2 : 1, movie.sound[f][track]);
    AudioPacket packet{};
    if (!ReadAudioPacket(part.data(), static_cast<std::uint32_t>(part.size()), &packet)) continue;
    std::uint32_t remaining = packet.pcmBytes;
    const std::uint8_t* at = packet.blocks;
    const std::int16_t* samples = nullptr;
    std::uint32_t bytes = 0;
    while (remaining > 0 && DecodeAudioBlock(decoder, at, packet.end, &samples, &bytes, &at)) {
      if (bytes > remaining) bytes = remaining;
      remaining -= bytes;
      const auto* b = reinterpret_cast<const std::uint8_t*>(samples);
      pcm.insert(pcm.end(), b, b + bytes);
    }
  }
  CloseAudioDecoder(decoder);
  return pcm;
}

TempFile::TempFile(const std::string& stem) {
  // Unique across the test processes that run side by side, and within each.
  static const unsigned process = std::random_device{}();
  static std::atomic<unsigned> counter{0};
  const auto dir = std::filesystem::temp_directory_path();
  char name[96];
  std::snprintf(name, sizeof name, "zarn_%s_%08x_%u.zrn", stem.c_str(), process, counter.fetch_add(1));
  path_ = (dir / name).string();
}

TempFile::~TempFile() { std::remove(path_.c_str()); }

Movie* OpenBytes(const std::vector<std::uint8_t>& bytes, OpenFlags flags, TempFile& file) {
  if (!WriteBytesFile(file.path(), bytes)) return nullptr;
  return OpenMovie(file.c_str(), flags);
}

namespace {

const std::vector<std::uint8_t>* g_device = nullptr;
std::atomic<std::uint32_t> g_closes{0};

// The memory device keeps its image's address in baseOffset; positions are offsets in it.
const std::vector<std::uint8_t>& Device(const StreamReader* r) {
  return *reinterpret_cast<const std::vector<std::uint8_t>*>(static_cast<std::uintptr_t>(r->baseOffset));
}

std::uint32_t Copy(StreamReader* r, std::uint32_t offset, void* destination, std::uint32_t size) {
  const std::vector<std::uint8_t>& image = Device(r);
  if (offset != kContinueOffset) r->filePosition = offset;
  const std::size_t at = r->filePosition;
  const std::size_t left = at < image.size() ? image.size() - at : 0;
  const auto n = static_cast<std::uint32_t>(size < left ? size : left);
  if (n) std::memcpy(destination, image.data() + at, n);
  r->filePosition += n;
  r->logicalPosition = r->filePosition;
  return n;
}

std::uint32_t MemReadAt(StreamReader* r, std::uint32_t offset, void* destination, std::uint32_t size) {
  return Copy(r, offset, destination, size);
}
std::uint32_t MemReadFrame(StreamReader* r, std::uint32_t, std::uint32_t offset, void* destination,
                           std::uint32_t size) {
  if (r->ended.load()) return 0;
  const std::uint32_t n = Copy(r, offset, destination, size);
  if (n < size) r->ended.store(1);
  r->bytesRead.fetch_add(n);
  return n;
}
std::uint32_t MemAdjust(StreamReader*, std::uint32_t requested) { return (requested + 4095) & ~4095u; }
void MemSetBuffer(StreamReader* r, void*, std::uint32_t, std::uint32_t endOffset, std::uint32_t speed) {
  r->endOffset = endOffset;
  r->simulatedSpeed = speed;
}
std::int32_t MemFillStep(StreamReader*) { return 0; }
void MemClose(StreamReader*) { g_closes.fetch_add(1); }

}  // namespace

void UseMemoryDevice(const std::vector<std::uint8_t>* image) { g_device = image; }
std::uint32_t MemoryReaderCloses() { return g_closes.load(); }

bool MemoryReaderFactory(StreamReader* reader, const void*, OpenFlags) {
  *reader = StreamReader{};
  if (!g_device) return false;
  reader->baseOffset = reinterpret_cast<std::uintptr_t>(g_device);
  reader->ReadAt = MemReadAt;
  reader->ReadFrame = MemReadFrame;
  reader->AdjustBufferSize = MemAdjust;
  reader->SetBuffer = MemSetBuffer;
  reader->FillStep = MemFillStep;
  reader->CloseReader = MemClose;
  return true;
}

}  // namespace zarn::test
