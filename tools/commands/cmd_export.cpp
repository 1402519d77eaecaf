// zrn export: decodes a movie frame by frame and writes it as a WebM or Matroska file
// that common players and browsers play: the pictures in VP9 (or VP8), the alpha planes
// as the alpha stream beside them, every sound track in Opus.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/commands/commands.h"
#include "tools/common/decimal.h"
#include "tools/media/export_pictures.h"
#include "tools/media/matroska_writer.h"
#include "tools/media/opus_track_encoder.h"
#include "tools/media/vpx_encoder.h"
#include "tools/commands/movie_argument.h"
#include "tools/common/output_file.h"
#include "tools/common/progress.h"
#include "zarn/zarn.h"

namespace zarn::tools {

namespace {

// Goes to stdout when asked for and to stderr when no movie is named. The defaults it states
// (quality 70, 16 threads, 5 seconds) are set in ExportArgs and Export, so a change there needs
// one here.
constexpr const char* kExportHelp =
    "usage: zrn export MOVIE -o OUT.webm|OUT.mkv [--codec vp9|vp8] [--lossless]\n"
    "                  [--quality Q | --bitrate KBPS] [--audio-bitrate KBPS] [--as-stored]\n"
    "                  [--key-interval N] [--threads N]\n"
    "\n"
    "Writes a movie as a WebM (.webm) or Matroska (.mkv) file that browsers and common\n"
    "players play:\n"
    "\n"
    "  -o, --output OUT    the file to write; its extension chooses the container\n"
    "  --codec C           vp9 (the default) or vp8 for the pictures\n"
    "  --lossless          VP9 that decodes to the movie's own pictures exactly, at the\n"
    "                      size they are stored (an archival copy; much larger)\n"
    "  --quality Q         constant quality, 0 (smallest) to 100 (best); default 70\n"
    "  --bitrate KBPS      aim at this many kbit/s for the pictures instead\n"
    "  --audio-bitrate KBPS  Opus kbit/s per track (default 48 per channel)\n"
    "  --as-stored         the pictures at the size they are stored, the movie's\n"
    "                      scaling kept as the display size; by default a movie that\n"
    "                      asks the player to double it is exported at the size the\n"
    "                      player shows it (skipped rows black)\n"
    "  --key-interval N    a key frame every N frames (default: every 5 seconds)\n"
    "  --threads N         encoder threads (default: one per processor, at most 16)\n"
    "  --help              show this text\n"
    "\n"
    "  MOVIE               a movie file, or FILE|OFFSET for a movie stored OFFSET bytes\n"
    "                      into FILE (quote it for the shell)\n"
    "\n"
    "The frame rate is the movie's own; every frame keeps its place in time. Alpha\n"
    "planes become the file's alpha channel (an alpha stream in the same codec, as\n"
    "browsers play it). Every sound track becomes an Opus track named by its id\n"
    "(language undetermined), at its own rate where Opus takes it (8, 12, 16, 24 or\n"
    "48 kHz), otherwise resampled to the next of those above it. A damaged frame is\n"
    "written as the player shows it: the previous picture, silence for its sound.\n"
    "A progress bar is shown on stderr when it is a terminal. The output appears only\n"
    "when the whole export succeeds; a file that was there before is left as it was\n"
    "otherwise. This command is not in the Windows build of zrn.\n"
    "\n"
    "Exit code 0 on success, 2 when the movie had damaged frames, 1 for bad arguments,\n"
    "an unreadable movie or an output that cannot be written.\n";

// Zero in the bit rates and in `threads` means not given, which is why ParseArgs refuses a zero
// from the user. Quality needs a flag of its own, since 0 is a valid quality. `webm` follows from
// the extension of `output`, not from an option.
struct ExportArgs {
  std::string movie;
  std::string output;
  VpxCodec codec = VpxCodec::Vp9;
  bool lossless = false;
  bool hasQuality = false;
  std::uint32_t quality = 70;
  std::uint32_t bitRateKbps = 0;
  std::uint32_t audioBitRateKbps = 0;
  bool asStored = false;
  bool hasKeyInterval = false;
  std::uint32_t keyInterval = 0;
  std::uint32_t threads = 0;
  bool webm = true;
};

void Fail(const std::string& text) { std::fprintf(stderr, "zrn export: %s\n", text.c_str()); }

// Upper-case ASCII letters in `text` are lowered before comparing, so "A.WEBM" ends with ".webm".
// `end` must be given in lower case or it can't match.
bool EndsWith(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = text[text.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

// 0 = go on, 1 = error, 2 = help shown.
int ParseArgs(int argc, char** argv, ExportArgs* args) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kExportHelp, stdout);
      return 2;
    }
    // The two switches without a value are taken out here, before the rule below that expects one.
    if (a == "--lossless" || a == "--as-stored") {
      (a == "--lossless" ? args->lossless : args->asStored) = true;
      continue;
    }
    // A lone "-" is too short to be an option and is taken as the movie's name.
    if (a.size() > 1 && a[0] == '-') {
      if (i + 1 >= argc) {
        Fail(a + " needs a value (see zrn export --help).");
        return 1;
      }
      // The next argument is the value whatever it looks like: "-o --lossless" names an output
      // "--lossless", which the extension check then refuses.
      const std::string v = argv[++i];
      // Names the option and the value it got, and returns 1 so that a check can return it
      // directly.
      auto bad = [&](const std::string& what) {
        Fail(a + " " + what + " (got '" + v + "').");
        return 1;
      };
      if (a == "-o" || a == "--output") {
        // Giving the output twice is an error; for the other options with a value, the last one
        // given counts.
        if (!args->output.empty()) return bad("is given twice");
        if (v.empty()) return bad("needs a file name");
        args->output = v;
      } else if (a == "--codec") {
        if (v != "vp9" && v != "vp8") return bad("must be vp9 or vp8");
        args->codec = v == "vp9" ? VpxCodec::Vp9 : VpxCodec::Vp8;
      } else if (a == "--quality") {
        if (!ParseDecimal(v, 100, &args->quality)) return bad("needs a quality from 0 to 100");
        args->hasQuality = true;
      } else if (a == "--bitrate") {
        if (!ParseDecimal(v, 1000000, &args->bitRateKbps) || args->bitRateKbps == 0) return bad("needs 1 to 1000000 kbit/s");
      } else if (a == "--audio-bitrate") {
        if (!ParseDecimal(v, 510, &args->audioBitRateKbps) || args->audioBitRateKbps < 6) return bad("needs 6 to 510 kbit/s");
      } else if (a == "--key-interval") {
        if (!ParseDecimal(v, 1000000, &args->keyInterval) || args->keyInterval == 0) return bad("needs 1 to 1000000 frames");
        args->hasKeyInterval = true;
      } else if (a == "--threads") {
        if (!ParseDecimal(v, 64, &args->threads) || args->threads == 0) return bad("needs 1 to 64 threads");
      } else {
        Fail("unknown option '" + a + "' (see zrn export --help).");
        return 1;
      }
      continue;
    }
    if (!args->movie.empty()) {
      Fail("only one movie can be exported at a time.");
      return 1;
    }
    args->movie = a;
  }
  // Checks that involve several options wait until the whole line is read, so their order on it
  // does not matter.
  if (args->movie.empty()) {
    std::fputs(kExportHelp, stderr);
    return 1;
  }
  if (args->output.empty()) {
    Fail("name the file to write with -o OUT.webm or -o OUT.mkv.");
    return 1;
  }
  // The extension picks the container, and one that is neither is refused, since there is no
  // option to name it otherwise.
  if (EndsWith(args->output, ".webm")) {
    args->webm = true;
  } else if (EndsWith(args->output, ".mkv")) {
    args->webm = false;
  } else {
    Fail("the output '" + args->output + "' must end in .webm or .mkv.");
    return 1;
  }
  if (args->hasQuality && args->bitRateKbps) {
    Fail("--bitrate and --quality are two ways to set the size; give one.");
    return 1;
  }
  // Reached after the check for quality with bit rate, so that clash is reported first when all
  // three are given.
  if (args->lossless && (args->hasQuality || args->bitRateKbps)) {
    Fail("--lossless keeps every picture exactly; it takes no --quality or --bitrate.");
    return 1;
  }
  if (args->lossless && args->codec != VpxCodec::Vp9) {
    Fail("--lossless needs --codec vp9.");
    return 1;
  }
  return 0;
}

