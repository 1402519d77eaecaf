// zrn decode: decodes every frame of a movie in order, through the library's own
// operations but without waiting for real time, and writes the pictures as
// YUV4MPEG2 streams and one track's sound as a WAV file.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands/commands.h"
#include "tools/media/media_writers.h"
#include "tools/commands/movie_argument.h"
#include "tools/common/output_file.h"
#include "tools/common/pixel_limit.h"
#include "tools/common/progress.h"
#include "tools/common/scaling_names.h"
#include "zarn/zarn.h"
#ifdef ZARN_HAVE_PNG
#include "tools/media/png_writer.h"
#endif

namespace zarn::tools {

namespace {

// Runs a whole movie through the library frame by frame and writes what the options ask for:
// pictures, alpha planes, one track's sound, PNG files, or nothing at all. RunDecodeCommand parses
// the arguments into a DecodeArgs, starts catching interrupts and hands over to Decode, which
// opens the movie, then the outputs, then loops over the frames. In the loop the library's movie
// object holds the current frame, and the sound, picture and PNG steps all read from it, so they
// must follow ZarnDecodeFrame and come before the next ZarnNextFrame. Outputs are committed only
// after the loop, so an early return leaves them uncommitted. Damage is counted along the way and
// decides between exit codes 0 and 2.
constexpr const char* kDecodeHelp =
    "usage: zrn decode MOVIE [--video OUT.y4m] [--alpha OUT.y4m] [--audio OUT.wav] [--track ID]\n"
    "                        [--png DIR [--scale MODE]] [--strict] [--salvage]\n"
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
    "  --strict          stop at the first damaged frame (exit code 1)\n"
    "  --salvage         a file cut short (an unfinished download): decode its frames up\n"
    "                    to the last whole one, and say where it ended\n"
    "  --max-pixels N    the largest picture decoded, in pixels or as WIDTHxHEIGHT\n"
    "                    (default 4096x4096; the format allows 16384x16384)\n"
    "  --help            show this text\n"
    "\n"
    "  MOVIE             a movie file, or FILE|OFFSET for a movie stored OFFSET bytes\n"
    "                    into FILE (quote it for the shell)\n"
    "\n"
    "With no output named the movie is only decoded, which checks that it can be.\n"
    "A damaged frame is written as the player would show and play it: the previous\n"
    "picture for a damaged packet, what its data drew for damaged picture data, and\n"
    "silence (no longer than the frame) for a damaged sound part; each is named on\n"
    "stderr. A sound part never yields more than its track's buffer size.\n"
    "Outputs appear only when the whole decode succeeds; files that were there\n"
    "before are left as they were when it fails or is interrupted.\n"
    "A progress bar is shown on stderr when stderr is a terminal.\n"
    "\n"
    "Exit code 0 on success, 2 when the movie decoded with damaged frames, 1 for bad\n"
    "arguments, unreadable movies (or damaged ones with --strict), a movie without\n"
    "the requested stream, or an output that cannot be written.\n";

// The parsed command line. An empty string means that the option was not given, which is why
// ParseArgs refuses empty output names. The two numbers for which 0 is a real value, trackId and
// scale, have a flag beside them instead.
struct DecodeArgs {
  std::string movie;
  std::string video;
  std::string alpha;
  std::string audio;
  std::string png;
  bool strict = false;
  bool salvage = false;
  bool hasTrack = false;
  std::uint32_t trackId = 0;
  bool hasScale = false;
  std::uint32_t scale = 0;  // the open's scaling mode: 0 the movie's own, 7 none
  std::uint64_t maxPixels = kDefaultMaxPicturePixels;
};

// A --scale name as the open's scaling mode: "movie" the movie's own, "none" the open's
// own value for no scaling, the others as a header names them.
bool OpenScalingNamed(const std::string& name, std::uint32_t* mode) {
  if (name == "movie") {
    *mode = ZARN_SCALE_MOVIE;
    return true;
  }
  // On failure *mode may hold anything, so the caller must look at the result first.
  if (!ScalingModeNamed(name, mode)) return false;
  // A header's 0 means no scaling, but in the open settings 0 means the movie's own mode. Without
  // this step "none" would act like "movie".
  if (*mode == 0) *mode = ZARN_SCALE_NONE;
  return true;
}

void Fail(const std::string& text) { std::fprintf(stderr, "zrn decode: %s\n", text.c_str()); }

// Reads plain decimal digits only: no sign, no spaces, no empty text. *value is written only on
// success. The limit is tested after each digit, so v is at most limit before the next
// multiplication; limit * 10 + 9 must therefore fit in 64 bits, as it does for the 32-bit limit
// used here. With that limit "4294967295" passes and "4294967296" fails on its last digit.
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
    // The options that take an output name share one path below; out stays null for everything
    // else.
    std::string* out = nullptr;
    if (a == "--video") out = &args->video;
    if (a == "--alpha") out = &args->alpha;
    if (a == "--audio") out = &args->audio;
    if (a == "--png") out = &args->png;
    if (a == "--scale") {
      if (i + 1 >= argc || args->hasScale) {
        Fail(args->hasScale ? "--scale is given twice." : "--scale needs a value.");
        return 1;
      }
      const std::string name = argv[++i];
      // hasScale becomes true only for a known name, so it serves both as the result of the lookup
      // and as the mark that catches a second --scale.
      args->hasScale = OpenScalingNamed(name, &args->scale);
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
      const char* value = argv[++i];
      if (out) {
        // A name already stored shows the repeat. This works only because an empty value is
        // rejected just below.
        if (!out->empty()) {
          Fail(a + " is given twice.");
          return 1;
        }
        *out = value;
        if (out->empty()) {
          Fail(a + " needs a file name.");
          return 1;
        }
        continue;
      }
      std::uint64_t id = 0;
      if (args->hasTrack || !ParseNumber(value, 0xFFFFFFFFu, &id)) {
        Fail(args->hasTrack ? "--track is given twice." : "--track needs a decimal track id.");
        return 1;
      }
      args->hasTrack = true;
      args->trackId = static_cast<std::uint32_t>(id);
      continue;
    }
    if (a == "--strict") {
      args->strict = true;
      continue;
    }
    if (a == "--salvage") {
      args->salvage = true;
      continue;
    }
    if (a == "--max-pixels") {
      if (i + 1 >= argc || !ParsePixelLimit(argv[i + 1], &args->maxPixels)) {
        Fail("--max-pixels needs a pixel count or WIDTHxHEIGHT, up to 16384x16384.");
        return 1;
      }
      ++i;
      continue;
    }
    // A lone "-" is not taken as an option; it falls through and becomes the movie argument.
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
  // Checks that involve two options wait until the loop is done, so the order on the command line
  // does not matter: --scale may come before --png.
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
  // Only the single-file outputs are compared; the PNG directory is not among them. A null result
  // means that no name is repeated.
  if (const std::string* repeated = RepeatedOutput({&args->video, &args->alpha, &args->audio})) {
    Fail("two outputs name the same file '" + *repeated + "'.");
    return 1;
  }
  return 0;
}

#ifdef ZARN_HAVE_PNG
// Every picture converted to RGB or RGBA, through the library's conversion, into a
// picture of the movie's (scaled) size, written as one PNG per frame.
class PngFrames {
 public:
  // Must succeed before Frame is called, since it fixes the row length and allocates the one
  // buffer that every frame reuses. Rows are packed without padding: a 640 pixel wide movie gives
  // a pitch of 1920 bytes, or 2560 with alpha.
  bool Open(const std::string& directory, const ZarnMovieInfo& m, std::string* error) {
    if (!folder_.Open(directory, error)) return false;
    alpha_ = m.hasAlpha != 0;
    width_ = m.width;
    height_ = m.height;
    pitch_ = std::size_t{width_} * (alpha_ ? 4 : 3);
    pixels_.assign(pitch_ * height_, 0);
    return true;
  }
  bool Frame(ZarnMovie* m, std::uint32_t index, std::string* error) {
    // Always the whole picture; a tool's conversion is never late (no sound plays).
    const std::uint32_t flags = (alpha_ ? ZARN_RGBA32 : ZARN_RGB24) | ZARN_COPY_WHOLE_FRAME | ZARN_NEVER_SKIP;
    ZarnCopyToSurface(m, pixels_.data(), static_cast<std::ptrdiff_t>(pitch_), height_, 0, 0, flags);
    // The longest name has a ten-digit index: 6 + 10 + 4 characters and the terminator make 21
    // bytes. Indexes above 999999 simply get more digits.
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06" PRIu32 ".png", index);
    std::FILE* file = folder_.NewFile(name, error);
    if (!file) return false;
    std::string reason;
    const bool written = WritePng(file, static_cast<int>(width_), static_cast<int>(height_), alpha_, pixels_.data(),
                                  static_cast<std::ptrdiff_t>(pitch_), &reason);
    // The file is closed even when writing failed, and the writing error then replaces any closing
    // error, as it is the earlier cause.
    const bool closed = folder_.CloseFile(file, error);
    if (!written) *error = std::string("cannot write ") + name + ": " + reason + ".";
    return written && closed;
  }
  bool Commit(std::string* error) { return folder_.Commit(error); }

