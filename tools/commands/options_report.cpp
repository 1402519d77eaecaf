/*
 * Replays the player's handling of its option texts and records the outcome, then prints that
 * record as plain text or JSON. EvaluateOptions passes one string through the player's own
 * functions, each working on what the one before left, and copies it at the points worth showing.
 * Both formatters look at the fault first, then at help, and only then at the options and movies.
 * They share OptionFields, so an option added there appears in both outputs in the same place.
 */
#include "tools/commands/options_report.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "tools/common/json_writer.h"
#include "platform/file.h"
#include "player/options_help.h"

namespace zarn::tools {

OptionsReport EvaluateOptions(const player::OptionInputs& inputs, std::string_view executablePath) {
  OptionsReport report;
  player::OptionString text;
  report.fault = player::BuildOptionString(text, inputs.embedded, inputs.commandLine, inputs.profile);
  if (report.fault != player::OptionTextFault::None) return report;
  // Copied now because TakePlayerSwitches works on the same string and leaves only the movie names
  // in it.
  report.optionText = text;
  player::TakePlayerSwitches(text, inputs.screen, report.options);
  // Stored before the check so that a report ending in help still shows the list that led to it.
  report.movieList = text;
  if (!player::CheckNameList(text)) {
    report.help = true;
    return report;
  }
  // Stored again so that the report holds the list as CheckNameList leaves it, which is also what
  // the playlist is set up from.
  report.movieList = text;
  player::SetUpPlaylist(text, report.options);
  // The loop uses up a copy. It ends only when TakeNextName has emptied the list, so each call has
  // to take something off.
  player::OptionString list = text;
  while (!list.empty()) {
    // The reference stays valid because nothing else is added to movies until the next turn, when
    // a new one is taken.
    OptionsReport::Movie& movie = report.movies.emplace_back();
    player::TakeNextName(list, movie.name);
    // Names are resolved against the real file system through FileExists, so the same option texts
    // can give another report once files come or go.
    movie.resolved = player::ResolveMovieName(movie.name.view(), executablePath, movie.source, platform::FileExists);
  }
  return report;
}

std::string DescribeOpenFlags(OpenFlags flags) {
  struct Named {
    OpenFlags bit;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {UseFrameRate, "UseFrameRate"}, {Preload, "Preload"},         {UseTrack, "UseTrack"},
      {EarlyRevision, "EarlyRevision"}, {ChromaSwapped, "ChromaSwapped"}, {Grayscale, "Grayscale"},
      {NeverSkip, "NeverSkip"},       {HasAlpha, "HasAlpha"},       {NoPrefill, "NoPrefill"},
      {UseReadSpeed, "UseReadSpeed"}, {OpenByHandle, "OpenByHandle"}, {UseBufferSize, "UseBufferSize"},
      {UseReaderFactory, "UseReaderFactory"}, {FromMemory, "FromMemory"}, {NoThreads, "NoThreads"},
  };
  std::string out;
  // Starts with the mode's bits, which are a number and not single flags; otherwise they would
  // turn up again among the unnamed bits below.
  OpenFlags known = ScalingModeMask;
  for (const Named& n : kNames) {
    known |= n.bit;
    if ((flags & n.bit) == 0) continue;
    if (!out.empty()) out += '|';
    out += n.name;
  }
  // Mode 0 is not printed. Preload and NeverSkip with mode 2 give
  // "Preload|NeverSkip|ScalingMode=2".
  if (ScalingModeOf(flags) != 0) {
    if (!out.empty()) out += '|';
    out += "ScalingMode=";
    out += std::to_string(ScalingModeOf(flags));
  }
  // Bits without a name in the table are shown together as one hex number, so no set bit goes
  // missing from the text.
  if ((flags & ~known) != 0) {
    char extra[16];
    std::snprintf(extra, sizeof extra, "0x%" PRIX32, static_cast<std::uint32_t>(flags & ~known));
    if (!out.empty()) out += '|';
    out += extra;
  }
  return out.empty() ? "none" : out;
}

namespace {

// Joins pieces; one reserve and plain appends (gcc 12 misreads chains of operator+).
std::string Cat(std::initializer_list<std::string_view> pieces) {
  // The pieces are views, so temporary strings in the braced list must last until the call
  // returns; they do, as they live to the end of the full expression.
  std::size_t size = 0;
  for (std::string_view p : pieces) size += p.size();
  std::string out;
  out.reserve(size);
  for (std::string_view p : pieces) out.append(p.data(), p.size());
  return out;
}

// Pads to eight digits, so 31 gives "0x0000001F"; with the ending zero that is 11 of the 16 bytes.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
  return text;
}

// The wording for the plain text; KindKey gives the one for JSON, so a new kind needs a case in
// both. The return after the switch serves values outside the enumeration.
const char* KindName(player::MovieSourceKind kind) {
  switch (kind) {
    case player::MovieSourceKind::File: return "file";
    case player::MovieSourceKind::FileAtOffset: return "file at offset";
    case player::MovieSourceKind::OwnExecutable: return "own executable";
  }
  return "file";
}

const char* KindKey(player::MovieSourceKind kind) {
  switch (kind) {
    case player::MovieSourceKind::File: return "file";
    case player::MovieSourceKind::FileAtOffset: return "fileAtOffset";
    case player::MovieSourceKind::OwnExecutable: return "ownExecutable";
  }
  return "file";
}

// Text in double quotes, escaped the JSON way (which also reads well as plain text).
std::string Quoted(std::string_view text) { return JsonQuoted(text); }

// One list of (field, value) pairs feeds both forms, so they never disagree.
struct Field {
  const char* name;
  std::string text;                                 // plain-text form
  std::function<void(JsonWriter&, const char*)> write;  // the JSON value under a key
};

// Builds the list in output order. The closures hold their values by copy, so a field can be
// written after the options are gone; the names are kept as bare pointers and have to be string
// literals.
std::vector<Field> OptionFields(const player::PlayerOptions& o) {
  auto number = [](const char* name, long long v) {
    return Field{name, std::to_string(v), [v](JsonWriter& j, const char* k) { j.Signed(k, v); }};
  };
  auto flag = [](const char* name, bool v) {
    return Field{name, v ? "yes" : "no", [v](JsonWriter& j, const char* k) { j.Bool(k, v); }};
  };
  // JSON gets the bare hex number as a string, while the plain text may carry more, as openFlags
  // does with its flag names.
  auto hex = [](const char* name, std::uint32_t v, std::string text) {
    return Field{name, std::move(text), [v](JsonWriter& j, const char* k) { j.String(k, Hex(v)); }};
  };
  std::vector<Field> fields;
  fields.push_back(number("loopCount", o.loopCount));
  fields.push_back(number("playlistPasses", o.playlistPasses));
  fields.push_back(number("parentWindow", static_cast<long long>(o.parentWindow)));
  fields.push_back(number("frameRateNumerator", o.frameRateNumerator));
  fields.push_back(number("frameRateDenominator", o.frameRateDenominator));
  fields.push_back(number("soundTrackId", o.soundTrackId));
  fields.push_back(number("readSpeed", o.readSpeed));
  fields.push_back(number("readBufferSize", o.readBufferSize));
  fields.push_back(number("disabledControls", o.disabledControls));
  fields.push_back(number("windowStyle", o.windowStyle));
  fields.push_back(flag("alwaysOnTop", o.alwaysOnTop));
  fields.push_back(flag("useWaveOut", o.useWaveOut));
  fields.push_back(flag("showSummary", o.showSummary));
  fields.push_back(flag("showStatusLine", o.showStatusLine));
  fields.push_back(flag("playWithoutFocus", o.playWithoutFocus));
  fields.push_back(flag("blackBackground", o.blackBackground));
  fields.push_back(flag("hideCursor", o.hideCursor));
  fields.push_back(hex("openFlags", o.openFlags, Cat({Hex(o.openFlags), "  ", DescribeOpenFlags(o.openFlags)})));
  fields.push_back(number("windowX", o.windowX));
  fields.push_back(number("windowY", o.windowY));
  fields.push_back(number("stretchWidthNumerator", o.stretchWidthNumerator));
  fields.push_back(number("stretchWidthDenominator", o.stretchWidthDenominator));
  fields.push_back(number("stretchHeightNumerator", o.stretchHeightNumerator));
  fields.push_back(number("stretchHeightDenominator", o.stretchHeightDenominator));
  fields.push_back(number("screenWidth", o.screenWidth));
  fields.push_back(number("screenHeight", o.screenHeight));
  fields.push_back(hex("displayFlags", o.displayFlags, Hex(o.displayFlags)));
  // Width 0 means that no display mode was asked for: "none" in the text, null in JSON.
  if (o.displayMode.width == 0) {
    fields.push_back({"displayMode", "none", [](JsonWriter& j, const char* k) { j.Null(k); }});
  } else {
    // A copy for the closure to capture, so that it does not refer back to o.
    const player::DisplayModeRequest m = o.displayMode;
    fields.push_back({"displayMode",
                      Cat({std::to_string(m.width), "x", std::to_string(m.height), " depth code ",
                           std::to_string(m.depthCode)}),
                      [m](JsonWriter& j, const char* k) {
                        j.BeginObject(k, true);
                        j.Number("width", m.width);
                        j.Number("height", m.height);
                        j.Number("depthCode", m.depthCode);
                        j.EndObject();
                      }});
  }
  return fields;
}

}  // namespace

