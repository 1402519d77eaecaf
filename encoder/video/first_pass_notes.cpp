/*
 * Writes the results of a first coding pass as text and reads them back under strict checks. The
 * reader cuts the text at newlines and hands each line to a Words cursor, whose calls are chained
 * with || so that the first word that does not fit ends the line's parse. A failed read leaves a
 * message with the line's number and no frames, though the size and rate may already be filled in.
 */
#include "encoder/video/first_pass_notes.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zarn::encoder {

namespace {

// The largest picture side and frame-rate term a movie has, and the most bits and
// cost a frame's line may give.
constexpr std::uint32_t kLargestSide = 16384;
constexpr double kMostBits = 1e12;
constexpr double kMostCost = 1e15;
constexpr double kMostLambda = 1e6;

// Reads the words of one line, in turn.
class Words {
 public:
  // Keeps a reference, not a copy, so the string must outlive the cursor and stay unchanged while
  // it is read.
  explicit Words(const std::string& line) : line_(line) {}
  bool Word(const char* expected) {
    std::string w;
    return Next(&w) && w == expected;
  }
  // Only a space separates words, and a run of them counts as one; a tab or carriage return stays
  // in the word and makes it fail to match. At the end of the line the word is empty and the
  // result false.
  bool Next(std::string* word) {
    while (at_ < line_.size() && line_[at_] == ' ') ++at_;
    const std::size_t start = at_;
    while (at_ < line_.size() && line_[at_] != ' ') ++at_;
    *word = line_.substr(start, at_ - start);
    return !word->empty();
  }
  // A decimal count of at most `most`.
  bool Count(std::uint64_t most, std::uint64_t* value) {
    std::string w;
    if (!Next(&w) || w.size() > 20) return false;
    std::uint64_t v = 0;
    for (char c : w) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
      // Tested after every digit, so v is at most `most` before the next multiplication; with the
      // limits used here, 1e12 at the highest, v * 10 + 9 cannot wrap.
      if (v > most) return false;
    }
    *value = v;
    return true;
  }
  // A finite decimal number from 0 to `most`, in the plain form the writer gives.
  bool Number(double most, double* value) {
    std::string w;
    if (!Next(&w) || w.size() > 40) return false;
    for (char c : w) {
      // Shuts out the signs, exponents, hex forms, "inf" and "nan" that strtod would accept. A
      // word such as "1.2.3" gets past this test, but strtod stops at its second point and the
      // `end` check refuses it.
      if ((c < '0' || c > '9') && c != '.') return false;
    }
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    const double v = std::strtod(w.c_str(), &end);
    if (errno != 0 || end != w.c_str() + w.size() || !std::isfinite(v) || v < 0 || v > most) return false;
    *value = v;
    return true;
  }
  bool AtEnd() {
    std::string w;
    return !Next(&w);
  }

 private:
  const std::string& line_;
  std::size_t at_ = 0;
};

// "WxH" and "N/D".
bool Pair(Words& words, char separator, std::uint64_t most, std::uint32_t* a, std::uint32_t* b) {
  std::string w;
  if (!words.Next(&w)) return false;
  const std::size_t split = w.find(separator);
  if (split == std::string::npos) return false;
  std::uint64_t x = 0, y = 0;
  const std::string first = w.substr(0, split), second = w.substr(split + 1);
  Words one(first), two(second);
  if (!one.Count(most, &x) || !two.Count(most, &y) || !one.AtEnd() || !two.AtEnd() || x == 0 || y == 0) return false;
  *a = static_cast<std::uint32_t>(x);
  *b = static_cast<std::uint32_t>(y);
  return true;
}

}  // namespace

std::string FirstPassHeader(std::uint32_t width, std::uint32_t height, std::uint32_t rateNumerator,
                            std::uint32_t rateDenominator) {
  char text[128];
  std::snprintf(text, sizeof text, "zrn first pass 1\npicture %ux%u rate %u/%u\n", width, height, rateNumerator,
                rateDenominator);
  return text;
}

std::string FirstPassLine(std::uint32_t number, const FirstPassFrame& frame) {
  // Within the limits the reader sets, the longest line takes 88 characters, so nothing is cut
  // off.
  char text[160];
  std::snprintf(text, sizeof text, "frame %u %s lambda %.6f bits %llu cost %.1f\n", number, frame.key ? "key" : "inter",
                static_cast<double>(frame.lambda), static_cast<unsigned long long>(frame.bits), frame.complexity);
  return text;
}

bool ReadFirstPassNotes(const std::string& text, FirstPassNotes* notes, std::string* error) {
  *notes = FirstPassNotes{};
  std::size_t at = 0, number = 0;
  auto fail = [&](const char* what) {
    *error = "line " + std::to_string(number) + ": " + what;
    notes->frames.clear();
    return false;
  };
  std::string line;
  auto nextLine = [&] {
    if (at >= text.size()) return false;
    // Counted before the newline is looked for, so an unfinished last line is reported under its
    // own number.
    ++number;
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;  // every line ends with a newline
    line = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  if (!nextLine()) {
    number = text.empty() ? 0 : 1;
    return fail("not the notes of a first pass");
  }
  {
    Words w(line);
    std::uint64_t version = 0;
    if (!w.Word("zrn") || !w.Word("first") || !w.Word("pass") || !w.Count(1, &version) || version != 1 || !w.AtEnd()) {
      return fail("not the notes of a first pass");
    }
  }
  if (!nextLine()) {
    // A text that ends after its first line returns from nextLine uncounted, so the missing line's
    // number is set by hand.
    number = 2;
    return fail("no picture size and rate");
  }
  {
    Words w(line);
    if (!w.Word("picture") || !Pair(w, 'x', kLargestSide, &notes->width, &notes->height) || !w.Word("rate") ||
        !Pair(w, '/', 0xFFFFFFFFu, &notes->rateNumerator, &notes->rateDenominator) || !w.AtEnd()) {
      return fail("no picture size and rate");
    }
  }
  while (at < text.size()) {
    if (!nextLine()) return fail("a line without its end");
    if (notes->frames.size() >= kMostFirstPassFrames) return fail("more frames than a movie holds");
    Words w(line);
    std::uint64_t frame = 0, bits = 0;
    std::string kind;
    double lambda = 0, cost = 0;
    if (!w.Word("frame") || !w.Count(kMostFirstPassFrames, &frame) || !w.Next(&kind) || !w.Word("lambda") ||
        !w.Number(kMostLambda, &lambda) || !w.Word("bits") || !w.Count(static_cast<std::uint64_t>(kMostBits), &bits) ||
        !w.Word("cost") || !w.Number(kMostCost, &cost) || !w.AtEnd() || (kind != "key" && kind != "inter")) {
      return fail("not a frame's notes");
    }
    // The frames stored so far give the only number allowed next: after frames 0 and 1 it must be
    // 2, which refuses gaps, repeats and a start other than 0.
    if (frame != notes->frames.size()) return fail("a frame out of order");
    if (!(lambda > 0)) return fail("a lambda that is not above 0");
    FirstPassFrame f;
    f.key = kind == "key";
    f.lambda = static_cast<float>(lambda);
    f.bits = bits;
    f.complexity = cost;
    notes->frames.push_back(f);
  }
  if (notes->frames.empty()) {
    number = 3;
    return fail("no frames");
  }
  return true;
}

}  // namespace zarn::encoder
