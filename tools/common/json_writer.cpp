#include "tools/common/json_writer.h"

#include <cstdio>

namespace zarn::tools {

std::string JsonQuoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(u));
      out += escape;
    } else {
      out += c;
    }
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
  const bool inside = !levels_.empty() && levels_.back().inlined;
  levels_.push_back(Level{true, inlined || inside});
}

void JsonWriter::Close(char bracket) {
  if (levels_.empty()) return;
  const Level level = levels_.back();
  levels_.pop_back();
  if (!level.first && !level.inlined) {
    *out_ += '\n';
    out_->append(2 * levels_.size(), ' ');
  }
  *out_ += bracket;
}

}  // namespace zarn::tools