std::string FormatOptionsText(const OptionsReport& report) {
  if (report.fault != player::OptionTextFault::None) return Cat({player::OptionTextFaultMessage(report.fault), "\n"});
  if (report.help) return player::HelpText();
  std::string out;
  out += Cat({"option text   ", Quoted(report.optionText.view()), "\n"});
  out += Cat({"movie list    ", Quoted(report.movieList.view()), "\n"});
  for (const Field& f : OptionFields(report.options)) {
    // Names are padded to 26 columns. The longest, stretchHeightDenominator, has 24 letters and so
    // keeps two spaces before its value.
    char line[64];
    std::snprintf(line, sizeof line, "%-26s", f.name);
    out += Cat({line, f.text, "\n"});
  }
  out += "movies\n";
  int number = 0;
  for (const OptionsReport::Movie& m : report.movies) {
    out += "  ";
    out += std::to_string(++number);
    out += ". ";
    out += Quoted(m.name.view());
    out += "  ";
    // The source of an unresolved name is not printed, since it does not lead to a usable movie.
    if (!m.resolved) {
      out += "not usable: the offset is not a decimal number, or the name is too long\n";
      continue;
    }
    out += KindName(m.source.kind);
    // Only an own-executable source with an empty file name goes without one; a plain file with an
    // empty name still shows the empty quotes.
    if (m.source.fileName[0] != 0 || m.source.kind != player::MovieSourceKind::OwnExecutable) {
      out += ' ';
      out += Quoted(m.source.fileName);
    }
    // A plain file is read from its start, so an offset would tell nothing.
    if (m.source.kind != player::MovieSourceKind::File) {
      out += " offset ";
      out += std::to_string(m.source.offset);
    }
    out += "\n";
  }
  return out;
}