 private:
  OutputFolder folder_;
  bool alpha_ = false;
  std::uint32_t width_ = 0, height_ = 0;
  std::size_t pitch_ = 0;
  std::vector<std::uint8_t> pixels_;
};
#endif

// The track the player would play (track 0 when playable), or the one with the id.
bool ChooseTrack(const ZarnMovie* movie, const ZarnMovieInfo& m, const DecodeArgs& args, std::uint32_t* track) {
  if (m.trackCount == 0) {
    Fail("the movie has no sound track.");
    return false;
  }
  std::uint32_t t = 0;
  ZarnTrackInfo info = ZARN_INIT(ZarnTrackInfo);
  if (args.hasTrack) {
    // The track count is one past the last index, so it marks "not found" until a match is seen.
    // If several tracks share an id, the first one is taken.
    t = m.trackCount;
    for (std::uint32_t i = 0; i < m.trackCount; ++i) {
      if (ZarnGetTrackInfo(movie, i, &info) == ZARN_OK && info.id == args.trackId) {
        t = i;
        break;
      }
    }
    if (t == m.trackCount) {
      Fail("the movie has no track with id " + std::to_string(args.trackId) + ".");
      return false;
    }
  }
  // Needed for the default track, for which no information has been read yet.
  ZarnGetTrackInfo(movie, t, &info);
  if (!info.playable) {
    Fail("track " + std::to_string(info.id) + " is not marked playable.");
    return false;
  }
  *track = t;
  return true;
}

// The sound of the chosen track, decoded straight from each packet so that nothing is
// dropped (the movie's own sound ring keeps only what fits).
class TrackSound {
 public:
  ~TrackSound() { ZarnCloseTrackDecoder(decoder_); }
  bool Open(const ZarnMovie* movie, std::uint32_t track) {
    return ZarnOpenTrackDecoder(movie, track, &decoder_) == ZARN_OK;
  }
  // The loaded frame's part: ZARN_OK whole, ZARN_ERROR_DAMAGED damaged (silence written
  // for it), ZARN_STOPPED when writing failed.
  ZarnResult Frame(const ZarnMovie* movie, WavWriter* wav) { return ZarnDecodeTrackPart(decoder_, movie, ToWav, wav); }

