// zrn decode: decodes every frame of a movie in order, through the library's own
// operations but without waiting for real time, and writes the pictures as
// YUV4MPEG2 streams and one track's sound as a WAV file.
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "audio/audio_decoder.h"
#include "core/copy_to_surface.h"
#include "format/format.h"
#include "core/frame_schedule.h"
#include "base/memory.h"
#include "core/movie.h"
#include "base/open_flags.h"
#include "platform/file.h"
#include "tools/commands.h"
#ifdef ZARN_HAVE_PNG
#include "tools/png_writer.h"
#endif

namespace zarn::tools {

namespace {

// ParseArgs prints this to stdout when help is asked for, and to stderr when no movie is named.
// The scaling names listed here have to agree with kScaleNames.
constexpr const char* kDecodeHelp =
    "usage: zrn decode MOVIE [--video OUT.y4m] [--alpha OUT.y4m] [--audio OUT.wav] [--track ID]\n"
    "                        [--png DIR [--scale MODE]]\n"
    "\n"
    "Decodes every frame of a movie in order, as fast as it can, and writes:\n"
    "\n"
    "  --video OUT.y4m   the pictures as YUV4MPEG2 (4:2:0, chroma sited as C420jpeg),\n"
    "                    at the movie's coded size and frame rate\n"
    "  --alpha OUT.y4m   the alpha planes the same way, as luma with neutral chroma\n"
    "                    (movies with alpha only)\n"
    "  --audio OUT.wav   the sound of one track as 16-bit PCM at its stored rate and\n"
    "                    channel count, every packet in frame order\n"
    "  --track ID        the track whose id is ID (default: the first track, which\n"
    "                    must be playable)\n"
    "  --png DIR         every picture converted to RGB (RGBA for movies with alpha)\n"
    "                    as DIR/frame_NNNNNN.png, NNNNNN the frame's index from 0;\n"
    "                    DIR is created when missing\n"
    "  --scale MODE      the scaling of the PNG pictures: movie (the movie's own, the\n"
    "                    default), none, double-height, double-height-skip,\n"
    "                    double-width, double, double-skip or alternate-lines\n"
    "  --help            show this text\n"
    "\n"
    "  MOVIE             a movie file, or FILE|OFFSET for a movie stored OFFSET bytes\n"
    "                    into FILE (quote it for the shell)\n"
    "\n"
    "With no output named the movie is only decoded, which checks that it can be.\n"
    "A progress bar is shown on stderr when stderr is a terminal.\n"
    "Exit code 0 on success, 1 for bad arguments, unreadable or damaged movies, a\n"
    "movie without the requested stream, or an output that cannot be written.\n";

// An empty string means that the output wasn't asked for. Track and scaling need flags of their
// own, because 0 is a valid track id and also the mode for the movie's own scaling.
struct DecodeArgs {
  std::string movie;
  std::string video;
  std::string alpha;
  std::string audio;
  std::string png;
  bool hasTrack = false;
  std::uint32_t trackId = 0;
  bool hasScale = false;
  std::uint32_t scale = 0;  // the open's scaling mode: 0 the movie's own, 7 none
};

// The --scale names, as open scaling modes.
struct ScaleName {
  const char* name;
  // RunDecodeCommand shifts this value into the open flags by ScalingModeShift.
  std::uint32_t mode;
};
constexpr ScaleName kScaleNames[] = {
    {"movie", 0},        {"none", 7},   {"double-height", 1}, {"double-height-skip", 2},
    {"double-width", 3}, {"double", 4}, {"double-skip", 5},   {"alternate-lines", 6},
};

// Prints the message and nothing more; the caller still has to return its failure.
void Fail(const std::string& text) { std::fprintf(stderr, "zrn decode: %s\n", text.c_str()); }

// Accepts plain decimal digits only: no sign, space or hexadecimal. *value is written on success
// alone, so a caller's default survives a failure.
bool ParseNumber(const char* text, std::uint64_t limit, std::uint64_t* value) {
  if (!text || !*text) return false;
  std::uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(*p - '0');
    if (v > limit) return false;
  }
  *value = v;
  return true;
}

// 0 = go on, 1 = error, 2 = help shown.
int ParseArgs(int argc, char** argv, DecodeArgs* args) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kDecodeHelp, stdout);
      return 2;
    }
    // Points at the field that the option's value goes into, and stays null for --track, which
    // needs a number, and for anything that isn't such an option.
    std::string* out = nullptr;
    if (a == "--video") out = &args->video;
    if (a == "--alpha") out = &args->alpha;
    if (a == "--audio") out = &args->audio;
    if (a == "--png") out = &args->png;
    if (a == "--scale") {
      // Checked before the value is read, so a second --scale is reported as a repeat even when
      // its value is missing.
      if (i + 1 >= argc || args->hasScale) {
        Fail(args->hasScale ? "--scale is given twice." : "--scale needs a value.");
        return 1;
      }
      const std::string name = argv[++i];
      for (const ScaleName& s : kScaleNames) {
        if (name == s.name) {
          args->hasScale = true;
          args->scale = s.mode;
        }
      }
      // hasScale was false on entry to this branch, so here it tells whether the name was found in
      // the table.
      if (!args->hasScale) {
        Fail("unknown scaling '" + name + "' (see zrn decode --help).");
        return 1;
      }
      continue;
    }
    if (out || a == "--track") {
      if (i + 1 >= argc) {
        Fail(a + " needs a value.");
        return 1;
      }
      // The next argument is taken as the value whatever it looks like, even when it starts with a
      // dash.
      const char* value = argv[++i];
      if (out) {
        if (!out->empty()) {
          Fail(a + " is given twice.");
          return 1;
        }
        *out = value;
        // An empty name would later read as "not asked for" and the output would silently be left
        // out.
        if (out->empty()) {
          Fail(a + " needs a file name.");
          return 1;
        }
        continue;
      }
      std::uint64_t id = 0;
      // The largest id accepted is 4294967294; 4294967295 is refused.
      if (args->hasTrack || !ParseNumber(value, 0xFFFFFFFEu, &id)) {
        Fail(args->hasTrack ? "--track is given twice." : "--track needs a decimal track id.");
        return 1;
      }
      args->hasTrack = true;
      args->trackId = static_cast<std::uint32_t>(id);
      continue;
    }
    // A lone "-" isn't treated as an option and goes on as a movie name.
    if (a.size() > 1 && a[0] == '-') {
      Fail("unknown option '" + a + "' (see zrn decode --help).");
      return 1;
    }
    if (!args->movie.empty()) {
      Fail("only one movie can be decoded at a time.");
      return 1;
    }
    args->movie = a;
  }
  if (args->movie.empty()) {
    std::fputs(kDecodeHelp, stderr);
    return 1;
  }
  if (args->hasScale && args->png.empty()) {
    Fail("--scale applies to --png pictures only.");
    return 1;
  }
