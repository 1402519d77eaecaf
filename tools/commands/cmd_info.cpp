// zrn info: what a user wants to know about a movie, as text or JSON.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "format/format_file.h"
#include "platform/file.h"
#include "tools/common/json_writer.h"
#include "tools/common/text_escape.h"
#include "tools/commands/commands.h"
#include "tools/commands/movie_argument.h"

namespace zarn::tools {

namespace {

// Inspects each named movie and reports its header, index and audio track figures as aligned text
// or as JSON. RunInfoCommand parses the arguments, then turns each name into a path and offset,
// inspects the file and hands a Description to DescribeText or DescribeJson. Both take key frames,
// PCM totals and damaged frames from the same helpers, so the two formats agree. A movie that
// fails sets the exit status to 1 and the loop goes on with the next. Text is written after each
// movie, while JSON gathers in one string that is written at the end.
constexpr std::uint32_t kShownKeyFrames = 10;

constexpr const char* kInfoHelp =
    "usage: zrn info [--json] [--frames] MOVIE...\n"
    "\n"
    "Describes ZRN movies: revision, sizes, frame count, frame rate and duration,\n"
    "picture flags, key frames, packet sizes and data rates, and each audio track.\n"
    "Frames are counted from 0, as in the movie's frame index.\n"
    "\n"
    "  MOVIE      a movie file, or FILE|OFFSET for a movie stored OFFSET bytes into\n"
    "             FILE (quote it for the shell); \".zrn\" is tried when a name without\n"
    "             an extension cannot be opened; a player made by `zrn pack` stands\n"
    "             for the movie attached to it\n"
    "  --json     print JSON: one object, or an array of objects for several movies\n"
    "  --frames   add every frame: offset, size, key bit, audio bytes of each track\n"
    "  --help     show this text\n"
    "\n"
    "Exit code 0 when every movie could be read, 1 otherwise.\n";

struct InfoArgs {
  bool json = false;
  bool frames = false;
  std::vector<std::string> movies;
};

// The mask keeps the index within the eight names whatever the caller passes: mode 9 would read
// entry 1, "double height", rather than run past the table.
const char* ScalingModeName(std::uint32_t mode) {
  static constexpr const char* kNames[] = {
      "none", "double height", "double height, rows skipped", "double width", "double size",
      "double size, rows skipped", "alternate lines", "never scaled"};
  return kNames[mode & 7];
}

// --- Describing one movie ------------------------------------------------------------

struct Description {
  // Borrowed, like argument below: both must outlive the Description. RunInfoCommand builds it
  // from locals of the same loop pass and closes the info only after the describer has returned.
  const MovieFileInfo& info;
  std::string name;  // as the user gave it
  const MovieArgument& argument;
};

// A frame lasts rateDenominator / rateNumerator seconds, so 300 frames at 30000/1001 give 300 *
// 1001 / 30000 = 10.01 s. The cast comes first so that the whole product is floating-point and
// cannot wrap. The numerator must not be zero; both describers test it before calling.
double Seconds(const MovieHeader& header) {
  return static_cast<double>(header.frameCount) * header.rateDenominator / header.rateNumerator;
}

std::vector<std::uint32_t> FirstKeyFrames(const MovieFileInfo& info) {
  std::vector<std::uint32_t> keys;
  // Stops at the tenth key frame, so a movie made only of key frames is scanned no further than
  // frame 9, while one with few of them is scanned to its end.
  for (std::uint32_t k = 0; k < info.header.frameCount && keys.size() < kShownKeyFrames; ++k) {
    if (IsKeyFrame(info.index, k)) keys.push_back(k);
  }
  return keys;
}

// What the packets' track parts say: the PCM bytes each track's parts declare (no more
// than the track's buffer size each), summed over the frames that can be read, and the
// frames whose parts cannot be read or claim more than their track's buffer.
struct PartSummary {
  std::vector<std::uint64_t> pcmBytes;
  std::vector<std::uint32_t> damagedFrames;
};

PartSummary SummarizeParts(const MovieFileInfo& info) {
  const std::uint32_t tracks = info.header.trackCount;
  PartSummary summary;
  summary.pcmBytes.assign(tracks, 0);
  std::vector<TrackPart> parts(tracks);
  // Without tracks there are no parts to read, so the loop body never runs and no frame of a
  // silent movie counts as damaged.
  for (std::uint32_t k = 0; tracks != 0 && k < info.header.frameCount; ++k) {
    if (!ReadTrackParts(info, k, parts.data())) {
      // An unreadable frame adds nothing to any track's total, and the continue keeps stale values
      // in parts from being summed.
      summary.damagedFrames.push_back(k);
      continue;
    }
    // A part that claims more than its track's buffer yields no more than that, and
    // its frame is damaged.
    bool overfull = false;
    for (std::uint32_t t = 0; t < tracks; ++t) {
      // With a limit of 4096, a part that claims 5000 adds 4096 and marks the frame; one that
      // claims exactly 4096 adds all of it and does not.
      const std::uint32_t most = std::min(info.tracks.trackBufferSize[t], kMostTrackPartBytes);
      overfull = overfull || parts[t].pcmBytes > most;
      summary.pcmBytes[t] += std::min(parts[t].pcmBytes, most);
    }
    // The flag is gathered over all tracks first, so a frame is listed once even when several of
    // its parts are overfull.
    if (overfull) summary.damagedFrames.push_back(k);
  }
  return summary;
}

// Appends the description to out, one labelled row per fact, and prints nothing itself. With
// frames set, a table with one line per frame follows the rows.
void DescribeText(const Description& d, bool frames, std::string* out) {
  const MovieFileInfo& info = d.info;
  const MovieHeader& h = info.header;
  const MovieFigures& f = info.figures;
  auto add = [&](const char* label, const std::string& text) {
    // Labels are indented by two and padded to 18 columns: "tracks" takes 2 + 6 = 8 and gets ten
    // blanks more. The max keeps resize from cutting off a label that is longer than the column.
    std::string row = "  ";
    row += label;
    row.resize(std::max<std::size_t>(row.size(), 18), ' ');
    *out += row + text + "\n";
  };
  auto format = [&](const char* pattern, auto... values) {
    // A result longer than 255 characters is cut here. The values pass through C varargs, so each
    // must match its conversion, and a std::string has to go in as c_str().
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return std::string(text);
  };

  // Text from the file (and a name from a folder listing) reaches the terminal with its
  // controls written out.
  *out += PrintableText(d.name) + "\n";
  if (d.argument.attached) {
    // The option text is joined with + instead of going through format, so the 255-character limit
    // there does not apply to it.
    add("attached to", std::string("a ") + PlayerSystemName(d.argument.playerSystem) + " player, its option text \"" +
                           PrintableText(d.argument.optionText) + "\"");
  }
  add("revision", format("%c (ZRN%c)", h.revision, h.revision));
  add("file size", format("%" PRIu64 " bytes", info.fileSize));
  // This row appears only when the movie is not the whole file: it starts at an offset, or its
  // size differs from the file's.
  if (info.movieOffset != 0 || info.layout.movieSize != info.fileSize) {
    add("movie", format("%" PRIu64 " bytes at offset %" PRIu64, info.layout.movieSize, info.movieOffset));
  }
  add("picture", format("%u x %u", h.width, h.height));
  add("frames", format("%u (index lists %u)", h.frameCount, h.indexedFrames));
  // A zero numerator would make Seconds divide by zero, so such a movie shows its raw fraction and
  // an unknown duration.
  if (h.rateNumerator != 0) {
    add("frame rate", format("%u/%u = %.3f fps, rounded %u", h.rateNumerator, h.rateDenominator,
                             static_cast<double>(h.rateNumerator) / h.rateDenominator, f.roundedFps));
    add("duration", format("%.3f s", Seconds(h)));
  } else {
    add("frame rate", format("%u/%u (no rate), rounded %u", h.rateNumerator, h.rateDenominator, f.roundedFps));
    add("duration", "unknown");
  }
  add("picture flags", format("0x%08X: alpha %s, gray-scale %s, scaling mode %u (%s)", h.flags,
                              (h.flags & HasAlpha) ? "yes" : "no", (h.flags & Grayscale) ? "yes" : "no",
                              ScalingModeOf(h.flags), ScalingModeName(ScalingModeOf(h.flags))));
  std::string keys = format("%u of %u", f.keyFrames, h.frameCount);
  if (f.allKeyFrames) keys += " (every frame)";
  // The list holds ten numbers at most, while the count before it is the total. With 25 key
  // frames, one in every 12 of 300 frames, the row reads "25 of 300: 0, 12, 24" and so on up to
  // 108, then ", ...".
  const std::vector<std::uint32_t> first = FirstKeyFrames(info);
  for (std::size_t i = 0; i < first.size(); ++i) keys += format(i == 0 ? ": %u" : ", %u", first[i]);
  if (f.keyFrames > first.size()) keys += ", ...";
  add("key frames", keys);
  add("largest packet", format("%u bytes (largest in the index: %u, frame %u)", h.largestPacket,
                               f.biggestPacket, f.biggestPacketFrame));
  add("peak data rate", format("%u bytes/s, the second from frame %u", f.peak.bytes, f.peak.frame));
  add("average", format("%u bytes/s, %u bytes a frame", f.averageDataRate, f.averageFrameSize));
  add("first packet", format("at offset %u", PacketOffset(info.index, 0)));
  // Goes through the parts of every frame when the movie has tracks, even without --frames.
  const PartSummary parts = SummarizeParts(info);
  if (!parts.damagedFrames.empty()) {
    std::string list;
    // Names the first ten only; the count in front of the list still covers them all.
    for (std::size_t i = 0; i < parts.damagedFrames.size() && i < 10; ++i) {
      list += (i ? ", " : "") + std::to_string(parts.damagedFrames[i]);
    }
    if (parts.damagedFrames.size() > 10) list += ", ...";
    add("damaged frames", format("%zu of %u: ", parts.damagedFrames.size(), h.frameCount) + list);
  }
  if (h.trackCount == 0) add("tracks", "none");
  for (std::uint32_t t = 0; t < h.trackCount; ++t) {
    const std::uint32_t word = info.tracks.trackFormat[t];
    const std::string label = format("track %u", t);
    // pcmBytes has an element for each track even if no frame could be read, so t is always in
    // range. The totals are those after the cap to the buffer size.
    add(label.c_str(),
        format("id %u, %u Hz, %s, %u bits, %s, buffer %u bytes, %llu PCM bytes in all", info.tracks.trackId[t],
               TrackSampleRate(word), TrackChannels(word) == 2 ? "stereo" : "mono", TrackBits(word),
               TrackPlayable(word) ? "playable" : "not playable", info.tracks.trackBufferSize[t],
               static_cast<unsigned long long>(parts.pcmBytes[t])));
  }
  if (!frames) return;

  *out += "\n  frame      offset      size  key";
  // The inner call makes the heading and the outer one right-aligns it to nine columns, the width
  // of the cells below.
  for (std::uint32_t t = 0; t < h.trackCount; ++t) *out += format("  %9s", format("track %u", t).c_str());
  *out += '\n';
  std::vector<TrackPart> audio(h.trackCount);
  for (std::uint32_t k = 0; k < h.frameCount; ++k) {
    *out += format("  %5u  %10u  %8u  %3s", k, PacketOffset(info.index, k), PacketSize(info.index, k),
                   IsKeyFrame(info.index, k) ? "key" : "-");
    // The track count is tested first, so a movie without tracks reads no parts and shows no
    // "damaged". The cells give each part's length, not its PCM bytes; a frame whose parts are
    // readable but overfull still gets its cells here and is named in the damaged frames row.
    if (h.trackCount != 0 && !ReadTrackParts(info, k, audio.data())) {
      *out += "  damaged";
    } else {
      for (std::uint32_t t = 0; t < h.trackCount; ++t) *out += format("  %9u", audio[t].length);
    }
    *out += '\n';
  }
}

// Writes one movie as one object; the caller opens the array around several. Of the object's own
// keys only "player" and "frames" come and go. The others are written whatever their value, so
// unknown figures become null and an empty list is still a list.
void DescribeJson(const Description& d, bool frames, JsonWriter& json) {
  const MovieFileInfo& info = d.info;
  const MovieHeader& h = info.header;
  const MovieFigures& f = info.figures;
  json.BeginObject();
  json.String("file", d.name);
  json.Number("offset", info.movieOffset);
  if (d.argument.attached) {
    json.BeginObject("player", true);
    json.String("system", PlayerSystemName(d.argument.playerSystem));
    json.String("optionText", d.argument.optionText);
    json.EndObject();
  }
  json.String("revision", std::string(1, h.revision));
  json.Number("fileSize", info.fileSize);
  json.Number("movieSize", info.layout.movieSize);
  json.Number("width", h.width);
  json.Number("height", h.height);
  json.Number("frameCount", h.frameCount);
  json.Number("indexedFrames", h.indexedFrames);
  json.Number("rateNumerator", h.rateNumerator);
  json.Number("rateDenominator", h.rateDenominator);
  json.Number("roundedFps", f.roundedFps);
  if (h.rateNumerator != 0) {
    json.Real("fps", static_cast<double>(h.rateNumerator) / h.rateDenominator);
    json.Real("durationSeconds", Seconds(h));
  } else {
    // JSON has no infinity or NaN, so a movie without a rate gets null for both values.
    json.Null("fps");
    json.Null("durationSeconds");
  }
  json.Number("flags", h.flags);
  json.Bool("alpha", (h.flags & HasAlpha) != 0);
  json.Bool("grayscale", (h.flags & Grayscale) != 0);
  json.Number("scalingMode", ScalingModeOf(h.flags));
  json.Number("keyFrames", f.keyFrames);
  json.Bool("allKeyFrames", f.allKeyFrames);
  json.BeginArray("firstKeyFrames", true);
  // The null name is for array elements, which have no key.
  for (std::uint32_t k : FirstKeyFrames(info)) json.Number(nullptr, k);
  json.EndArray();
  json.Number("largestPacket", h.largestPacket);
  json.Number("biggestPacket", f.biggestPacket);
  json.Number("biggestPacketFrame", f.biggestPacketFrame);
  json.Number("peakRate", f.peak.bytes);
  json.Number("peakFrame", f.peak.frame);
  json.Number("averageDataRate", f.averageDataRate);
  json.Number("averageFrameSize", f.averageFrameSize);
  json.Number("firstPacketOffset", PacketOffset(info.index, 0));
  const PartSummary parts = SummarizeParts(info);
  json.BeginArray("damagedFrames", true);
  for (std::uint32_t k : parts.damagedFrames) json.Number(nullptr, k);
  json.EndArray();
  json.BeginArray("tracks");
  for (std::uint32_t t = 0; t < h.trackCount; ++t) {
    const std::uint32_t word = info.tracks.trackFormat[t];
    json.BeginObject(nullptr, true);
    json.Number("track", t);
    json.Number("id", info.tracks.trackId[t]);
    json.Number("sampleRate", TrackSampleRate(word));
    json.Number("channels", TrackChannels(word));
    json.Number("bits", TrackBits(word));
    json.Bool("playable", TrackPlayable(word));
    json.Number("bufferSize", info.tracks.trackBufferSize[t]);
    json.Number("format", word);
    json.Number("pcmBytes", parts.pcmBytes[t]);
    json.EndObject();
  }
  json.EndArray();
  if (frames) {
    json.BeginArray("frames");
    std::vector<TrackPart> audio(h.trackCount);
    for (std::uint32_t k = 0; k < h.frameCount; ++k) {
      json.BeginObject(nullptr, true);
      json.Number("frame", k);
      json.Number("offset", PacketOffset(info.index, k));
      json.Number("size", PacketSize(info.index, k));
      json.Bool("key", IsKeyFrame(info.index, k));
      // Unreadable parts give a null "audio" and a "damaged" key, which readable frames do not
      // have. A movie without tracks gets an empty array instead, so the two cases stay distinct.
      if (h.trackCount != 0 && !ReadTrackParts(info, k, audio.data())) {
        json.Null("audio");
        json.Bool("damaged", true);
      } else {
        json.BeginArray("audio");
        for (std::uint32_t t = 0; t < h.trackCount; ++t) json.Number(nullptr, audio[t].length);
        json.EndArray();
      }
      json.EndObject();
    }
    json.EndArray();
  }
  json.EndObject();
}

// Options and names may be mixed until "--", after which every argument is a movie, even a second
// "--". A lone "-" also counts as a name. An unknown option fails at once, even after --help.
bool ParseArgs(int argc, char** argv, InfoArgs* args, bool* help) {
  bool names = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!names && std::strcmp(arg, "--") == 0) {
      names = true;
    } else if (!names && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
      *help = true;
    } else if (!names && std::strcmp(arg, "--json") == 0) {
      args->json = true;
    } else if (!names && std::strcmp(arg, "--frames") == 0) {
      args->frames = true;
    } else if (!names && arg[0] == '-' && arg[1] != 0) {
      std::fprintf(stderr, "zrn info: unknown option '%s'\n", arg);
      return false;
    } else {
      args->movies.emplace_back(arg);
    }
  }
  return true;
}

}  // namespace

