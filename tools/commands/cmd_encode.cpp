// zrn encode: reads pictures (YUV4MPEG2 or PNG) and sound (WAV), codes them with our
// encoder and writes a ZRN movie, the sound of each frame coded before its picture is
// handed to the movie writer.
#include <algorithm>
#include <filesystem>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "encoder/video/first_pass_notes.h"
#include "encoder/video/video_encoder.h"
#include "format/format.h"
#include "format/movie_output.h"
#include "format/movie_writer.h"
#include "tools/commands/commands.h"
#include "tools/common/decimal.h"
#include "tools/common/input_file.h"
#include "tools/commands/encode_options.h"
#include "tools/commands/encode_summary.h"
#include "tools/media/media_writers.h"
#include "tools/common/output_file.h"
#include "tools/common/pixel_limit.h"
#include "tools/common/progress.h"
#include "tools/commands/sound_track.h"
#include "tools/media/video_input.h"
#ifdef ZARN_HAVE_WEBM
#include "tools/media/webm_sound_input.h"
#include "tools/media/webm_video_input.h"
#endif

namespace zarn::tools {

namespace {

// Encode returns this beside 0 and 1, so an interrupted run is told apart from a failed one.
// RunEncodeCommand acts on it after Encode's local objects, the output files among them, are gone.
constexpr int kInterrupted = -1;
// The range check compares the numerator with this many times the denominator, so 120000/1001
// passes and 121/1 does not.
constexpr std::uint32_t kMostFps = 120;
constexpr OutputOptions kMovieOutput{true, "one of the inputs"};
constexpr OutputOptions kSideOutput{false, "one of the inputs"};

using Clock = std::chrono::steady_clock;

// A steady clock is not moved when the system time is set, so the speed and the time left stay
// sensible.
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The sample frame at which frame `frames` starts: frames x rate x den / num, exactly.
std::uint64_t SampleAt(std::uint64_t frames, std::uint32_t rate, std::uint32_t num, std::uint32_t den) {
  // The whole part and the remainder are scaled apart to keep the products small: the remainder is
  // below num, so its product with rate fits 64 bits. At 30000/1001 and 48000 Hz, frame 1 gives
  // 1001 x 48000 / 30000 = 1601 (rounded down from 1601.6) and frame 5 gives 8008. As the count
  // from the start goes in, the rounding does not add up over frames; five steps of 1601 would end
  // at 8005.
  const std::uint64_t scaled = frames * den;
  return scaled / num * rate + scaled % num * rate / num;
}

// The progress line's figures: speed, running bit rate, time left.
std::string ProgressText(std::uint32_t done, std::uint32_t total, double elapsed, std::uint64_t bytes,
                         double movieSeconds) {
  char text[96];
  const double fps = elapsed > 0 ? done / elapsed : 0;
  // The length returned is where the time left is appended. 250000 bytes over 2 seconds of movie
  // read as 1000 kbit/s; at zero seconds a zero is shown in place of a division by zero.
  int at = std::snprintf(text, sizeof text, "%.1f fps  %.0f kbit/s", fps,
                         movieSeconds > 0 ? static_cast<double>(bytes) * 8 / movieSeconds / 1000 : 0.0);
  // A total of 0, or one already reached, leaves the time out; so does a speed of zero, which is
  // divided by below.
  if (total > done && fps > 0 && at > 0) {
    // Rounded to the nearest second: 80 of 180 frames done in 10 s is 8 fps, the 100 left take
    // 12.5 s, shown as 0:13.
    const auto left = static_cast<std::uint32_t>((total - done) / fps + 0.5);
    std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), "  %" PRIu32 ":%02" PRIu32 " left",
                  left / 60, left % 60);
  }
  return text;
}