#ifndef ZARN_HAVE_PNG
  if (!args->png.empty()) {
    Fail("PNG pictures are not available in this build.");
    return 1;
  }
#endif
  // Two writers on one path would overwrite each other's data. The names are compared as text, and
  // the PNG directory isn't among them.
  const std::string* outputs[] = {&args->video, &args->alpha, &args->audio};
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      if (!outputs[i]->empty() && *outputs[i] == *outputs[j]) {
        Fail("two outputs name the same file '" + *outputs[i] + "'.");
        return 1;
      }
    }
  }
  return 0;
}

// An output file that is removed again unless the whole decode succeeds.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // The order matters where an open file can't be removed: close first, then remove. path_ is set
  // only once the file was opened, so a failed Open never removes anything.
  ~OutputFile() {
    if (file_) std::fclose(file_);
    if (!path_.empty() && !kept_) std::remove(path_.c_str());
  }
  bool Open(const std::string& path) {
    // Empties an existing file at once. Binary mode keeps Windows from turning newline bytes into
    // two.
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
      Fail("cannot write '" + path + "': " + std::strerror(errno) + ".");
      return false;
    }
    path_ = path;
    return true;
  }
  bool IsOpen() const { return file_ != nullptr; }
  // A failure sticks: later writes are skipped and go on returning false. Callers may therefore
  // write many pieces and check ok() once at the end.
  bool Write(const void* bytes, std::size_t size) {
    if (ok_ && size && std::fwrite(bytes, 1, size, file_) != size) ok_ = false;
    return ok_;
  }
  // Leaves the file position just after the written bytes, so what is written next continues from
  // there.
  bool WriteAt(long position, const void* bytes, std::size_t size) {
    if (ok_ && (std::fseek(file_, position, SEEK_SET) != 0 || std::fwrite(bytes, 1, size, file_) != size)) ok_ = false;
    return ok_;
  }
  // Flushes and closes; keeps the file when everything was written.
  bool Finish() {
    // Closing flushes the buffered data, so a full disk may show up only here. The pointer is
    // cleared even after a failure, because the file must not be closed twice.
    if (file_ && std::fclose(file_) != 0) ok_ = false;
    file_ = nullptr;
    if (!ok_) {
      Fail("writing '" + path_ + "' failed.");
      return false;
    }
    // From here on the destructor leaves the file in place.
    kept_ = true;
    return true;
  }
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  bool ok_ = true;
  bool kept_ = false;
};