int RunInfoCommand(int argc, char** argv) {
  InfoArgs args;
  bool help = false;
  if (!ParseArgs(argc, argv, &args, &help)) {
    std::fputs(kInfoHelp, stderr);
    return 1;
  }
  if (help) {
    std::fputs(kInfoHelp, stdout);
    return 0;
  }
  if (args.movies.empty()) {
    std::fputs("zrn info: name at least one movie\n\n", stderr);
    std::fputs(kInfoHelp, stderr);
    return 1;
  }

  int status = 0;
  bool printed = false;
  std::string out;
  // The writer keeps a pointer to out, so out is declared first and lives longer.
  JsonWriter json(&out);
  // One movie gives a bare object and several give an array, even if only one of them can be read.
  const bool array = args.json && args.movies.size() > 1;
  if (array) json.BeginArray();
  for (std::size_t m = 0; m < args.movies.size(); ++m) {
    const std::string& given = args.movies[m];
    const MovieArgument name = ParseMovieArgument(given);
    // A fault in the argument itself skips the inspection and leaves problem at None. The JSON
    // branch below relies on that to tell a bad argument, reported by its own text, from a format
    // problem, which has a text and sometimes a detail.
    std::string error = name.error;
    FormatProblem problem = FormatProblem::None;
    MovieFileInfo info;
    if (error.empty()) {
      problem = InspectMovieFile(name.path.c_str(), name.offset, &info);
      if (problem != FormatProblem::None) error = MovieProblemMessage(problem);
    }
    if (!error.empty()) {
      // Never set back to 0, so one failure decides the exit code however many movies succeed. The
      // message goes to stderr in both modes, which keeps the JSON on stdout parsable.
      status = 1;
      std::fprintf(stderr, "zrn: %s: %s\n", given.c_str(), error.c_str());
      if (args.json) {
        json.BeginObject();
        json.String("file", given);
        if (problem == FormatProblem::None) {
          json.String("error", error);
        } else {
          json.String("error", FormatProblemText(problem));
          if (*FormatProblemDetail(problem)) json.String("detail", FormatProblemDetail(problem));
        }
        json.EndObject();
      }
      continue;
    }
    const Description description{info, given, name};
    if (args.json) {
      DescribeJson(description, args.frames, json);
    } else {
      // Text goes out movie by movie, so memory stays flat over a long list.
      std::string text = printed ? "\n" : "";
      DescribeText(description, args.frames, &text);
      std::fputs(text.c_str(), stdout);
      printed = true;
    }
    // Has to come after the describers, since they read track parts through info.
    CloseMovieFileInfo(&info);
  }
  if (array) json.EndArray();
  if (args.json) {
    out += '\n';
    std::fputs(out.c_str(), stdout);
  }
  std::fflush(stdout);
  return status;
}

}  // namespace zarn::tools