// Whether the file starts as an EBML document does (WebM, Matroska). Only a regular
// file is looked into: what is read from a pipe would be gone for its reader.
bool IsEbmlFile(const std::string& path) {
  // With an error code passed in, a path that does not exist yields false instead of an exception.
  // The ordinary reader then gets the name and reports the problem.
  std::error_code code;
  std::FILE* file = path == "-" || !std::filesystem::is_regular_file(std::filesystem::path(path), code)
                        ? nullptr
                        : std::fopen(path.c_str(), "rb");
  if (!file) return false;
  unsigned char head[4] = {};
  // These four bytes open every EBML document. The count read is tested first, so a shorter file
  // is simply not EBML.
  const bool ebml = std::fread(head, 1, 4, file) == 4 && head[0] == 0x1A && head[1] == 0x45 && head[2] == 0xDF &&
                    head[3] == 0xA3;
  std::fclose(file);
  return ebml;
}

// Pictures from any input: WebM and Matroska files through their own reader.
std::unique_ptr<VideoInput> OpenPictures(const EncodeOptions& o, const std::string& name, bool asAlpha,
                                         std::string* error) {
  // The content decides which reader is used, not the file's extension. Whatever is not EBML,
  // standard streams included, goes to the general reader.
  if (!IsEbmlFile(name)) return OpenVideoInput(name, error, asAlpha);
#ifdef ZARN_HAVE_WEBM
  // The alpha input comes through here too, so when it is a WebM file it is cut at the same start
  // and length as the pictures.
  WebmPart part;
  part.startNs = o.startNs;
  part.durationNs = o.durationNs;
  // Without --rate the part keeps its own default rate fields.
  if (o.hasRate) {
    part.rateNumerator = o.rateNumerator;
    part.rateDenominator = o.rateDenominator;
  }
  return OpenWebmVideo(name, part, error);
#else
  (void)o;
  *error = "'" + name + "': WebM and Matroska input is not in this build of zrn (the Linux build has it).";
  return nullptr;
#endif
}

// Sound from a WAV file, or from audio track `number` (from 1) of a WebM/Matroska file.
std::unique_ptr<SoundInput> OpenSound(const std::string& name, std::uint32_t number, std::uint64_t startNs,
                                      std::string* error) {
  if (!IsEbmlFile(name)) return OpenWavSound(name, error);
#ifdef ZARN_HAVE_WEBM
  // Callers count tracks from 1 and the reader from 0, so `number` must be at least 1: a 0 would
  // wrap round to the largest value.
  return OpenWebmSound(name, number - 1, startNs, error);
#else
  (void)number;
  (void)startNs;
  *error = "'" + name + "': WebM and Matroska input is not in this build of zrn (the Linux build has it).";
  return nullptr;
#endif
}

// The pictures, the alpha source and the sound tracks, opened and checked together.
struct Inputs {
  // Filled by OpenInputs and kept for the whole of Encode. `alpha` stays null without an alpha
  // input; `withAlpha` says whether the movie gets alpha planes, from either source. `files`
  // gathers the input paths, which each output is given when it is opened. The rate starts as 30/1
  // and stays so when neither the command nor the pictures give one.
  std::unique_ptr<VideoInput> video;
  std::unique_ptr<VideoInput> alpha;
  std::vector<std::unique_ptr<SoundTrack>> tracks;
  std::vector<std::string> files;
  bool withAlpha = false;
  std::uint32_t rateNumerator = 30, rateDenominator = 1;
};