// YUV4MPEG2: a header line, then per frame "FRAME\n" and the Y, U (Cb) and V (Cr) planes.
class Y4mWriter {
 public:
  bool Open(const std::string& path, const Movie& m) {
    if (!out_.Open(path)) return false;
    width_ = m.frameWidth;
    height_ = m.frameHeight;
    // Odd sizes round up so that the last column and row have chroma too: a width of 161 gives 81.
    chromaWidth_ = (width_ + 1) / 2;
    chromaHeight_ = (height_ + 1) / 2;
    // One row is enough, as Frame writes the same one for every row of both chroma planes.
    neutral_.assign(chromaWidth_, 128);
    // Four numbers of up to ten digits and the fixed text come to 75 bytes with the terminator.
    char header[128];
    std::snprintf(header, sizeof header, "YUV4MPEG2 W%" PRIu32 " H%" PRIu32 " F%" PRIu32 ":%" PRIu32 " Ip A1:1 C420jpeg\n",
                  width_, height_, m.headerRateNumerator, m.headerRateDenominator);
    return out_.Write(header, std::strlen(header));
  }
  // One frame: luma from `luma` (pitch lumaPitch); U and V from their planes (pitch
  // chromaPitch), or 128 everywhere when null.
  bool Frame(const std::uint8_t* luma, std::uint32_t lumaPitch, const std::uint8_t* u, const std::uint8_t* v,
             std::uint32_t chromaPitch) {
    out_.Write("FRAME\n", 6);
    // Goes row by row because the pitch may be larger than the width, and the format has no room
    // for padding between rows.
    for (std::uint32_t row = 0; row < height_; ++row) out_.Write(luma + std::size_t{row} * lumaPitch, width_);
    // The format wants U before V. Each plane is looked at on its own, and a null one is replaced
    // by neutral rows.
    for (const std::uint8_t* plane : {u, v}) {
      for (std::uint32_t row = 0; row < chromaHeight_; ++row) {
        out_.Write(plane ? plane + std::size_t{row} * chromaPitch : neutral_.data(), chromaWidth_);
      }
    }
    // The single check for all the writes above, which works because OutputFile remembers a
    // failure.
    return out_.ok();
  }
  bool Finish() { return out_.Finish(); }

 private:
  OutputFile out_;
  std::uint32_t width_ = 0, height_ = 0, chromaWidth_ = 0, chromaHeight_ = 0;
  std::vector<std::uint8_t> neutral_;
};