// Where frame n (from 0) starts: n x den / num seconds, exactly, in nanoseconds.
std::uint64_t FrameNs(std::uint64_t n, std::uint32_t num, std::uint32_t den) {
  // Whole seconds and the remainder are scaled apart, because n x den x 1000000000 could overflow
  // 64 bits in a very long movie. At 30000/1001, frame 1 starts at 33366666 ns, and frame 30 has
  // 30030 ticks: one second plus 30 x 1000000000 / 30000, so 1001000000 ns. Each start is computed
  // from n itself, so rounding does not build up. `num` must not be 0.
  const std::uint64_t ticks = n * den;
  return ticks / num * 1000000000ull + ticks % num * 1000000000ull / num;
}

// One sound track: its decoder and its Opus encoder.
struct ExportTrack {
  // Owns the decoder and closes it in the destructor, so the early returns of Export need no
  // clean-up. It is kept behind a unique_ptr, and its address is what the decoder hands to ToOpus.
  ZarnTrackDecoder* decoder = nullptr;
  OpusTrackEncoder opus;
  ZarnTrackInfo info = ZARN_INIT(ZarnTrackInfo);
  ~ExportTrack() { ZarnCloseTrackDecoder(decoder); }
  // The callback the track decoder hands its samples to. The size is in bytes: 4096 bytes of
  // stereo are 1024 sample frames of two 16-bit values. Returning 0 stops the decoding, which
  // Export sees as ZARN_STOPPED.
  static int ToOpus(void* context, const std::int16_t* samples, std::uint32_t bytes) {
    auto* track = static_cast<ExportTrack*>(context);
    return track->opus.Feed(samples, bytes / 2 / track->info.channels) ? 1 : 0;
  }
};