// Opens and checks in order: pictures, alpha, size, rate, then sound. On a failure the reason has
// been printed and *in may be partly filled, so the caller must give up.
bool OpenInputs(const EncodeOptions& o, Inputs* in) {
  std::string error;
  const bool webm = IsEbmlFile(o.input);
  if ((o.hasStart || o.hasDuration) && !webm) {
    EncodeFail("--start and --duration take a part of a WebM or Matroska input; '" + o.input + "' is not one.");
    return false;
  }
  in->video = OpenPictures(o, o.input, false, &error);
  if (!in->video) {
    EncodeFail(error);
    return false;
  }
  if (!o.alphaInput.empty()) {
    in->alpha = OpenPictures(o, o.alphaInput, true, &error);
    if (!in->alpha) {
      EncodeFail(error);
      return false;
    }
    // NextPicture puts the alpha input's luma plane straight into the picture as its alpha,
    // without scaling, so the two sizes have to be equal.
    if (in->alpha->width() != in->video->width() || in->alpha->height() != in->video->height()) {
      EncodeFail("the alpha input '" + o.alphaInput + "' is " + std::to_string(in->alpha->width()) + "x" +
                 std::to_string(in->alpha->height()) + " pixels, the pictures " + std::to_string(in->video->width()) +
                 "x" + std::to_string(in->video->height()) + ".");
      return false;
    }
  }
  // Multiplied in 64 bits: 65536 x 65536 would come out as 0 in 32 bits and pass the limit.
  const std::uint64_t pixels = std::uint64_t{in->video->width()} * in->video->height();
  if (pixels > o.maxPixels) {
    EncodeFail("'" + o.input + "' is " + std::to_string(in->video->width()) + "x" +
               std::to_string(in->video->height()) + " pixels, more than the " + PixelLimitText(o.maxPixels) +
               " read (raise the limit with --max-pixels).");
    return false;
  }
  // --no-alpha wins over both sources. A separate alpha input is then still read along with the
  // pictures, but the encoder is told there is no alpha.
  in->withAlpha = !o.noAlpha && (in->alpha || in->video->hasAlpha());
  if (!o.reconstructionAlpha.empty() && !in->withAlpha) {
    EncodeFail("--reconstruction-alpha: the movie has no alpha planes (the input has none; see --alpha-input).");
    return false;
  }
  // The order matters: --rate comes first, so it also rescues an input whose stated rate is
  // unusable. Next comes the input's own rate, and last the 30/1 already in place, with a note
  // when the input reports its rate as missing.
  if (o.hasRate) {
    in->rateNumerator = o.rateNumerator;
    in->rateDenominator = o.rateDenominator;
  } else if (!in->video->invalidRate().empty()) {
    EncodeFail("'" + o.input + "' states the frame rate '" + in->video->invalidRate() +
               "', which is no frame rate; choose one with --rate.");
    return false;
  } else if (in->video->rateNumerator() != 0) {
    in->rateNumerator = in->video->rateNumerator();
    in->rateDenominator = in->video->rateDenominator();
  } else if (in->video->rateMissing()) {
    std::fprintf(stderr, "zrn encode: note: '%s' states no frame rate; it is encoded at %u frames per second "
                 "(choose another with --rate).\n", o.input.c_str(), in->rateNumerator / in->rateDenominator);
  }
  const std::uint64_t num = in->rateNumerator, den = in->rateDenominator;
  // Compared without dividing, so no rounding lets a rate slip over either limit: 30000/1001
  // passes, 1/2 is below one frame per second and fails. The denominator is 64 bits wide here, so
  // its product with kMostFps cannot overflow.
  if (num < den || num > kMostFps * den) {
    EncodeFail("the frame rate " + std::to_string(num) + "/" + std::to_string(den) + (o.hasRate ? "" : " of the input") +
               " is out of range: 1 to " + std::to_string(kMostFps) + " frames per second" +
               (o.hasRate ? "." : " (choose one with --rate)."));
    return false;
  }
  encoder::AudioEncoderSettings rates;
  // A bit rate takes precedence over a quality; with neither, the encoder's own defaults stand.
  // The same settings go to every track.
  if (o.audioBitRateKbps != 0) {
    rates.mode = encoder::AudioRateMode::BitRate;
    rates.bitRate = o.audioBitRateKbps * 1000;
  } else if (o.hasAudioQuality) {
    rates.quality = o.audioQuality;
  }
  in->files = in->video->files();
  if (in->alpha) in->files.insert(in->files.end(), in->alpha->files().begin(), in->alpha->files().end());
  // The sound tracks named, or every audio track of a WebM input: tracks named by a
  // number (as zrn export names them) keep it as their id when all of them are.
  std::vector<std::string> names = o.audio;
  // The three lists run in step: entry t of each describes the same track, so whatever adds to one
  // must add to the others.
  std::vector<std::uint32_t> numbers = o.audioTracks, ids = o.trackIds;
#ifdef ZARN_HAVE_WEBM
  // Done only when no sound was named; a single --audio or --audio-track turns the automatic
  // choice off.
  if (names.empty() && webm) {
    const std::vector<std::string> trackNames = WebmAudioTrackNames(o.input);
    std::vector<std::uint32_t> named;
    for (const std::string& n : trackNames) {
      std::uint32_t id = 0;
      // The first name that is no number, or repeats an earlier one, ends the loop and leaves
      // `named` shorter than the list. That shortness is what the next loop tests.
      if (!ParseDecimal(n, 0xFFFFFFFFu, &id) || std::find(named.begin(), named.end(), id) != named.end()) break;
      named.push_back(id);
    }
    // The names "7" and "9" give the ids 7 and 9; "7" and "7" give 0 and 1, since ids taken from
    // names must all be usable or none is used.
    for (std::uint32_t t = 0; t < trackNames.size(); ++t) {
      names.emplace_back();
      numbers.push_back(t + 1);
      ids.push_back(named.size() == trackNames.size() ? named[t] : t);
    }
  }
#endif
  for (std::size_t t = 0; t < names.size(); ++t) {
    // An empty name stands for the input itself, whether it was added just above or came with the
    // options.
    const bool fromInput = names[t].empty();
    if (fromInput && !webm) {
      EncodeFail("--audio-track takes a track of a WebM or Matroska input; '" + o.input + "' is not one.");
      return false;
    }
    const std::string& name = fromInput ? o.input : names[t];
    // The start time is applied only to the input's own tracks, to keep them in line with the cut
    // pictures. Sound from a separate file plays from its beginning.
    std::unique_ptr<SoundInput> sound = OpenSound(name, numbers[t], fromInput ? o.startNs : 0, &error);
    auto track = std::make_unique<SoundTrack>();
    // Open is not reached with a null sound, and either call leaves its reason in the same
    // `error`. The track takes the sound over.
    if (!sound || !track->Open(std::move(sound), ids[t], rates, &error)) {
      EncodeFail(error);
      return false;
    }
    in->tracks.push_back(std::move(track));
    // The input's own path needs no second entry; the list began with the files of the video
    // input.
    if (!fromInput) in->files.push_back(name);
  }
  return true;
}

