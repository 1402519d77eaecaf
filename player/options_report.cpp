/*
 * Evaluates the option texts without playing anything and prints the result as plain text or JSON.
 * EvaluateOptions runs the same steps as the player and also resolves each movie name, leaving
 * everything in an OptionsReport. The two formatters only read that report. Both get the settings
 * from OptionFields, which prepares each value in both notations, and pass strings through Quoted.
 */
#include "player/options_report.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "player/options_help.h"

namespace zarn::player {

// Keeps a copy of the text at each stage, since the later calls change it in place: the full text
// before the switches are taken, then what is left after them. When the list check fails, help is
// set and movies stays empty, but the options already taken are still in the report.
OptionsReport EvaluateOptions(const OptionInputs& inputs, std::string_view executablePath) {
  OptionsReport report;
  OptionString text;
  BuildOptionString(text, inputs.embedded, inputs.commandLine, inputs.profile);
  report.optionText = text;
  TakePlayerSwitches(text, inputs.screen, report.options);
  // Stored before the check so that a help report shows the leftover text, including the switch
  // that was not taken. After a successful check the trimmed list replaces it.
  report.movieList = text;
  if (!CheckNameList(text)) {
    report.help = true;
    return report;
  }
  report.movieList = text;
  SetUpPlaylist(text, report.options);
  OptionString list = text;
  // Runs on a copy, because TakeNextName shortens the list with each name; the loop ends when
  // nothing is left.
  while (!list.empty()) {
    OptionsReport::Movie& movie = report.movies.emplace_back();
    TakeNextName(list, movie.name);
    // A name that does not resolve keeps its entry with resolved false, so the report still shows
    // it in its place.
    movie.resolved = ResolveMovieName(movie.name.view(), executablePath, movie.source);
  }
  return report;
}

// Joins the names of the set bits with '|', in table order and not in bit order. Gray-scale with
// scaling mode 3 gives "Grayscale|ScalingMode=3"; no flags at all give "none".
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
  // Starts with the scaling field, which is a number and not a single flag, so that it is not
  // reported again among the unknown bits. The loop adds each table entry, set or not.
  OpenFlags known = ScalingModeMask;
  for (const Named& n : kNames) {
    known |= n.bit;
    if ((flags & n.bit) == 0) continue;
    if (!out.empty()) out += '|';
    out += n.name;
  }
  // Scaling mode 0 is left out, so it reads the same as no scaling switch.
  if (ScalingModeOf(flags) != 0) {
    if (!out.empty()) out += '|';
    out += "ScalingMode=";
    out += std::to_string(ScalingModeOf(flags));
  }
  // Bits without a table entry are shown as one hexadecimal number, so a flag missing from the
  // table still appears in the output.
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
  std::size_t size = 0;
  for (std::string_view p : pieces) size += p.size();
  std::string out;
  out.reserve(size);
  for (std::string_view p : pieces) out.append(p.data(), p.size());
  return out;
}

// Always eight digits: 0x800000 is written as 0x00800000.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
  return text;
}

// The wording for the plain-text form. The switch has no default, so a compiler can warn when a
// kind is added; the last return covers values outside the enumeration.
const char* KindName(MovieSourceKind kind) {
  switch (kind) {
    case MovieSourceKind::File: return "file";
    case MovieSourceKind::FileAtOffset: return "file at offset";
    case MovieSourceKind::OwnExecutable: return "own executable";
  }
  return "file";
}

// The identifiers for the JSON form. Readers of the JSON may compare them, so they are kept apart
// from the wording in KindName.
const char* KindKey(MovieSourceKind kind) {
  switch (kind) {
    case MovieSourceKind::File: return "file";
    case MovieSourceKind::FileAtOffset: return "fileAtOffset";
    case MovieSourceKind::OwnExecutable: return "ownExecutable";
  }
  return "file";
}

// Text in double quotes with '"', '\' and control characters escaped the JSON way (which
// also reads well as plain text).
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Plain char may be signed, so the range test needs the unsigned value; otherwise bytes from
    // 0x80 up would count as control characters. Those bytes are copied unchanged.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(u));
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// One list of (field, value) pairs feeds both forms, so they never disagree.
struct Field {
  const char* name;
  std::string text;  // plain-text form
  std::string json;  // JSON value
};

