// A small JSON writer for the tools' machine-readable output: objects and arrays, each
// either one member per line (indented by two spaces a level) or inline on one line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::tools {

// Text as a JSON string: in double quotes, with '"', '\', and the control characters
// escaped ("\n", "\t", else "\u00xx"; DEL and the C1 controls too, so the text also reads
// well on a terminal). Well-formed UTF-8 passes as it is; a byte that is not UTF-8 (a
// file name in another encoding) becomes U+FFFD, so the output is always valid JSON.
std::string JsonQuoted(std::string_view text);

class JsonWriter {
 public:
  explicit JsonWriter(std::string* out) : out_(out) {}

  // key is null inside arrays and for the outermost value. An inline object or array
  // (and everything in it) stays on one line.
  void BeginObject(const char* key = nullptr, bool inlined = false) { Open(key, '{', inlined); }
  void EndObject() { Close('}'); }
  void BeginArray(const char* key = nullptr, bool inlined = false) { Open(key, '[', inlined); }
  void EndArray() { Close(']'); }

  void Number(const char* key, std::uint64_t value);
  void Signed(const char* key, std::int64_t value);
  void Real(const char* key, double value);  // six significant digits
  void Bool(const char* key, bool value);
  void Null(const char* key);
  void String(const char* key, std::string_view value);

 private:
  struct Level {
    bool first = true;
    bool inlined = false;
  };
  void Key(const char* key);
  void Open(const char* key, char bracket, bool inlined);
  void Close(char bracket);

  std::string* out_;
  std::vector<Level> levels_;
};

}  // namespace zarn::tools