// Two outputs of one command must be two files.
bool OutputsDiffer(const EncodeOptions& o) {
  // The notes are an output of the first pass, and the second's input.
  if (const std::string* repeated = RepeatedOutput({&o.output, &o.reconstruction, &o.reconstructionAlpha, &o.stats})) {
    EncodeFail("two outputs name the same file '" + *repeated + "'.");
    return false;
  }
  return true;
}

// The first pass's notes for a second pass: read, checked against these pictures.
constexpr std::uint64_t kLargestNotes = 512u << 20;

// Checks the size and the rate of the noted movie, which are known now. The number of frames can't
// be compared until the pictures have run out, so Encode does that at its end.
bool ReadNotes(const EncodeOptions& o, const Inputs& in, encoder::FirstPassNotes* notes) {
  InputFile file;
  if (!file.Open(o.stats)) {
    EncodeFail("cannot read the first pass's notes '" + o.stats + "'.");
    return false;
  }
  // Tested before the text is allocated, as the file's size decides how much memory is taken.
  if (file.size() > kLargestNotes) {
    EncodeFail("'" + o.stats + "' is too large to be a first pass's notes.");
    return false;
  }
  std::string text(static_cast<std::size_t>(file.size()), '\0');
  std::string error;
  if (!file.ReadAt(0, text.data(), text.size())) {
    EncodeFail("cannot read the first pass's notes '" + o.stats + "'.");
    return false;
  }
  if (!encoder::ReadFirstPassNotes(text, notes, &error)) {
    EncodeFail("'" + o.stats + "', " + error + ".");
    return false;
  }
  // Rates are compared by cross products, so 30/1 and 60/2 count as equal (30 x 2 = 60 x 1).
  if (notes->width != in.video->width() || notes->height != in.video->height() ||
      std::uint64_t{notes->rateNumerator} * in.rateDenominator != std::uint64_t{in.rateNumerator} * notes->rateDenominator) {
    EncodeFail("'" + o.stats + "' notes a movie of " + std::to_string(notes->width) + "x" +
               std::to_string(notes->height) + " at " + std::to_string(notes->rateNumerator) + "/" +
               std::to_string(notes->rateDenominator) + " fps, not these pictures.");
    return false;
  }
  return true;
}