// WAV fields are little-endian, whatever the host's byte order. PutU32 does the same for four
// bytes: 44100, or 0xAC44, becomes 44 AC 00 00.
void PutU16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// A 16-bit PCM WAV file whose sizes are filled in at the end.
class WavWriter {
 public:
  bool Open(const std::string& path, std::uint32_t rate, std::uint32_t channels) {
    rate_ = rate;
    channels_ = channels;
    if (!out_.Open(path)) return false;
    // Reserves the 44 header bytes with sizes of 0, so the samples that follow land right after
    // them.
    return WriteHeader(0);
  }
  // Lets the caller tell a track that outgrew the format from a failed write, as Samples returns
  // false for both.
  bool tooLong() const { return tooLong_; }
  bool ok() const { return out_.ok(); }
  const std::string& path() const { return out_.path(); }
  bool Samples(const void* bytes, std::uint32_t size) {
    // Added in 64 bits, since a 32-bit sum could wrap and pass the test.
    if (std::uint64_t{dataBytes_} + size > kMaxData) {
      tooLong_ = true;
      return false;
    }
    dataBytes_ += size;
    return out_.Write(bytes, size);
  }
  bool Finish() {
    if (tooLong_) {
      Fail("the sound is too long for a WAV file.");
      return false;
    }
    if (dataBytes_ & 1) out_.Write("", 1);  // chunks are padded to even sizes
    // Has to come after the last sample and the padding, because it moves the file position back
    // to the start. Results are ignored here, as the Finish below reports any failed write.
    WriteHeader(dataBytes_);
    return out_.Finish();
  }

 private:
  // Leaves room for what the RIFF size adds to the data. At the limit, 0xFFFFFFBF + 36 + 1 padding
  // byte = 0xFFFFFFE4, which still fits 32 bits.
  static constexpr std::uint32_t kMaxData = 0xFFFFFFFFu - 64;
  bool WriteHeader(std::uint32_t dataBytes) {
    std::uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    // Counts everything after the first 8 bytes: the other 36 of the header, the data and its
    // padding byte. The data size at offset 40 leaves the padding out.
    PutU32(h + 4, 36 + dataBytes + (dataBytes & 1));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);  // PCM
    PutU16(h + 22, channels_);
    PutU32(h + 24, rate_);
    // Bytes a second, then bytes for one sample of all channels: 22050 Hz mono gives 44100 and 2,
    // stereo 88200 and 4.
    PutU32(h + 28, rate_ * channels_ * 2);
    PutU16(h + 32, channels_ * 2);
    PutU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, dataBytes);
    // Written first at the start; rewritten there with the sizes just before closing.
    return out_.WriteAt(0, h, sizeof h);
  }

  OutputFile out_;
  std::uint32_t rate_ = 0, channels_ = 1;
  std::uint32_t dataBytes_ = 0;
  bool tooLong_ = false;
};

// Progress draws nothing when stderr goes to a file or a pipe, which would otherwise fill with
// control characters.
bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

// A progress bar on one line of stderr, redrawn when the shown value changes.
class Progress {
 public:
  explicit Progress(std::uint32_t total) : total_(total), shown_(StderrIsTerminal()) {}
  ~Progress() { Clear(); }
  void Update(std::uint32_t done) {
    if (!shown_ || total_ == 0) return;
    // The product needs 64 bits once `done` passes about 42.9 million frames.
    const auto percent = static_cast<std::uint32_t>(std::uint64_t{done} * 100 / total_);
    // In a movie of 1000 frames this redraws once every ten. The last frame is let through in any
    // case, so the counter ends at the total.
    if (percent == last_ && done != total_) return;
    last_ = percent;
    char bar[kWidth + 1];
    // Rounds down: 50% fills 15 of the 30 places, and the bar is full only at 100%.
    const std::uint32_t filled = percent * kWidth / 100;
    for (std::uint32_t i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\rdecoding [%s] %3" PRIu32 "%%  frame %" PRIu32 "/%" PRIu32, bar, percent, done, total_);
    std::fflush(stderr);
    drawn_ = true;
  }
  // Goes back to the line's start and erases it. Called before an error is printed, so that the
  // message doesn't run into the bar; a second call in a row does nothing.
  void Clear() {
    if (drawn_) std::fputs("\r\033[K", stderr);
    drawn_ = false;
  }

 private:
  static constexpr std::uint32_t kWidth = 30;
  std::uint32_t total_;
  bool shown_;
  bool drawn_ = false;
  // No percentage has this value, so the first Update draws even at 0%.
  std::uint32_t last_ = 0xFFFFFFFFu;
};

// The sound of the chosen track, decoded straight from each packet so that nothing is
// dropped (the movie's own sound ring keeps only what fits).
class TrackDecoder {
 public:
  // decoder_ is still null here when no sound was asked for.
  ~TrackDecoder() { CloseAudioDecoder(decoder_); }
  bool Open(std::uint32_t format) {
    decoder_ = OpenAudioDecoder(TrackSampleRate(format), TrackChannels(format));
    return decoder_ != nullptr;
  }
  // Appends the PCM of one frame's part of the track.
  bool Frame(const Movie& m, std::uint32_t track, WavWriter* wav) {
    PacketPart audio{};
    PacketPart picture{};
    // False from here or from the header read below means a damaged packet.
    if (!SplitFramePacket(FramePacket{m.packet, m.packetSize}, m.trackCount, track, &audio, &picture)) return false;
    AudioPacket packet{};
    // A frame without sound for this track is normal and adds nothing to the file.
    if (audio.size == 0) return true;
    if (!ReadAudioPacket(audio.bytes, audio.size, &packet)) return false;
    // The packet states how many PCM bytes it stands for. Blocks are decoded until that many are
    // out, and each call moves `at` on to the next block.
    std::uint32_t remaining = packet.pcmBytes;
    const std::uint8_t* at = packet.blocks;
    while (remaining > 0) {
      const std::int16_t* samples = nullptr;
      std::uint32_t bytes = 0;
      // A block that fails or yields nothing ends this packet's sound early without an error. The
      // test for 0 bytes is also what keeps the loop from going round forever.
      if (!DecodeAudioBlock(decoder_, at, packet.end, &samples, &bytes, &at) || bytes == 0) break;
      // The last block can decode to more than the packet has left: with 1000 bytes remaining, a
      // block of 4096 is cut to 1000.
      if (bytes > remaining) bytes = remaining;
      remaining -= bytes;
      // This false is the writer's, not the packet's. RunDecodeCommand tells the two apart by
      // asking the WavWriter.
      if (!wav->Samples(samples, bytes)) return false;
    }
    return true;
  }