 private:
  // Called by the library with decoded samples; context is the writer that Frame passed in.
  // Returning 0 stops the decoding of the part, which Frame's caller sees as ZARN_STOPPED.
  static int ToWav(void* context, const std::int16_t* samples, std::uint32_t bytes) {
    return static_cast<WavWriter*>(context)->Samples(samples, bytes) ? 1 : 0;
  }
  ZarnTrackDecoder* decoder_ = nullptr;
};

// An internal result and not an exit code: RunDecodeCommand turns it into the interrupted ending.
constexpr int kInterrupted = -1;
constexpr int kDamaged = 2;

int Decode(const DecodeArgs& args) {
  // No sound output, no background threads: frames are decoded one after another.
  ZarnOpenSettings settings = ZARN_INIT(ZarnOpenSettings);
  settings.flags = ZARN_NO_THREADS | ZARN_NO_PREFILL;
  settings.scalingMode = args.scale;
  // The largest limit the option's message names, 16384x16384, is 268435456 pixels, so it fits in
  // 32 bits.
  settings.maxPicturePixels = static_cast<std::uint32_t>(args.maxPixels);
  // Alpha is asked for only when an output can use it: the alpha stream, or PNG files, which
  // become RGBA.
  if (!args.alpha.empty() || !args.png.empty()) settings.flags |= ZARN_HAS_ALPHA;
  if (args.salvage) settings.flags |= ZARN_SALVAGE;
  OpenedMovie opened;
  std::string error;
  if (!OpenMovieArgument(args.movie, settings, &opened, &error)) {
    // Both hints depend on words in the error text, so rewording those messages where they are
    // made would silently drop the hints.
    if (error.find(kPictureTooLargeText) != std::string::npos) error += " Raise the limit with --max-pixels.";
    if (!args.salvage && error.find("damaged") != std::string::npos) {
      error += " (A file cut short decodes up to its last whole frame with --salvage.)";
    }
    Fail(error);
    return 1;
  }
  const std::vector<std::string> inputs = {opened.path};
  ZarnMovie* m = opened.movie;
  ZarnMovieInfo info = ZARN_INIT(ZarnMovieInfo);
  ZarnGetMovieInfo(m, &info);

  if (!args.alpha.empty() && !info.hasAlpha) {
    Fail("the movie has no alpha planes.");
    return 1;
  }
  std::uint32_t track = 0;
  const bool wantAudio = !args.audio.empty();
  // A --track without --audio is still checked, so a wrong id fails even when no sound is written.
  // Without either option a movie with no tracks is accepted.
  if ((wantAudio || args.hasTrack) && !ChooseTrack(m, info, args, &track)) return 1;
  ZarnTrackInfo trackInfo = ZARN_INIT(ZarnTrackInfo);
  ZarnGetTrackInfo(m, track, &trackInfo);

  // Read before any frame is decoded, because the stream headers need the plane sizes first.
  ZarnPicture geometry = ZARN_INIT(ZarnPicture);
  ZarnGetPicture(m, &geometry);
  Y4mWriter video;
  Y4mWriter alpha;
  WavWriter wav;
  TrackSound sound;
  const Y4mFormat pictures{geometry.width,       geometry.height,         geometry.chromaWidth,
                           geometry.chromaHeight, info.movieRateNumerator, info.movieRateDenominator};
  // The pairs hold pointers, so the copies made by the loop still open the real writers. All
  // outputs are opened before the first frame, so a bad name is reported before time is spent
  // decoding.
  for (auto [name, writer] : {std::pair{&args.video, &video}, std::pair{&args.alpha, &alpha}}) {
    if (!name->empty() && !writer->Open(*name, inputs, pictures, &error)) {
      Fail(error);
      return 1;
    }
  }
  if (wantAudio) {
    if (!sound.Open(m, track)) {
      Fail("track " + std::to_string(trackInfo.id) + ": " + ZarnGetLastErrorText());
      return 1;
    }
    if (!wav.Open(args.audio, inputs, trackInfo.sampleRate, trackInfo.channels, &error)) {
      Fail(error);
      return 1;
    }
  }
#ifdef ZARN_HAVE_PNG
  PngFrames png;
  if (!args.png.empty() && !png.Open(args.png, info, &error)) {
    Fail(error);
    return 1;
  }
#endif

  // Counts the frames that can be read, which may be fewer than the movie declares.
  Progress progress("decoding", info.frameCount);
  std::uint32_t damaged = 0;
  // Names a damaged frame (0-based, as zrn info --frames counts them) once; false when
  // the decode is to stop there (--strict).
  auto report = [&](std::uint32_t frame, const std::string& what) {
    progress.Clear();
    ++damaged;
    if (args.strict) {
      Fail("'" + args.movie + "': " + what + ".");
      return false;
    }
    std::fprintf(stderr, "zrn decode: '%s': frame %" PRIu32 ": %s.\n", args.movie.c_str(), frame, what.c_str());
    return true;
  };
  // f is the number of frames reached, counted from 1, and f - 1 is the index used in messages and
  // PNG names. The first frame is current once the movie is open, so three frames need only two
  // ZarnNextFrame calls.
  for (std::uint32_t f = 1; f <= info.frameCount; ++f) {
    if (Interrupted()) return kInterrupted;
    if (f > 1) ZarnNextFrame(m);
    if (ZarnDecodeFrame(m) != ZARN_OK) {
      // The reader ended: the player stops here too.
      if (args.strict) {
        progress.Clear();
        Fail("'" + args.movie + "': the file ends inside frame " + std::to_string(f - 1) + ".");
        return 1;
      }
      // Counts as one damaged frame however many are lost. If decoding fails at f = 41 of 100, the
      // message names frames 40 to 99 as missing, and frames 0 to 39 are still committed, with
      // exit code 2.
      report(f - 1, "the file ends inside it; frames " + std::to_string(f - 1) + " to " +
                        std::to_string(info.frameCount - 1) + " are missing");
      break;
    }
    // What of the frame is damaged, named once.
    std::string damage;
    // With a broken packet its parts are not examined at all, so one fault is not reported again
    // as sound and picture damage.
    if (!ZarnFramePacketIsWhole(m)) {
      damage = "the packet is damaged (its parts run past its end); the previous picture stays";
    } else {
      if (wantAudio) {
        const ZarnResult part = sound.Frame(m, &wav);
        // A failed write ends the decode, unlike a damaged part, which is reported and passed
        // over.
        if (part == ZARN_STOPPED || !wav.ok()) {
          progress.Clear();
          Fail(wav.tooLong() ? "the sound is too long for a WAV file." : "writing '" + wav.path() + "' failed.");
          return 1;
        }
        if (part != ZARN_OK) damage = "the sound of frame " + std::to_string(f - 1) + " is damaged";
      }
      if (!ZarnFramePictureIsWhole(m)) {
        // Sound and picture damage are joined into one text, so a frame with both is counted once.
        damage += (damage.empty() ? "" : "; ") + std::string("the picture data is damaged (it does not hold the "
                                                             "whole picture); what it drew stays");
      }
    }
    // Under --strict this returns before the frame's picture is written, and nothing is committed.
    if (!damage.empty() && !report(f - 1, damage)) return 1;
    ZarnPicture picture = ZARN_INIT(ZarnPicture);
    // Fetched for damaged frames too, so every frame that gets this far adds exactly one picture
    // and the streams keep their timing.
    ZarnGetPicture(m, &picture);
    if (!args.video.empty() &&
        !video.Frame(picture.luma, picture.lumaPitch, picture.cb, picture.cr, picture.chromaPitch)) {
      progress.Clear();
      Fail("writing '" + args.video + "' failed.");
      return 1;
    }
    // The alpha plane goes in as luma and uses the luma pitch. The null chroma planes stand for
    // the neutral chroma the help text describes.
    if (!args.alpha.empty() && !alpha.Frame(picture.alpha, picture.lumaPitch, nullptr, nullptr, 0)) {
      progress.Clear();
      Fail("writing '" + args.alpha + "' failed.");
      return 1;
    }
#ifdef ZARN_HAVE_PNG
    if (!args.png.empty() && !png.Frame(m, f - 1, &error)) {
      progress.Clear();
      Fail(error);
      return 1;
    }
#endif
    progress.Update(f);
  }
  progress.Clear();
  // The loop tests only at the start of a frame, so an interrupt during the last one is caught
  // here, before anything is committed.
  if (Interrupted()) return kInterrupted;
  bool ok = true;
  // Generic because the writers are unrelated types that share only a Commit taking an error
  // string. After the first failure ok is false and the remaining outputs are not committed.
  auto commit = [&](bool wanted, auto& writer) {
    if (wanted && ok && !writer.Commit(&error)) {
      Fail(error);
      ok = false;
    }
  };
  commit(!args.video.empty(), video);
  commit(!args.alpha.empty(), alpha);
  commit(wantAudio, wav);
#ifdef ZARN_HAVE_PNG
  commit(!args.png.empty(), png);
#endif
  if (!ok) return 1;
  // Informs without changing the exit code: a salvaged movie whose frames are all whole still ends
  // with 0. The full length is estimated from the average frame time, so 40 of 100 frames lasting
  // 4000 ms print as 4.0 of 10.0 seconds. The test for zero frames avoids a division by zero.
  if (info.frameCount < info.declaredFrames) {
    std::fprintf(stderr,
                 "zrn decode: '%s' is cut short: it ended at frame %" PRIu32 " of %" PRIu32 " (%.1f of %.1f seconds).\n",
                 args.movie.c_str(), info.frameCount, info.declaredFrames,
                 static_cast<double>(info.duration) / 1000,
                 info.frameCount != 0 ? static_cast<double>(info.duration) * info.declaredFrames / info.frameCount / 1000 : 0.0);
  }
  // Not reached with --strict after damage, since that has already returned 1.
  if (damaged) {
    std::fprintf(stderr, "zrn decode: '%s': decoded with errors: %" PRIu32 " damaged frame%s.\n", args.movie.c_str(),
                 damaged, damaged == 1 ? "" : "s");
    return kDamaged;
  }
  return 0;
}

}  // namespace

int RunDecodeCommand(int argc, char** argv) {
  DecodeArgs args;
  const int parsed = ParseArgs(argc, argv, &args);
  // Showing the help is a success, while ParseArgs has already printed the reason for an error.
  if (parsed != 0) return parsed == 2 ? 0 : 1;
  CatchInterrupts();
  const int result = Decode(args);  // every output is in place or removed by now
  // Done only after Decode has returned, so the destructors of its writers and of the movie have
  // already run.
  if (result == kInterrupted) EndAsInterrupted();
  return result;
}

}  // namespace zarn::tools