// The preset is filled in first and the options are laid over it; the other way round it would
// overwrite them. A field guarded by a test keeps the preset's value when its option was not
// given. `notes` holds frames only in a second pass.
encoder::VideoEncoderSettings VideoSettings(const EncodeOptions& o, const Inputs& in,
                                            const encoder::FirstPassNotes& notes) {
  using encoder::VideoPreset;
  // 0 is fast and 2 is best; whatever else arrives counts as the default preset.
  const VideoPreset preset = o.preset == 0 ? VideoPreset::Fast : o.preset == 2 ? VideoPreset::Best : VideoPreset::Default;
  encoder::VideoEncoderSettings s = encoder::VideoEncoderPreset(preset, in.video->width(), in.video->height());
  s.revision = o.revision;
  s.grayscale = o.grayscale;
  s.alpha = in.withAlpha;
  s.rateNumerator = in.rateNumerator;
  s.rateDenominator = in.rateDenominator;
  s.bitRateKbps = o.bitRateKbps;
  if (o.hasQuality) s.quality = o.quality;
  if (o.hasKeyInterval) s.keyInterval = o.keyInterval;
  s.sceneCuts = o.sceneCuts;
  if (o.threads != 0) s.threads = o.threads;
  if (o.visual) s.adaptiveQuantization = encoder::kVisualAdaptiveQuantization;
  s.pass = o.pass;
  s.firstPass = notes.frames;
  return s;
}

// The reconstruction as YUV4MPEG2: Cb as U and Cr as V, whichever plane holds them.
bool WriteReconstruction(Y4mWriter& y4m, const encoder::EncodedVideoFrame& f, bool grayscale, bool firstIsCb) {
  // The output wants Cb before Cr, so the two planes trade places when the first one holds Cr.
  const std::uint8_t* cb = firstIsCb ? f.reconstruction.firstChroma : f.reconstruction.secondChroma;
  const std::uint8_t* cr = firstIsCb ? f.reconstruction.secondChroma : f.reconstruction.firstChroma;
  // Grayscale passes null chroma planes. Otherwise the chroma rows lie half a luma pitch apart.
  return y4m.Frame(f.reconstruction.luma, f.lumaPitch, grayscale ? nullptr : cb, grayscale ? nullptr : cr,
                   f.lumaPitch / 2);
}

// Reads the next picture, with its alpha from the alpha input: 1, 0 after the last
// picture, -1 with *error. `done` pictures were read before.
int NextPicture(const EncodeOptions& o, Inputs& in, std::uint32_t done, InputPicture& picture,
                InputPicture& alphaPicture, std::string* error) {
  // The reader returns false both at the end and on a failure, and only the text tells them apart.
  // *error must therefore be empty on entry: leftover text would turn a normal end into a failure.
  if (!in.video->Next(picture, error)) return error->empty() ? 0 : -1;
  if (in.alpha) {
    if (!in.alpha->Next(alphaPicture, error)) {
      // An alpha input that ends early is an error, unlike one that runs on, which Encode merely
      // notes after the last picture.
      if (error->empty()) {
        *error = "the alpha input '" + o.alphaInput + "' has fewer pictures (" + std::to_string(done) +
                 ") than the pictures.";
      }
      return -1;
    }
    // The luma of the alpha picture becomes the alpha plane, replacing one the picture brought
    // itself. Swapping avoids a copy and hands the old buffer back for the next read.
    picture.alpha.swap(alphaPicture.y);
    picture.hasAlpha = true;
  }
  return 1;
}