constexpr int kInterrupted = -1;
// Passed on as the command's exit code, the 2 that the help text promises for damaged frames.
constexpr int kDamaged = 2;

using Clock = std::chrono::steady_clock;

// Decodes frame by frame, feeds sound to the Opus encoders and pictures to one or two VPx
// encoders, and joins their packets in writePictures and writeSound. Damage in the movie is
// reported and counted but doesn't end the export with an error; a failing encoder or output does.
// The output is committed at the end, so the returns before that leave it uncommitted.
int Export(const ExportArgs& args) {
  const Clock::time_point started = Clock::now();
  // Lossless implies the stored size, as a doubled picture would no longer be the movie's own.
  const bool stored = args.asStored || args.lossless;
  ZarnOpenSettings settings = ZARN_INIT(ZarnOpenSettings);
  settings.flags = ZARN_NO_THREADS | ZARN_NO_PREFILL | ZARN_HAS_ALPHA;
  OpenedMovie opened;
  std::string error;
  if (!OpenMovieArgument(args.movie, settings, &opened, &error)) {
    Fail(error);
    return 1;
  }
  ZarnMovie* m = opened.movie;
  ZarnMovieInfo info = ZARN_INIT(ZarnMovieInfo);
  ZarnGetMovieInfo(m, &info);
  // Refused early: without a frame there is nothing to encode, and the messages below compute
  // frameCount - 1.
  if (info.frameCount == 0) {
    Fail("'" + args.movie + "' holds no frames.");
    return 1;
  }
  const std::uint32_t num = info.movieRateNumerator, den = info.movieRateDenominator;
  // FrameNs divides by the numerator and the key interval by the denominator, so neither may be
  // zero.
  if (num == 0 || den == 0) {
    Fail("'" + args.movie + "' has no frame rate.");
    return 1;
  }

  ExportPictures pictures;
  if (!pictures.Open(m, stored, &error)) {
    Fail(error);
    return 1;
  }
  if (args.lossless && pictures.scaled()) {
    std::fprintf(stderr, "zrn export: note: --lossless keeps the pictures at their stored size; the player shows "
                         "them at %" PRIu32 "x%" PRIu32 ".\n", info.width, info.height);
  }

  // The library may answer 0 when it can't tell the number of processors; one thread is assumed
  // then.
  const std::uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
  VpxEncoderSettings vs;
  vs.codec = args.codec;
  vs.width = pictures.width();
  vs.height = pictures.height();
  vs.rateNumerator = num;
  vs.rateDenominator = den;
  vs.lossless = args.lossless;
  vs.quality = args.quality;
  vs.bitRateKbps = args.bitRateKbps;
  // The cap of 16 holds for the automatic choice; --threads may go above it.
  vs.threads = args.threads ? args.threads : std::min(hardware, 16u);
  // Five seconds of frames, rounded down: 149 at 30000/1001. A rate such as 1/10 gives 0, raised
  // to 1 because the interval is a divisor in the frame loop.
  const std::uint32_t keyInterval =
      args.hasKeyInterval ? args.keyInterval : static_cast<std::uint32_t>(std::max<std::uint64_t>(1, 5ull * num / den));
  // Alpha is coded as a second video stream with the same settings. It is opened only when the
  // pictures have alpha, and later uses of it are guarded by the same test.
  VpxEncoder video, alpha;
  if (!video.Open(vs, &error) || (pictures.hasAlpha() && !alpha.Open(vs, &error))) {
    Fail(error);
    return 1;
  }

  // Declared after `opened`, so the tracks and their decoders are destroyed before the movie they
  // read from.
  std::vector<std::unique_ptr<ExportTrack>> tracks;
  for (std::uint32_t t = 0; t < info.trackCount; ++t) {
    auto track = std::make_unique<ExportTrack>();
    ZarnGetTrackInfo(m, t, &track->info);
    if (ZarnOpenTrackDecoder(m, t, &track->decoder) != ZARN_OK) {
      Fail("'" + args.movie + "': track " + std::to_string(track->info.id) + ": " + ZarnGetLastErrorText());
      return 1;
    }
    if (!track->opus.Open(track->info.sampleRate, track->info.channels, args.audioBitRateKbps * 1000, &error)) {
      Fail("track " + std::to_string(track->info.id) + ": " + error);
      return 1;
    }
    tracks.push_back(std::move(track));
  }

  OutputFile file;
  // Opened after the movie, the decoders and the encoders have all been accepted, so an export
  // that can't begin does not get as far as its output.
  if (!file.Open(args.output, {opened.path}, &error, OutputOptions{true, "the movie being read"})) {
    Fail(error);
    return 1;
  }
  MatroskaVideoTrack vt;
  vt.codecId = args.codec == VpxCodec::Vp9 ? "V_VP9" : "V_VP8";
  vt.width = pictures.width();
  vt.height = pictures.height();
  // The size the player shows, which differs from the coded size when a scaled movie is exported
  // as stored.
  vt.displayWidth = info.width;
  vt.displayHeight = info.height;
  vt.alpha = pictures.hasAlpha();
  vt.frameNs = FrameNs(1, num, den);
  std::vector<MatroskaAudioTrack> ats;
  for (const auto& track : tracks) {
    MatroskaAudioTrack at;
    at.codecId = "A_OPUS";
    // The id as a plain number; zrn encode reads such names back and keeps them as the track ids.
    at.name = std::to_string(track->info.id);
    // Opus decodes at 48 kHz whatever rate the encoder was fed with, so this is not the rate of
    // the movie's track.
    at.rate = 48000;
    at.channels = track->info.channels;
    at.codecPrivate = track->opus.header();
    at.codecDelayNs = track->opus.codecDelayNs();
    // 80 ms, the time a player should decode ahead of a seek point before Opus sounds right.
    at.seekPreRollNs = 80000000;
    ats.push_back(std::move(at));
  }
  MatroskaWriter writer;
  // The length given here is the movie's full one; Finish gets the length that was really
  // exported, which is shorter when the file breaks off.
  if (!writer.Start(file, args.webm, vt, ats, FrameNs(info.frameCount, num, den), &error)) {
    Fail(error);
    return 1;
  }

  Progress progress("exporting", info.frameCount);
  auto fail = [&](const std::string& text) {
    progress.Clear();
    Fail(text);
    return 1;
  };
  // Sound goes in before the picture it plays with.
  auto writeSound = [&](std::uint64_t beforeNs, bool all) {
    // Writes the packets that start before the given time and leaves later ones queued; with `all`
    // the time is ignored. A packet starting exactly with a picture goes after it. `p` refers into
    // the queue, so it is removed only once written.
    for (std::uint32_t t = 0; t < tracks.size(); ++t) {
      auto& packets = tracks[t]->opus.packets();
      while (!packets.empty() && (all || packets.front().ns < beforeNs)) {
        const OpusPacket& p = packets.front();
        if (!writer.AddAudio(t, p.ns, p.data.data(), p.data.size(), p.discardNs)) return false;
        packets.pop_front();
      }
    }
    return true;
  };
  // The encoders put their new packets into the first pair; the second pair keeps those not yet
  // written between calls.
  std::vector<VpxPacket> coded, codedAlpha;
  std::deque<VpxPacket> waiting, waitingAlpha;
  // A picture is written only together with its alpha, so whichever stream is ahead waits. The
  // pairing goes by position in the queues: both encoders must get the same pictures with the same
  // key frames and return packets in the same order.
  auto writePictures = [&]() {
    for (VpxPacket& p : coded) waiting.push_back(std::move(p));
    for (VpxPacket& p : codedAlpha) waitingAlpha.push_back(std::move(p));
    coded.clear();
    codedAlpha.clear();
    while (!waiting.empty() && (!pictures.hasAlpha() || !waitingAlpha.empty())) {
      const VpxPacket& p = waiting.front();
      // The time comes from the picture's own number, not from when its packet arrives, so a delay
      // in the encoder does not move it.
      const std::uint64_t ns = FrameNs(static_cast<std::uint64_t>(p.picture), num, den);
      if (!writeSound(ns, false)) return false;
      const VpxPacket* a = pictures.hasAlpha() ? &waitingAlpha.front() : nullptr;
      if (!writer.AddVideo(ns, p.key, p.data.data(), p.data.size(), a ? a->data.data() : nullptr,
                           a ? a->data.size() : 0)) {
        return false;
      }
      waiting.pop_front();
      if (a) waitingAlpha.pop_front();
    }
    return true;
  };

  std::uint32_t damaged = 0;
  std::uint32_t frames = 0;
  // `f` counts from 1, while messages, picture numbers and times use f - 1.
  for (std::uint32_t f = 1; f <= info.frameCount; ++f) {
    if (Interrupted()) return kInterrupted;
    // The opened movie already stands at its first frame, so stepping before the first decode
    // would skip it.
    if (f > 1) ZarnNextFrame(m);
    // The movie breaks off here. The frames before it are kept: the code after the loop finishes
    // the file, and the count makes the command return kDamaged.
    if (ZarnDecodeFrame(m) != ZARN_OK) {
      progress.Clear();
      std::fprintf(stderr, "zrn export: '%s': the file ends inside frame %" PRIu32 "; frames %" PRIu32
                           " to %" PRIu32 " are missing.\n", args.movie.c_str(), f - 1, f - 1, info.frameCount - 1);
      ++damaged;
      break;
    }
    // The tracks are not decoded from such a packet, but a picture is still taken and encoded
    // below, so later frames keep their place in time.
    if (!ZarnFramePacketIsWhole(m)) {
      progress.Clear();
      std::fprintf(stderr, "zrn export: '%s': frame %" PRIu32 ": the packet is damaged; the previous picture stays.\n",
                   args.movie.c_str(), f - 1);
      ++damaged;
    } else {
      bool soundDamaged = false;
      for (auto& track : tracks) {
        const ZarnResult part = ZarnDecodeTrackPart(track->decoder, m, ExportTrack::ToOpus, track.get());
        // Stopped means that ToOpus refused the samples, an encoder failure that ends the export.
        // Other bad results are damage in the movie and are only counted.
        if (part == ZARN_STOPPED) return fail("track " + std::to_string(track->info.id) + ": " + track->opus.error());
        if (part != ZARN_OK) {
          progress.Clear();
          std::fprintf(stderr, "zrn export: '%s': frame %" PRIu32 ": the sound of track %" PRIu32 " is damaged.\n",
                       args.movie.c_str(), f - 1, track->info.id);
          soundDamaged = true;
        }
      }
      // Counted once for the frame, however many of its tracks are damaged.
      damaged += soundDamaged ? 1 : 0;
    }
    const ExportPicture& p = pictures.Take(m);
    // With an interval of 150, pictures 0, 150 and 300 are key frames. The alpha stream gets the
    // same flag, so both can be entered at the same place.
    const bool key = (f - 1) % keyInterval == 0;
    if (!video.Encode(p.y, p.yPitch, p.cb, p.cr, p.chromaPitch, f - 1, key, &coded)) return fail(video.error());
    // The alpha plane goes in as luma, with the neutral plane for both chroma planes.
    if (pictures.hasAlpha() &&
        !alpha.Encode(p.alpha, p.yPitch, p.neutral, p.neutral, p.neutralPitch, f - 1, key, &codedAlpha)) {
      return fail(alpha.error());
    }
    if (!writePictures()) return fail("writing '" + args.output + "' failed.");
    // Remembers how many frames were really encoded; after a break it is less than info.frameCount
    // and sets the length of the file.
    frames = f;
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    char speed[48];
    std::snprintf(speed, sizeof speed, "%.1f fps", seconds > 0 ? f / seconds : 0.0);
    progress.Update(f, speed);
  }
  // A call without a picture asks an encoder for the packets it still holds. It must follow the
  // last picture and come before the final writePictures. An empty video error means that the
  // alpha encoder was the one to fail.
  if (!video.Encode(nullptr, 0, nullptr, nullptr, 0, frames, false, &coded) ||
      (pictures.hasAlpha() && !alpha.Encode(nullptr, 0, nullptr, nullptr, 0, frames, false, &codedAlpha))) {
    return fail(video.error().empty() ? alpha.error() : video.error());
  }
  if (!writePictures()) return fail("writing '" + args.output + "' failed.");
  // Finishing an encoder can add last packets to its queue, so this comes before the writeSound
  // that empties the queues regardless of time.
  for (auto& track : tracks) {
    if (!track->opus.Finish()) return fail("track " + std::to_string(track->info.id) + ": " + track->opus.error());
  }
  if (!writeSound(0, true)) return fail("writing '" + args.output + "' failed.");
  if (!writer.Finish(FrameNs(frames, num, den), &error)) return fail(error);
  progress.Clear();
  if (Interrupted()) return kInterrupted;
  // Reached with damaged frames too: the file is kept, and the damage shows only in the message
  // and the exit code.
  if (!file.Commit(&error)) {
    Fail(error);
    return 1;
  }
  if (damaged) {
    std::fprintf(stderr, "zrn export: '%s': exported with errors: %" PRIu32 " damaged frame%s.\n", args.movie.c_str(),
                 damaged, damaged == 1 ? "" : "s");
    return kDamaged;
  }
  return 0;
}

}  // namespace

int RunExportCommand(int argc, char** argv) {
  ExportArgs args;
  const int parsed = ParseArgs(argc, argv, &args);
  // Help counts as success, though nothing was exported.
  if (parsed != 0) return parsed == 2 ? 0 : 1;
  CatchInterrupts();
  const int result = Export(args);  // the output is in place or removed by now
  // Acted on only now, when Export has returned and its decoders, encoders and output file have
  // been destroyed.
  if (result == kInterrupted) EndAsInterrupted();
  return result;
}

}  // namespace zarn::tools