 private:
  AudioDecoder* decoder_ = nullptr;
};

#ifdef ZARN_HAVE_PNG
// Every picture converted to RGB or RGBA, through the library's conversion, into a
// picture of the movie's (scaled) size, written as one PNG per frame.
class PngFrames {
 public:
  bool Open(const std::string& directory, const Movie& m) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    // The creation error is ignored because only the outcome counts: a directory that was there
    // before is as good as a new one.
    if (!std::filesystem::is_directory(directory)) {
      Fail("cannot make the directory '" + directory + "'.");
      return false;
    }
    directory_ = directory;
    alpha_ = m.alphaPlanes[0] != nullptr;
    width_ = m.width;
    height_ = m.height;
    // Rows are packed without padding: a width of 640 takes 1920 bytes as RGB and 2560 as RGBA.
    pitch_ = std::size_t{width_} * (alpha_ ? 4 : 3);
    pixels_.assign(pitch_ * height_, 0);
    return true;
  }
  bool Frame(Movie* m, std::uint32_t index) {
    // Always the whole picture; a tool's conversion is never late (no sound plays).
    const CopyFlags flags = (alpha_ ? Rgba32 : Rgb24) | CopyWholeFrame | CopyNeverSkip;
    CopyToSurface(m, pixels_.data(), static_cast<std::ptrdiff_t>(pitch_), height_, 0, 0, flags);
    char name[32];
    // Six digits are a minimum, not a limit; a larger index makes the name longer, and the buffer
    // has room for all ten digits.
    std::snprintf(name, sizeof name, "frame_%06" PRIu32 ".png", index);
    const std::string path = (std::filesystem::path(directory_) / name).string();
    std::string error;
    if (!WritePng(path.c_str(), static_cast<int>(width_), static_cast<int>(height_), alpha_, pixels_.data(),
                  static_cast<std::ptrdiff_t>(pitch_), &error)) {
      Fail("cannot write '" + path + "'" + (error.empty() ? "" : ": " + error) + ".");
      return false;
    }
    return true;
  }

 private:
  std::string directory_;
  bool alpha_ = false;
  std::uint32_t width_ = 0, height_ = 0;
  std::size_t pitch_ = 0;
  std::vector<std::uint8_t> pixels_;
};
#endif

