/*
 * Builds JSON text by appending to the caller's string as each call arrives. Each value method
 * first goes through Key, which writes the separator, line break, indentation and name from the
 * innermost entry of levels_. Open pushes an entry and Close pops it, so begin and end calls must
 * nest.
 */
#include "tools/common/json_writer.h"

#include <cstdio>

#include "tools/common/text_escape.h"

namespace zarn::tools {

std::string JsonQuoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, at);
    const char c = text[at];
    if (length == 0) {
      // One bad byte is skipped at a time, so two in a row give two replacement characters.
      out += "\\ufffd";  // a byte that is not UTF-8: JSON holds text alone
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (IsControl(text, at, length)) {
      // C0 and DEL are their own code points; a C1 control is U+0080 + its second byte's low bits.
      const auto point = static_cast<unsigned>(static_cast<unsigned char>(text[at + length - 1]));
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", point);
      out += escape;
    } else {
      out.append(text, at, length);
    }
    at += length;
  }
  out += '"';
  return out;
}

void JsonWriter::Number(const char* key, std::uint64_t value) {
  Key(key);
  *out_ += std::to_string(value);
}

void JsonWriter::Signed(const char* key, std::int64_t value) {
  Key(key);
  *out_ += std::to_string(value);
}

void JsonWriter::Real(const char* key, double value) {
  Key(key);
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  *out_ += text;
}

void JsonWriter::Bool(const char* key, bool value) {
  Key(key);
  *out_ += value ? "true" : "false";
}

void JsonWriter::Null(const char* key) {
  Key(key);
  *out_ += "null";
}

void JsonWriter::String(const char* key, std::string_view value) {
  Key(key);
  *out_ += JsonQuoted(value);
}

void JsonWriter::Key(const char* key) {
  // The outermost value has no level, hence no separator or indentation.
  if (!levels_.empty()) {
    Level& level = levels_.back();
    if (!level.first) *out_ += level.inlined ? ", " : ",";
    if (!level.inlined) {
      *out_ += '\n';
      out_->append(2 * levels_.size(), ' ');
    }
    level.first = false;
  }
  if (key) {
    *out_ += JsonQuoted(key);
    *out_ += ": ";
  }
}

void JsonWriter::Open(const char* key, char bracket, bool inlined) {
  Key(key);
  *out_ += bracket;
  // Inlining is inherited, since a line break inside would split the parent's single line.
  const bool inside = !levels_.empty() && levels_.back().inlined;
  levels_.push_back(Level{true, inlined || inside});
}

void JsonWriter::Close(char bracket) {
  if (levels_.empty()) return;
  const Level level = levels_.back();
  levels_.pop_back();
  // An empty container closes directly, as in "{}"; the level is popped first so the bracket lines
  // up with its opening line.
  if (!level.first && !level.inlined) {
    *out_ += '\n';
    out_->append(2 * levels_.size(), ' ');
  }
  *out_ += bracket;
}

}  // namespace zarn::tools
