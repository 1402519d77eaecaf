// The version, the results and their texts, and the calling thread's last error.
#include <cstring>

#include "api/public_movie.h"
#include "base/memory.h"
#include "format/format.h"
#include "zarn/zarn.h"

namespace zarn::api {

namespace {

struct ResultText {
  ZarnResult result;
  const char* text;
};

constexpr ResultText kResultTexts[] = {
    {ZARN_OK, "Done."},
    {ZARN_END_OF_MOVIE, "The movie is at its last frame."},
    {ZARN_LATE, "The picture was converted late."},
    {ZARN_SKIPPED, "The picture was late and not converted."},
    {ZARN_STOPPED, "Stopped as asked."},
    {ZARN_ERROR_INVALID_ARGUMENT, "An argument is missing or out of range."},
    {ZARN_ERROR_READ, "The movie's data could not be read."},
    {ZARN_ERROR_NO_SUCH_TRACK, "The movie has no such track."},
    {ZARN_ERROR_UNSUPPORTED, "The track cannot be decoded."},
    {ZARN_ERROR_REFUSED, "Not possible now."},
    {ZARN_ERROR_NO_SOUND, "The movie plays no sound."},
    {ZARN_ERROR_TOO_LARGE, "The picture is larger than the open's limit."},
};

// The results of an open that the movie's format names, with its texts.
struct FormatResult {
  ZarnResult result;
  FormatProblem problem;
};

constexpr FormatResult kFormatResults[] = {
    {ZARN_ERROR_OPEN_FILE, FormatProblem::OpenFailed},
    {ZARN_ERROR_NOT_A_MOVIE, FormatProblem::NotZarn},
    {ZARN_ERROR_NO_FRAMES, FormatProblem::NoFrames},
    {ZARN_ERROR_OUT_OF_MEMORY, FormatProblem::OutOfMemory},
    {ZARN_ERROR_DAMAGED, FormatProblem::Truncated},
};

}  // namespace

ZarnResult Fail(ZarnResult result, const char* text) {
  SetLastErrorText(text ? text : ZarnResultText(result));
  return result;
}

ZarnResult OpenFailure() {
  // The open's reasons are the format's fixed texts; any other (a reader's own) counts
  // as the file not opening, and no reason at all as well.
  const char* text = GetLastErrorText();
  if (text[0] == '\0') return Fail(ZARN_ERROR_OPEN_FILE);
  if (std::strncmp(text, kPictureTooLargeText, std::strlen(kPictureTooLargeText)) == 0) return ZARN_ERROR_TOO_LARGE;
  for (const FormatResult& entry : kFormatResults) {
    if (std::strcmp(text, FormatProblemText(entry.problem)) == 0) return entry.result;
  }
  return ZARN_ERROR_OPEN_FILE;
}

}  // namespace zarn::api

extern "C" {

#define ZARN_TEXT(x) #x
#define ZARN_VERSION_TEXT(a, b, c) ZARN_TEXT(a) "." ZARN_TEXT(b) "." ZARN_TEXT(c)
const char* ZarnVersion(void) { return ZARN_VERSION_TEXT(ZARN_VERSION_MAJOR, ZARN_VERSION_MINOR, ZARN_VERSION_PATCH); }
uint32_t ZarnVersionNumber(void) { return ZARN_VERSION_NUMBER; }

const char* ZarnResultText(ZarnResult result) {
  for (const auto& entry : zarn::api::kResultTexts) {
    if (entry.result == result) return entry.text;
  }
  for (const auto& entry : zarn::api::kFormatResults) {
    if (entry.result == result) return zarn::FormatProblemText(entry.problem);
  }
  return "Unknown result.";
}

const char* ZarnGetLastErrorText(void) { return zarn::GetLastErrorText(); }

}  // extern "C"