// The track the player would play (track 0 when playable), or the one with the id.
bool ChooseTrack(const Movie& m, const DecodeArgs& args, std::uint32_t* track) {
  if (m.trackCount == 0) {
    Fail("the movie has no sound track.");
    return false;
  }
  std::uint32_t t = 0;
  if (args.hasTrack) {
    // trackCount is no valid index, so it marks "not found" until the search sets a real one. The
    // first track with the id wins.
    t = m.trackCount;
    for (std::uint32_t i = 0; i < m.trackCount; ++i) {
      if (m.trackIds[i] == args.trackId) {
        t = i;
        break;
      }
    }
    if (t == m.trackCount) {
      Fail("the movie has no track with id " + std::to_string(args.trackId) + ".");
      return false;
    }
  }
  // Applies to a track chosen by id as well as to the default one.
  if (!TrackPlayable(m.trackFormats[t])) {
    Fail("track " + std::to_string(m.trackIds[t]) + " is not marked playable.");
    return false;
  }
  *track = t;
  return true;
}

// Opens the movie by name, or at an offset inside a file ("FILE|OFFSET").
struct OpenedMovie {
  Movie* movie = nullptr;
  platform::FileHandle handle = platform::kNoFile;
  ~OpenedMovie() {
    // The movie goes first, because one opened by handle was given this file to read from.
    CloseMovie(movie);
    if (handle != platform::kNoFile) platform::CloseFile(handle);
  }
};

bool OpenSource(const std::string& name, OpenFlags flags, OpenedMovie* opened) {
  // The last bar counts, so the path itself may contain others.
  const std::size_t bar = name.rfind('|');
  std::uint64_t offset = 0;
  // "movies.dat|4096" opens movies.dat at byte 4096. When the text after the bar is empty or no
  // number, the whole name is taken as an ordinary file name.
  if (bar != std::string::npos && ParseNumber(name.c_str() + bar + 1, ~std::uint64_t{0} / 10, &offset)) {
    const std::string path = name.substr(0, bar);
    opened->handle = platform::OpenFileForReading(path.c_str(), platform::FileSharing::ReadOnly);
    // The handle is already stored in `opened`, so it gets closed there even when the seek fails.
    if (opened->handle == platform::kNoFile || !platform::SeekFile(opened->handle, offset)) {
      Fail("cannot open '" + path + "'.");
      return false;
    }
    opened->movie = OpenMovie(&opened->handle, flags | OpenByHandle);
  } else {
    opened->movie = OpenMovie(name.c_str(), flags);
  }
  if (!opened->movie) {
    // Some failures may leave no text, and then a general message stands in.
    const char* text = GetLastErrorText();
    Fail("'" + name + "': " + (text[0] ? text : "cannot be opened."));
    return false;
  }
  return true;
}

}  // namespace