// Runs one pass from start to end: inputs checked, first picture read, encoder and outputs opened,
// then pictures sent in and coded frames drawn out, with `put` adding sound and picture to the
// movie. Outputs are committed in the last steps, so a return before that leaves them uncommitted.
// Returns 0, 1 after a printed error, or kInterrupted.
int Encode(const EncodeOptions& o) {
  const Clock::time_point started = Clock::now();
  Inputs in;
  if (!OutputsDiffer(o) || !OpenInputs(o, &in)) return 1;
  VideoInput& video = *in.video;
  encoder::FirstPassNotes firstPass;
  if (o.pass == 2 && !ReadNotes(o, in, &firstPass)) return 1;
  // The first picture is read whole before anything is made for the movie: the memory
  // the encoder takes then follows a picture that is really there, not a header.
  std::string error;
  InputPicture picture, alphaPicture;
  int got = NextPicture(o, in, 0, picture, alphaPicture, &error);
  if (got <= 0) {
    EncodeFail(got < 0 ? error : "'" + o.input + "' holds no pictures.");
    return 1;
  }
  // Made after the inputs are settled, since its settings take the final size, rate and alpha
  // choice from them. Whether it accepted them shows in Ready.
  encoder::VideoEncoder encoder(VideoSettings(o, in, firstPass));
  if (!encoder.Ready()) {
    EncodeFail(encoder.Error());
    return 1;
  }
  // In these two revisions the first chroma plane is Cb, in the others Cr. The reconstruction and
  // the summary both depend on it.
  const bool firstIsCb = o.revision == 'f' || o.revision == 'g';

  OutputFile file;
  if (!file.Open(o.output, in.files, &error, kMovieOutput)) {
    EncodeFail(error);
    return 1;
  }
  // The first pass's notes, a line a frame.
  OutputFile statsFile;
  if (o.pass == 1) {
    if (!statsFile.Open(o.stats, in.files, &error, kSideOutput)) {
      EncodeFail(error);
      return 1;
    }
    const std::string header = encoder::FirstPassHeader(video.width(), video.height(), in.rateNumerator,
                                                         in.rateDenominator);
    statsFile.Write(header.data(), header.size());
  }
  FileMovieOutput output(file.file());
  MovieWriterSettings ws;
  ws.revision = o.revision;
  ws.width = video.width();
  ws.height = video.height();
  ws.rateNumerator = in.rateNumerator;
  ws.rateDenominator = in.rateDenominator;
  // The encoder decides its own flags, so it has to be ready before the movie's header is written;
  // the scaling mode is put beside them.
  ws.flags = encoder.HeaderFlags() | (o.scalingMode << ScalingModeShift);
  for (const auto& track : in.tracks) ws.tracks.push_back(track->WriterTrack());
  ws.expectedFrames = video.expectedFrames();
  MovieWriter writer;
  if (!writer.Start(output, ws)) {
    EncodeFail(writer.error());
    return 1;
  }
  // A track's index here must match its place in ws.tracks, which was filled in the same order
  // from the same list.
  for (std::uint32_t t = 0; t < in.tracks.size(); ++t) in.tracks[t]->Attach(writer, t);

  Y4mWriter reconstruction, reconstructionAlpha;
  // The chroma size is rounded up, so an odd width such as 5 gets 3 chroma columns.
  const Y4mFormat reconstructed{video.width(),    video.height(),    (video.width() + 1) / 2, (video.height() + 1) / 2,
                                in.rateNumerator, in.rateDenominator};
  // An empty name means that this reconstruction was not asked for, and its writer stays unopened.
  for (auto [name, y4m] :
       {std::pair{&o.reconstruction, &reconstruction}, std::pair{&o.reconstructionAlpha, &reconstructionAlpha}}) {
    if (!name->empty() && !y4m->Open(*name, in.files, reconstructed, &error, kSideOutput)) {
      EncodeFail(error);
      return 1;
    }
  }

  EncodeSummary summary;
  summary.Start(video.width(), video.height(), in.rateNumerator, in.rateDenominator, o.grayscale, in.withAlpha,
                firstIsCb);
  Progress progress("encoding", video.expectedFrames());
  // Starting from `started` holds the first progress line back until a quarter of a second has
  // passed.
  Clock::time_point shown = started;
  encoder::EncodedVideoFrame frame;
  std::uint64_t audioBytes = 0;
  // Clears the progress line first, so the message does not land in the middle of it. For use from
  // here on; the returns above come before there is a progress line.
  auto fail = [&](const std::string& text) {
    progress.Clear();
    EncodeFail(text);
    return 1;
  };
  // Frames come out of the encoder some pictures after their own went in; each is
  // written with the sound up to its end.
  std::uint32_t count = 0;
  // Takes one coded frame and returns 0 or the command's exit status, which `drain` passes on.
  auto put = [&](const encoder::EncodedVideoFrame& f) -> int {
    summary.AddFrame(f);
    if (o.pass == 1) {
      const std::string line = encoder::FirstPassLine(f.number, f.stats.firstPass);
      if (!statsFile.Write(line.data(), line.size())) return fail("writing '" + o.stats + "' failed.");
    }
    if (!o.reconstruction.empty() && !WriteReconstruction(reconstruction, f, o.grayscale, firstIsCb)) {
      return fail("writing '" + o.reconstruction + "' failed.");
    }
    if (!o.reconstructionAlpha.empty() &&
        !reconstructionAlpha.Frame(f.reconstructionAlpha, f.lumaPitch, nullptr, nullptr, 0)) {
      return fail("writing '" + o.reconstructionAlpha + "' failed.");
    }
    ++count;
    // The sound up to this frame's end goes first; the writer keeps it ahead.
    audioBytes = 0;
    // `count` already includes this frame, so the sound goes up to its end, not its start: at 25
    // fps and 48000 Hz the first frame asks for 1920 samples. The sum of coded bytes is taken
    // afresh each time because a track's figure is its running total; adding to the old sum would
    // count sound twice.
    for (const auto& track : in.tracks) {
      const TrackSummary& t = track->summary();
      if (!track->FeedUntil(SampleAt(count, t.rate, in.rateNumerator, in.rateDenominator), &error)) return fail(error);
      audioBytes += t.codedBytes;
    }
    if (!writer.AddFrame(f.data, f.size, f.keyFrame)) return fail(writer.error());
    // Redrawn at most four times a second, however fast the frames come.
    if (SecondsSince(shown) >= 0.25) {
      shown = Clock::now();
      progress.Update(count, ProgressText(count, video.expectedFrames(), SecondsSince(started),
                                          summary.pictureBytes() + audioBytes, summary.seconds()));
    }
    return 0;
  };
  // ReceiveFrame gives false both when nothing more is ready and when coding failed, so the error
  // text must be looked at after the loop.
  auto drain = [&]() -> int {
    while (encoder.ReceiveFrame(frame)) {
      if (const int status = put(frame); status != 0) return status;
    }
    if (encoder.Error()[0] != '\0') return fail(std::string("encoding failed: ") + encoder.Error());
    return 0;
  };
  // Counts pictures sent in, while `count` counts frames written. The two differ while the encoder
  // holds frames back.
  std::uint32_t pictures = 0;
  // The first round uses the picture read before the encoder was made; reading one here first
  // would lose it.
  for (; got > 0; got = NextPicture(o, in, pictures, picture, alphaPicture, &error)) {
    if (Interrupted()) return kInterrupted;
    if (!encoder.SendPicture(EncoderPicture(picture, in.withAlpha))) return fail(std::string("encoding failed: ") + encoder.Error());
    ++pictures;
    if (const int status = drain(); status != 0) return status;
  }
  if (got < 0) return fail(error);
  // Tells the encoder that no more pictures follow, so the second drain gets the frames it still
  // holds. Without it the last ones would be missing from the movie.
  encoder.EndPictures();
  if (const int status = drain(); status != 0) return status;
  if (count == 0) return fail("'" + o.input + "' holds no pictures.");
  // A different count is only noted: the size and rate were already matched, and the movie is
  // still finished.
  if (o.pass == 2 && firstPass.frames.size() != count) {
    progress.Clear();
    std::fprintf(stderr, "zrn encode: note: the first pass noted %zu frames, these pictures are %" PRIu32
                         "; the rate was planned for the first pass's.\n", firstPass.frames.size(), count);
  }
  // The alpha entry may be null and then has no notes.
  for (const VideoInput* input : {in.video.get(), in.alpha.get()}) {
    const std::string notes = input ? input->Notes() : std::string();
    progress.Clear();
    for (std::size_t at = 0; at < notes.size();) {
      // For the last line find gives npos, which min turns into the text's end. With "a\nb" the
      // lines are 0 to 1 and 2 to 3, and `at` becomes 4, which ends the loop.
      const std::size_t end = std::min(notes.find('\n', at), notes.size());
      std::fprintf(stderr, "zrn encode: %s\n", notes.substr(at, end - at).c_str());
      at = end + 1;
    }
  }
  // Reading one picture further is what shows the surplus; its content is not used.
  if (in.alpha && in.alpha->Next(alphaPicture, &error)) {
    progress.Clear();
    std::fprintf(stderr, "zrn encode: note: the alpha input has more pictures than the pictures; the rest is left out.\n");
  }
  std::vector<TrackSummary> tracks;
  for (const auto& track : in.tracks) {
    // Each track is told the movie's length in its own sample rate. This comes after the last
    // frame, when `count` is final, and before the writer finishes; the summary is copied
    // afterwards to take in what End adds.
    if (!track->End(SampleAt(count, track->summary().rate, in.rateNumerator, in.rateDenominator), &error)) {
      return fail(error);
    }
    tracks.push_back(track->summary());
  }
  if (!writer.Finish()) return fail(writer.error());
  progress.Clear();

  // The peak second, from the index as written.
  const std::uint32_t frames = writer.framesWritten();
  // Four bytes an entry, one entry more than there are frames.
  std::vector<std::uint8_t> index(4 * (std::size_t{frames} + 1));
  PeakRate peak;
  // The index lies behind the header and 12 bytes for each track, so with two tracks it starts 24
  // bytes after the header. If it can't be read, the peak keeps its default and the encode still
  // succeeds.
  if (output.ReadAt(kMovieHeaderSize + 12ull * tracks.size(), index.data(), static_cast<std::uint32_t>(index.size()))) {
    std::vector<std::uint32_t> entries(frames + 1);
    for (std::size_t k = 0; k < entries.size(); ++k) {
      // Lowest byte first: 10 27 00 00 is 10000. The top byte is widened to unsigned before the
      // shift, as 128 or more shifted by 24 would not fit an int.
      entries[k] = index[4 * k] | index[4 * k + 1] << 8 | index[4 * k + 2] << 16 |
                   static_cast<std::uint32_t>(index[4 * k + 3]) << 24;
    }
    // The closing entry is set from the writer's own size, which gives the last frame an end to be
    // measured against.
    entries[frames] = static_cast<std::uint32_t>(writer.movieSize());
    peak = ComputePeakRate(entries.data(), frames, RoundedFps(in.rateNumerator, in.rateDenominator));
  }
  // The last look before the commits; an interrupt after this point no longer stops the outputs
  // from being put in place.
  if (Interrupted()) return kInterrupted;
  // Committed in this order, the movie first; the first failure stops the ones after it. Outputs
  // not asked for are skipped.
  if (!file.Commit(&error) || (o.pass == 1 && !statsFile.Commit(&error)) ||
      (!o.reconstruction.empty() && !reconstruction.Commit(&error)) ||
      (!o.reconstructionAlpha.empty() && !reconstructionAlpha.Commit(&error))) {
    EncodeFail(error);
    return 1;
  }
  if (!o.quiet) {
    summary.Print(stdout, o.output, video.kind(), writer.movieSize(), peak.bytes, peak.frame, tracks,
                  SecondsSince(started));
  }
  return 0;
}

}  // namespace

int RunEncodeCommand(int argc, char** argv) {
  EncodeOptions options;
  const int parsed = ParseEncodeOptions(argc, argv, &options);
  // The parser's 2 is a successful end without encoding, so the command exits with 0.
  if (parsed != 0) return parsed == 2 ? 0 : 1;
  // Set up before the long work, which asks Interrupted between pictures and so can leave through
  // its normal returns.
  CatchInterrupts();
  const int result = Encode(options);  // every output is in place or removed by now
  if (result == kInterrupted) EndAsInterrupted();
  return result;
}

}  // namespace zarn::tools