std::string FormatOptionsJson(const OptionsReport& report) {
  std::string out;
  // The writer appends to out as it goes, so out is complete only after the outer object is ended;
  // each of the three ways out does that first.
  JsonWriter json(&out);
  json.BeginObject();
  json.Bool("help", report.help);
  if (report.fault != player::OptionTextFault::None) {
    json.String("error", player::OptionTextFaultMessage(report.fault));
    json.EndObject();
    return out + "\n";
  }
  json.String("optionText", report.optionText.view());
  json.String("movieList", report.movieList.view());
  // With help due, the options and movies are left out, as no movie list was worked through.
  if (report.help) {
    json.String("helpTitle", player::kHelpTitle);
    json.String("helpText", player::HelpText());
    json.EndObject();
    return out + "\n";
  }
  json.BeginObject("options");
  for (const Field& f : OptionFields(report.options)) f.write(json, f.name);
  json.EndObject();
  json.BeginArray("movies");
  for (const OptionsReport::Movie& m : report.movies) {
    // Array elements have no key, hence the null name.
    json.BeginObject(nullptr, true);
    json.String("name", m.name.view());
    json.Bool("resolved", m.resolved);
    // Kind, file name and offset are written for unresolved names too, so whoever reads the JSON
    // has to check "resolved" first.
    json.String("kind", KindKey(m.source.kind));
    json.String("fileName", m.source.fileName);
    json.Number("offset", m.source.offset);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return out + "\n";
}

}  // namespace zarn::tools