// Checks the arguments, opens the movie and all outputs, then takes each frame through sound,
// video, alpha and PNG before moving on. Any early return lets the OutputFile destructors remove
// the unfinished stream files; PNG files already written stay.
int RunDecodeCommand(int argc, char** argv) {
  DecodeArgs args;
  const int parsed = ParseArgs(argc, argv, &args);
  if (parsed != 0) return parsed == 2 ? 0 : 1;

  // No sound output, no background threads: frames are decoded one after another.
  OpenedMovie opened;
  OpenFlags flags = NoThreads | NoPrefill | (args.scale << ScalingModeShift);
  // Alpha is requested only when an output can use it. After opening, the movie's own openFlags
  // tell whether it really has alpha.
  if (!args.alpha.empty() || !args.png.empty()) flags |= HasAlpha;
  if (!OpenSource(args.movie, flags, &opened)) return 1;
  Movie* m = opened.movie;

  if (!args.alpha.empty() && !(m->openFlags & HasAlpha)) {
    Fail("the movie has no alpha planes.");
    return 1;
  }
  std::uint32_t track = 0;
  const bool wantAudio = !args.audio.empty();
  // A --track without --audio is still looked up, so a wrong id is an error even though no sound
  // is written.
  if ((wantAudio || args.hasTrack) && !ChooseTrack(*m, args, &track)) return 1;

  Y4mWriter video;
  Y4mWriter alpha;
  WavWriter wav;
  TrackDecoder sound;
  if (!args.video.empty() && !video.Open(args.video, *m)) return 1;
  if (!args.alpha.empty() && !alpha.Open(args.alpha, *m)) return 1;
  if (wantAudio) {
    const std::uint32_t format = m->trackFormats[track];
    // The decoder comes before the WAV file, so a failure here doesn't create or empty that file.
    if (!sound.Open(format)) {
      Fail("out of memory.");
      return 1;
    }
    if (!wav.Open(args.audio, TrackSampleRate(format), TrackChannels(format))) return 1;
  }
#ifdef ZARN_HAVE_PNG
  PngFrames png;
  if (!args.png.empty() && !png.Open(args.png, *m)) return 1;
#endif

  const bool gray = (m->openFlags & Grayscale) != 0;
  const bool swapped = (m->openFlags & ChromaSwapped) != 0;
  // A plane set is one block: luma, then two chroma planes. With a luma pitch of 160 and 128 rows
  // the first chroma plane starts at 20480; at pitch 80 and 64 rows the second starts at 25600.
  const std::uint32_t lumaBytes = m->lumaPitch * m->lumaRows;
  const std::uint32_t chromaBytes = m->chromaPitch * m->chromaRows;
  Progress progress(m->frameCount);
  for (std::uint32_t f = 1; f <= m->frameCount; ++f) {
    // The movie opens on its first frame, so stepping before frame 1 would lose it.
    if (f > 1) NextFrame(m);
    if (DecodeFrame(m) != 0) {
      progress.Clear();
      // The loop counts from 1, but messages and PNG names count from 0.
      Fail("'" + args.movie + "': the file ends inside frame " + std::to_string(f - 1) + ".");
      return 1;
    }
    // Reads the current packet, so it must run before NextFrame moves on.
    if (wantAudio && !sound.Frame(*m, track, &wav)) {
      progress.Clear();
      // A false from sound.Frame has three causes. The writer's two are ruled out first, and what
      // remains is a damaged packet.
      if (wav.tooLong()) {
        Fail("the sound is too long for a WAV file.");
      } else if (!wav.ok()) {
        Fail("writing '" + wav.path() + "' failed.");
      } else {
        Fail("'" + args.movie + "': the sound of frame " + std::to_string(f - 1) + " is damaged.");
      }
      return 1;
    }
    // Looked up anew for every frame, since the current set can change from one frame to the next.
    const std::uint8_t* set = m->planeSets[m->currentPlaneSet];
    if (!args.video.empty()) {
      // The first chroma plane holds Cr and the second Cb; ChromaSwapped movies have
      // the roles exchanged.
      const std::uint8_t* first = gray ? nullptr : set + lumaBytes;
      const std::uint8_t* second = gray ? nullptr : set + lumaBytes + chromaBytes;
      // The writer wants Cb as U and Cr as V, so normally the second plane goes first. In a gray
      // movie both are null and come out as 128.
      const std::uint8_t* u = swapped ? first : second;
      const std::uint8_t* v = swapped ? second : first;
      if (!video.Frame(set, m->lumaPitch, u, v, m->chromaPitch)) {
        progress.Clear();
        Fail("writing '" + args.video + "' failed.");
        return 1;
      }
    }
    if (!args.alpha.empty() &&
        !alpha.Frame(m->alphaPlanes[m->currentPlaneSet], m->lumaPitch, nullptr, nullptr, 0)) {
      progress.Clear();
      Fail("writing '" + args.alpha + "' failed.");
      return 1;
    }
#ifdef ZARN_HAVE_PNG
    // PngFrames prints its own message, so only the progress bar has to be cleared here.
    if (!args.png.empty() && !png.Frame(m, f - 1)) {
      progress.Clear();
      return 1;
    }
#endif
    progress.Update(f);
  }
  progress.Clear();
  bool ok = true;
  // Finish stands to the left of && so that it runs for each file even after another has failed.
  // Every file is kept or removed by its own result, and one failure makes the exit code 1.
  if (!args.video.empty()) ok = video.Finish() && ok;
  if (!args.alpha.empty()) ok = alpha.Finish() && ok;
  if (wantAudio) ok = wav.Finish() && ok;
  return ok ? 0 : 1;
}

}  // namespace zarn::tools
