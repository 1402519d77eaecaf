#include "player/movie_names.h"

#include <cstring>

namespace zarn::player {

void TakeNextName(OptionString& list, OptionString& name) {
  name.Assign({});
  std::uint32_t start = 0;
  while (start < list.size() && IsBlank(list.At(start))) ++start;
  if (start == list.size()) {
    list.Assign({});
    return;
  }
  // This view points into the list's own buffer, so the name has to be copied out before Remove
  // shifts the characters. It also means list and name must be two different objects.
  std::string_view text = list.view();
  std::uint32_t rest;
  if (text[start] == '"') {
    std::size_t close = text.find('"', start + 1);
    if (close == std::string_view::npos) {
      name.Assign(text.substr(start + 1));
      rest = list.size();
    } else {
      name.Assign(text.substr(start + 1, close - start - 1));
      rest = static_cast<std::uint32_t>(close + 1);
    }
  } else {
    std::uint32_t end = start;
    while (end < list.size() && !IsBlank(list.At(end))) ++end;
    name.Assign(text.substr(start, end - start));
    rest = end;
  }
  while (rest < list.size() && IsBlank(list.At(rest))) ++rest;
  // At gives 0 past the end, so an exhausted list needs no check here. For '"a b" , c' the closing
  // quote is at 4 and rest moves from 5 over the blank to the comma at 6, then to 7; removing 7
  // characters and trimming leaves 'c'.
  if (list.At(rest) == ',') ++rest;
  list.Remove(0, rest);
  name.Trim();
  list.Trim();
}

namespace {

// Copies the view's bytes to out (an empty view may have no data at all).
void CopyBytes(char* out, std::string_view text) {
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
}

bool CopyName(std::string_view text, std::string_view suffix, MovieSource& source) {
  constexpr std::size_t room = MovieSource::kNameCapacity - 1;
  // Comparing by subtraction cannot wrap, because the first test has shown that the text fits.
  // Nothing is written before both tests pass.
  if (text.size() > room || suffix.size() > room - text.size()) return false;
  char* end = source.fileName;
  end += text.copy(end, text.size());
  end += suffix.copy(end, suffix.size());
  *end = 0;
  return true;
}

// A decimal byte offset: one or more digits and nothing else, at most 2^64 - 1.
OffsetSplit ParseOffset(std::string_view digits, std::uint64_t& offset) {
  offset = 0;
  if (digits.empty()) return OffsetSplit::NotDecimal;
  // All characters are checked before any value is built, so a long number with a letter at its
  // end counts as NotDecimal and not as TooLarge.
  for (char c : digits) {
    if (!IsDigit(c)) return OffsetSplit::NotDecimal;
  }
  for (char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, as the product could wrap. With 1844674407370955161 read so far, a
    // 5 is accepted and gives 2^64 - 1, while a 6 lowers the limit to 1844674407370955160 and is
    // refused.
    if (offset > (~std::uint64_t{0} - digit) / 10) return OffsetSplit::TooLarge;
    offset = offset * 10 + digit;
  }
  return OffsetSplit::AtOffset;
}

// Whether the name, exactly as written, is an existing file.
bool ExistsAsWritten(std::string_view name, FileExistsCheck exists) {
  if (!exists || name.empty() || name.size() >= MovieSource::kNameCapacity) return false;
  char text[MovieSource::kNameCapacity];
  CopyBytes(text, name);
  text[name.size()] = 0;
  return exists(text);
}

}  // namespace

bool NeedsExtension(std::string_view name) {
  for (std::size_t i = name.size(); i > 0; --i) {
    char c = name[i - 1];
    if (c == '.') return false;
    if (c == ':' || c == '\\' || c == '/') return true;
  }
  return true;
}

OffsetSplit SplitFileAtOffset(std::string_view name, std::string_view& file, std::uint64_t& offset) {
  const std::size_t bar = name.rfind('|');
  file = name.substr(0, bar == std::string_view::npos ? name.size() : bar);
  if (bar == std::string_view::npos) {
    offset = 0;
    return OffsetSplit::NoOffset;
  }
  return ParseOffset(name.substr(bar + 1), offset);
}

bool ResolveMovieName(std::string_view name, std::string_view executablePath, MovieSource& source,
                      FileExistsCheck exists) {
  source.offset = 0;
  // A failing return leaves this name empty, since CopyName writes only what fits.
  source.fileName[0] = 0;
  if (!name.empty() && name[0] == ':') {
    source.kind = MovieSourceKind::OwnExecutable;
    return ParseOffset(name.substr(1), source.offset) == OffsetSplit::AtOffset && CopyName(executablePath, {}, source);
  }
  std::string_view file;
  const OffsetSplit split = SplitFileAtOffset(name, file, source.offset);
  if (split != OffsetSplit::NoOffset && !ExistsAsWritten(name, exists)) {
    source.kind = MovieSourceKind::FileAtOffset;
    return split == OffsetSplit::AtOffset && CopyName(file, {}, source);
  }
  // A plain name; one with a '|' in it only when it is an existing file as written.
  source.kind = MovieSourceKind::File;
  // The split may already have stored a number here: an existing file called 'a|5' is opened from
  // its start, not at byte 5.
  source.offset = 0;
  bool extension = split == OffsetSplit::NoOffset && NeedsExtension(name);
  if (extension && ExistsAsWritten(name, exists)) {
    // A movie file without an extension (a file manager passes its whole name) is taken
    // as it is, unless the name with ".zrn" is a file too.
    char withExtension[MovieSource::kNameCapacity];
    const std::size_t length = name.size() < sizeof withExtension - 5 ? name.size() : 0;
    if (length != 0) {
      name.copy(withExtension, length);
      std::memcpy(withExtension + length, ".zrn", 5);
      // The check function cannot be null here, since ExistsAsWritten returns false without one.
      // With both 'intro' and 'intro.zrn' present the second is chosen; with 'intro' alone the
      // name stays as it is.
      extension = exists(withExtension);
    }
  }
  return CopyName(name, extension ? std::string_view(".zrn") : std::string_view(), source);
}

namespace {

// True when the argument names an existing file, as written or as a movie name resolves it.
bool NamesExistingFile(const char* argument, FileExistsCheck exists) {
  if (exists == nullptr || argument[0] == 0) return false;
  if (exists(argument)) return true;
  std::string_view name(argument);
  if (name[0] == ':') return false;
  char resolved[MovieSource::kNameCapacity];
  std::size_t bar = name.rfind('|');
  std::string_view file = bar != std::string_view::npos ? name.substr(0, bar) : name;
  std::string_view suffix = bar == std::string_view::npos && NeedsExtension(name) ? ".zrn" : "";
  if (bar != std::string_view::npos && file.empty()) return false;
  // Without a '|' and without a suffix, the resolved name would equal the argument that was
  // checked above.
  if (suffix.empty() && bar == std::string_view::npos) return false;  // already tried as written
  if (file.size() + suffix.size() >= sizeof resolved) return false;
  CopyBytes(resolved, file);
  CopyBytes(resolved + file.size(), suffix);
  resolved[file.size() + suffix.size()] = 0;
  return exists(resolved);
}

}  // namespace

bool LooksLikePath(std::string_view argument) {
  if (argument.find('"') != std::string_view::npos) return false;  // cannot stand in quotes
  const std::size_t slash = argument.find('/', 1);
  if (slash == std::string_view::npos) return false;
  if (argument[0] != '/') return true;
  // A switch's letter is followed by its argument, a blank or another switch, never by
  // another letter: "/home/..." is a path, "/P/Q" two switches.
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return argument.size() > 2 && letter(argument[1]) && letter(argument[2]);
}

std::string JoinArguments(int count, const char* const* arguments, FileExistsCheck exists) {
  std::string commandLine;
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    if (argument == nullptr) continue;
    if (i > 0) commandLine.append(" ");
    if (NamesExistingFile(argument, exists) || LooksLikePath(argument)) {
      commandLine.append("\"").append(argument).append("\"");
    } else {
      commandLine.append(argument);
    }
  }
  return commandLine;
}

std::string_view ShownNameOf(const MovieSource& source) {
  const std::string_view path(source.fileName);
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace zarn::player
