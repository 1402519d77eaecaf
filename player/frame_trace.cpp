/*
 * Appends a run's events as text lines to a trace file and computes the luma checksum for the
 * frame lines. Until Open has set file_, the event methods return at once, so callers need not ask
 * whether tracing is on.
 */
#include "player/frame_trace.h"

#include "platform/file.h"

namespace zarn::player {

std::uint32_t LumaCrc(const Movie& movie) {
  const LumaView view = NewestLuma(&movie);
  return PlaneCrc32(view.luma, view.pitch, view.width, view.height);
}

FrameTrace::~FrameTrace() {
  if (file_ != nullptr) std::fclose(file_);
}

bool FrameTrace::Open(const char* fileName) {
  if (fileName == nullptr || fileName[0] == 0) return true;
  file_ = platform::OpenStdioFile(fileName, "ab");
  return file_ != nullptr;
}

void FrameTrace::MovieOpened(const char* name) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "movie %s\n", name);
  // Flushed line by line, so a run that is killed still leaves the lines written before.
  std::fflush(file_);
}

void FrameTrace::FramePresented(const Movie& movie) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "frame %u %08x\n", PositionOf(&movie).shownFrame, LumaCrc(movie));
  std::fflush(file_);
}

void FrameTrace::FocusChanged(bool gained) {
  if (file_ == nullptr) return;
  std::fputs(gained ? "focus back\n" : "focus lost\n", file_);
  std::fflush(file_);
}

void FrameTrace::Exit(int code) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "exit %d\n", code);
  std::fflush(file_);
}

}  // namespace zarn::player
