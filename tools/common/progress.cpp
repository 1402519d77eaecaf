/*
 * Keeps one line of stderr up to date by returning to its start, writing over it and erasing the
 * rest. Whether stderr is a terminal is asked once, at construction; if not, nothing is drawn. The
 * destructor clears what is still drawn.
 */
#include "tools/common/progress.h"

#include <cinttypes>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zarn::tools {

namespace {
constexpr std::uint32_t kWidth = 30;
}

bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

Progress::Progress(const char* verb, std::uint32_t total) : verb_(verb), total_(total), shown_(StderrIsTerminal()) {}

Progress::~Progress() { Clear(); }

void Progress::Update(std::uint32_t done, const std::string& extra) {
  if (!shown_) return;
  if (total_ == 0) {
    if (extra.empty() && done == last_) return;
    last_ = done;
    std::fprintf(stderr, "\r%s  frame %" PRIu32 "%s%s\033[K", verb_, done, extra.empty() ? "" : "  ", extra.c_str());
    std::fflush(stderr);
    drawn_ = true;
    return;
  }
  // In 64 bits, since done * 100 would overflow 32 bits from 42949673 on.
  const auto percent = static_cast<std::uint32_t>(std::uint64_t{done} * 100 / total_);
  // With 1000 units and no extra text, only every tenth changes the percentage and redraws.
  if (percent == last_ && done != total_ && extra.empty()) return;
  last_ = percent;
  char bar[kWidth + 1];
  // 50 percent fills 15 of the 30 places.
  const std::uint32_t filled = percent * kWidth / 100;
  for (std::uint32_t i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  std::fprintf(stderr, "\r%s [%s] %3" PRIu32 "%%  frame %" PRIu32 "/%" PRIu32 "%s%s\033[K", verb_, bar, percent, done,
               total_, extra.empty() ? "" : "  ", extra.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::Clear() {
  if (drawn_) std::fputs("\r\033[K", stderr);
  drawn_ = false;
}

}  // namespace zarn::tools