// The order of the pushes is the order of the output in both forms. The number and flag helpers
// leave the name empty and named fills it in. A new setting needs one entry here to appear in both
// forms.
std::vector<Field> OptionFields(const PlayerOptions& o) {
  // long long holds the signed and the unsigned 32-bit settings alike, so -1 stays -1 and a large
  // unsigned value does not turn negative.
  auto number = [](long long v) { return Field{"", std::to_string(v), std::to_string(v)}; };
  auto flag = [](bool v) { return Field{"", v ? "yes" : "no", v ? "true" : "false"}; };
  auto named = [](const char* name, Field f) { f.name = name; return f; };
  std::vector<Field> fields;
  fields.push_back(named("loopCount", number(o.loopCount)));
  fields.push_back(named("playlistPasses", number(o.playlistPasses)));
  fields.push_back(named("parentWindow", number(static_cast<long long>(o.parentWindow))));
  fields.push_back(named("frameRateNumerator", number(o.frameRateNumerator)));
  fields.push_back(named("frameRateDenominator", number(o.frameRateDenominator)));
  fields.push_back(named("soundTrackId", number(o.soundTrackId)));
  fields.push_back(named("readSpeed", number(o.readSpeed)));
  fields.push_back(named("readBufferSize", number(o.readBufferSize)));
  fields.push_back(named("disabledControls", number(o.disabledControls)));
  fields.push_back(named("windowStyle", number(o.windowStyle)));
  fields.push_back(named("alwaysOnTop", flag(o.alwaysOnTop)));
  fields.push_back(named("useWaveOut", flag(o.useWaveOut)));
  fields.push_back(named("showSummary", flag(o.showSummary)));
  fields.push_back(named("showStatusLine", flag(o.showStatusLine)));
  fields.push_back(named("playWithoutFocus", flag(o.playWithoutFocus)));
  fields.push_back(named("blackBackground", flag(o.blackBackground)));
  fields.push_back(named("hideCursor", flag(o.hideCursor)));
  // JSON has no hexadecimal numbers, so the flags go there as a quoted string; the names are added
  // in the plain text only.
  fields.push_back({"openFlags", Cat({Hex(o.openFlags), "  ", DescribeOpenFlags(o.openFlags)}), Quoted(Hex(o.openFlags))});
  fields.push_back(named("windowX", number(o.windowX)));
  fields.push_back(named("windowY", number(o.windowY)));
  fields.push_back(named("stretchWidthNumerator", number(o.stretchWidthNumerator)));
  fields.push_back(named("stretchWidthDenominator", number(o.stretchWidthDenominator)));
  fields.push_back(named("stretchHeightNumerator", number(o.stretchHeightNumerator)));
  fields.push_back(named("stretchHeightDenominator", number(o.stretchHeightDenominator)));
  fields.push_back(named("screenWidth", number(o.screenWidth)));
  fields.push_back(named("screenHeight", number(o.screenHeight)));
  fields.push_back({"displayFlags", Hex(o.displayFlags), Quoted(Hex(o.displayFlags))});
  // Width 0 stands for no mode, as no entry that LookUpDisplayMode accepts has it.
  if (o.displayMode.width == 0) {
    fields.push_back({"displayMode", "none", "null"});
  } else {
    const DisplayModeRequest& m = o.displayMode;
    fields.push_back({"displayMode",
                      Cat({std::to_string(m.width), "x", std::to_string(m.height), " depth code ",
                           std::to_string(m.depthCode)}),
                      Cat({"{\"width\": ", std::to_string(m.width), ", \"height\": ", std::to_string(m.height),
                           ", \"depthCode\": ", std::to_string(m.depthCode), "}"})});
  }
  return fields;
}

}  // namespace

// With help set the result is the help text alone; neither the option text nor the settings are
// printed.
std::string FormatOptionsText(const OptionsReport& report) {
  if (report.help) return HelpText();
  std::string out;
  out += Cat({"option text   ", Quoted(report.optionText.view()), "\n"});
  out += Cat({"movie list    ", Quoted(report.movieList.view()), "\n"});
  for (const Field& f : OptionFields(report.options)) {
    char line[64];
    // Pads the name to 26 columns so that the values line up. The longest name,
    // stretchHeightDenominator, has 24 characters, which leaves two blanks.
    std::snprintf(line, sizeof line, "%-26s", f.name);
    out += Cat({line, f.text, "\n"});
  }
  out += "movies\n";
  int number = 0;
  for (const OptionsReport::Movie& m : report.movies) {
    out += "  ";
    // Counted before the resolved test, so an unusable name uses up a number too.
    out += std::to_string(++number);
    out += ". ";
    out += Quoted(m.name.view());
    out += "  ";
    if (!m.resolved) {
      out += "not usable: the offset is not a decimal number, or the name is too long\n";
      continue;
    }
    out += KindName(m.source.kind);
    // The file name is left out only for the player's own executable when the name is empty.
    if (m.source.fileName[0] != 0 || m.source.kind != MovieSourceKind::OwnExecutable) {
      out += ' ';
      out += Quoted(m.source.fileName);
    }
    if (m.source.kind != MovieSourceKind::File) {
      out += " offset ";
      out += std::to_string(m.source.offset);
    }
    out += "\n";
  }
  return out;
}

// Writes the commas by hand: each piece has to know whether something follows it. The movieList
// line therefore ends without one, and the help branch and the options branch each begin with
// their own.
std::string FormatOptionsJson(const OptionsReport& report) {
  std::string out = "{\n";
  out += Cat({"  \"help\": ", report.help ? "true" : "false", ",\n"});
  out += Cat({"  \"optionText\": ", Quoted(report.optionText.view()), ",\n"});
  out += Cat({"  \"movieList\": ", Quoted(report.movieList.view())});
  if (report.help) {
    out += Cat({",\n  \"helpTitle\": ", Quoted(kHelpTitle), ",\n  \"helpText\": ", Quoted(HelpText()), "\n}\n"});
    return out;
  }
  out += ",\n  \"options\": {\n";
  std::vector<Field> fields = OptionFields(report.options);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    out += Cat({"    \"", fields[i].name, "\": ", fields[i].json, i + 1 < fields.size() ? ",\n" : "\n"});
  }
  out += "  },\n  \"movies\": [";
  for (std::size_t i = 0; i < report.movies.size(); ++i) {
    const OptionsReport::Movie& m = report.movies[i];
    out += i == 0 ? "\n" : ",\n";
    // The source fields are written even when resolved is false, so a reader has to check resolved
    // before using them.
    out += Cat({"    {\"name\": ", Quoted(m.name.view()), ", \"resolved\": ", m.resolved ? "true" : "false",
                ", \"kind\": \"", KindKey(m.source.kind), "\", \"fileName\": ", Quoted(m.source.fileName),
                ", \"offset\": ", std::to_string(m.source.offset), "}"});
  }
  // An empty list closes on the same line as "[]"; otherwise the bracket goes on a line of its
  // own.
  out += report.movies.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

}  // namespace zarn::player
