/*
 * Reads uncompressed YUV4MPEG2 pictures from a file or standard input and gives them out as 8-bit
 * 4:2:0. Open parses the header line and settles the size, chroma layout and rate; Next relies on
 * these and has to follow a successful Open. The stream is read strictly forward, so a Next must
 * consume exactly one whole picture to leave the next FRAME line in place. Chroma stored at a
 * higher resolution passes through a reused buffer and is halved from there. Next returns false
 * both at the end and on failure, and only the error text tells them apart.
 */
#include "tools/media/y4m_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include "tools/common/decimal.h"
#include "tools/common/file_identity.h"
#include "tools/common/file_names.h"

namespace zarn::tools {

namespace {

// Bounds the memory a stream without a newline can take while a line is being collected.
constexpr std::size_t kLongestLine = 4096;
constexpr std::uint32_t kLargestSide = 16384;
constexpr const char* kSignature = "YUV4MPEG2";
// The first picture's planes grow from this many bytes, doubling as the data comes.
constexpr std::size_t kFirstStep = std::size_t{1} << 20;

// Halves a plane's rows (4:2:2 to 4:2:0), rounding; an odd last row stands alone.
void HalveRows(const std::uint8_t* in, std::uint32_t width, std::uint32_t rows, std::uint8_t* out) {
  for (std::uint32_t r = 0; r < (rows + 1) / 2; ++r) {
    const std::uint8_t* a = in + std::size_t{2 * r} * width;
    // Pairing the odd last row with itself leaves it unchanged, as (a + a + 1) / 2 is a: 5 rows
    // give 3, the third from row 4 alone.
    const std::uint8_t* b = 2 * r + 1 < rows ? a + width : a;
    for (std::uint32_t x = 0; x < width; ++x) out[std::size_t{r} * width + x] = static_cast<std::uint8_t>((a[x] + b[x] + 1) / 2);
  }
}

// Halves a plane both ways (4:4:4 to 4:2:0): the mean of each 2 x 2 square, the odd
// last column and row averaging what they have.
void HalveBoth(const std::uint8_t* in, std::uint32_t width, std::uint32_t height, std::uint8_t* out) {
  const std::uint32_t outWidth = (width + 1) / 2;
  for (std::uint32_t r = 0; r < (height + 1) / 2; ++r) {
    const std::uint8_t* a = in + std::size_t{2 * r} * width;
    const std::uint8_t* b = 2 * r + 1 < height ? a + width : a;
    for (std::uint32_t x = 0; x < outWidth; ++x) {
      // At an odd edge the same sample is taken twice, so the divisor can stay 4. In a last column
      // holding 10 above 13 the sum is 10 + 10 + 13 + 13 + 2 = 48, giving 12; a lone corner sample
      // counts four times and keeps its value.
      const std::uint32_t x0 = 2 * x, x1 = 2 * x + 1 < width ? 2 * x + 1 : 2 * x;
      out[std::size_t{r} * outWidth + x] = static_cast<std::uint8_t>((a[x0] + a[x1] + b[x0] + b[x1] + 2) / 4);
    }
  }
}

}  // namespace

Y4mReader::~Y4mReader() {
  if (file_ && ownsFile_) std::fclose(file_);
}

// Gives the line without its newline. False covers an end of stream and a line that is too long;
// *atEnd is true only when the stream ended before the line's first byte, which is how Next knows
// a clean end from a cut.
bool Y4mReader::ReadLine(std::string* line, bool* atEnd) {
  line->clear();
  *atEnd = false;
  for (;;) {
    const int c = std::fgetc(file_);
    if (c == EOF) {
      *atEnd = line->empty();
      return false;
    }
    if (c == '\n') return true;
    if (line->size() >= kLongestLine) return false;
    line->push_back(static_cast<char>(c));
  }
}

// Reads `bytes` into the plane. A plane smaller than that (the first picture's) grows
// as the bytes come, so memory is taken for data that is there, not for what the
// header declares.
bool Y4mReader::ReadPlane(std::vector<std::uint8_t>& plane, std::size_t bytes) {
  // Once a plane has its full size, as with reused buffers, a single read fills it.
  if (plane.size() >= bytes) return std::fread(plane.data(), 1, bytes, file_) == bytes;
  std::size_t have = 0;
  while (have < bytes) {
    // A plane of 3000000 bytes grows to 1048576, then 2097152, then 3000000. A step is taken only
    // after the previous one was filled, and each reads just the part that is new.
    const std::size_t want = std::min(bytes, std::max(2 * have, kFirstStep));
    plane.resize(want);
    const std::size_t got = std::fread(plane.data() + have, 1, want - have, file_);
    have += got;
    if (have < want) return false;
  }
  return true;
}

bool Y4mReader::Open(std::FILE* file, const std::string& name, bool isStdin, std::string* error,
                     std::size_t consumed) {
  file_ = file;
  // From here the destructor closes a file, even when the header turns out bad; standard input is
  // left open.
  ownsFile_ = !isStdin;
  name_ = name;
  files_.assign(1, isStdin ? std::string(kStandardInputName) : name);
  std::string line;
  bool atEnd = false;
  const bool read = ReadLine(&line, &atEnd);
  // The caller may already have read `consumed` bytes of the signature to recognise the format,
  // and they must have matched it, as they are put back from kSignature. With consumed = 4 the
  // rest starts "MPEG2 " and "YUV4" goes in front. Without this the header check and headerBytes
  // would be wrong.
  line.insert(0, kSignature, consumed < 9 ? consumed : 9);
  if (!read || line.compare(0, 10, "YUV4MPEG2 ") != 0) {
    *error = "'" + name + "' is not a YUV4MPEG2 stream (its first line is not a YUV4MPEG2 header).";
    return false;
  }
  const std::size_t headerBytes = line.size() + 1;
  std::string colour = "420jpeg";
  std::string interlace = "p";
  bool rateGiven = false;
  std::size_t at = 10;
  while (at < line.size()) {
    std::size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    const std::string field = line.substr(at, end - at);
    at = end + 1;
    // Doubled spaces give empty fields; substr(1) on one would throw.
    if (field.empty()) continue;
    const std::string value = field.substr(1);
    bool good = true;
    switch (field[0]) {
      case 'W': good = ParseDecimal(value, kLargestSide, &width_) && width_ > 0; break;
      case 'H': good = ParseDecimal(value, kLargestSide, &height_) && height_ > 0; break;
      case 'F': {
        const std::size_t colon = value.find(':');
        good = colon != std::string::npos && ParseDecimal(value.substr(0, colon), 0xFFFFFFFFu, &rateNumerator_) &&
               ParseDecimal(value.substr(colon + 1), 0xFFFFFFFFu, &rateDenominator_);
        // F25:1 is kept as a rate. F30:0 counts as given but goes into invalidRate_, and F0:0
        // counts as not given. Open succeeds in all three cases.
        rateGiven = good && (rateNumerator_ != 0 || rateDenominator_ != 0);
        // F0:0 says the rate is not known; one zero part alone is no rate at all.
        if (good && (rateNumerator_ == 0) != (rateDenominator_ == 0)) invalidRate_ = field;
        // Leaves either two non-zero parts or 0/0, so no half-set rate gets out.
        if (good && (rateNumerator_ == 0 || rateDenominator_ == 0)) rateNumerator_ = rateDenominator_ = 0;
        break;
      }
      // Checked after the loop, so the last C field decides.
      case 'C': colour = value; break;
      case 'I':
        good = value == "p" || value == "t" || value == "b" || value == "m" || value == "?";
        interlace = value;
        break;
      default: break;  // aspect ratio (A), comments and extensions (X)
    }
    if (!good) {
      *error = "'" + name + "': bad YUV4MPEG2 header field '" + field + "'.";
      return false;
    }
  }
  if (width_ == 0 || height_ == 0) {
    *error = "'" + name + "': the YUV4MPEG2 header lacks the picture size (1 to 16384 pixels a side).";
    return false;
  }
  // These names differ in where the chroma samples sit, not in how the planes are stored, so they
  // are read alike.
  if (colour == "420jpeg" || colour == "420paldv" || colour == "420mpeg2" || colour == "420") {
    chroma_ = Chroma::C420;
    kind_ = "YUV4MPEG2 4:2:0";
  } else if (colour == "422") {
    chroma_ = Chroma::C422;
    kind_ = "YUV4MPEG2 4:2:2, converted to 4:2:0";
  } else if (colour == "444") {
    chroma_ = Chroma::C444;
    kind_ = "YUV4MPEG2 4:4:4, converted to 4:2:0";
  } else if (colour == "444alpha") {
    chroma_ = Chroma::C444Alpha;
    hasAlpha_ = true;
    kind_ = "YUV4MPEG2 4:4:4 with alpha, converted to 4:2:0";
  } else if (colour == "mono") {
    chroma_ = Chroma::Mono;
    kind_ = "YUV4MPEG2 mono, given neutral chroma";
  } else {
    *error = "'" + name + "': YUV4MPEG2 colour space '" + colour +
             "' is not supported (8-bit 420, 422, 444, 444alpha or mono only).";
    return false;
  }
  rateMissing_ = !rateGiven && invalidRate_.empty();
  if (interlace == "t" || interlace == "b" || interlace == "m") {
    notes_ = "'" + name + "' is interlaced (" +
             (interlace == "t" ? "top field first" : interlace == "b" ? "bottom field first" : "mixed fields") +
             "); its pictures were encoded whole, the two fields woven together as they are stored.";
  }
  // Halves are rounded up, so a 5 x 5 picture has 3 x 3 chroma samples.
  const std::uint32_t cw = (width_ + 1) / 2, ch = (height_ + 1) / 2;
  switch (chroma_) {
    case Chroma::C420: sourceChromaWidth_ = cw, sourceChromaHeight_ = ch; break;
    case Chroma::C422: sourceChromaWidth_ = cw, sourceChromaHeight_ = height_; break;
    case Chroma::C444:
    case Chroma::C444Alpha: sourceChromaWidth_ = width_, sourceChromaHeight_ = height_; break;
    case Chroma::Mono: sourceChromaWidth_ = sourceChromaHeight_ = 0; break;
  }
  // A regular file tells how many pictures it holds (FRAME lines without parameters).
  if (!isStdin) {
    std::uint64_t size = 0;
    // Only a regular file tells its size: a named pipe is not opened a second time.
    std::error_code code;
    const bool sized = std::filesystem::is_regular_file(PathOf(name), code) && FileSizeOf(name, &size);
    // The 6 is "FRAME" and its newline. A 640 x 480 picture in 4:2:0 takes 6 + 307200 + 2 * 320 *
    // 240 = 460806 bytes; alpha adds a second plane of luma size, and mono has no chroma to add.
    std::uint64_t frameBytes = 6 + std::uint64_t{width_} * height_ * (chroma_ == Chroma::C444Alpha ? 2 : 1) +
                               2 * std::uint64_t{sourceChromaWidth_} * sourceChromaHeight_;
    if (sized && size > headerBytes) {
      // Rounds down, so a last picture that is cut short is not counted. Next does not go by this
      // figure, it reads until the stream ends.
      const std::uint64_t frames = (size - headerBytes) / frameBytes;
      expectedFrames_ = frames > 0xFFFFFFF0u ? 0 : static_cast<std::uint32_t>(frames);
    }
  }
  return true;
}

bool Y4mReader::Next(InputPicture& picture, std::string* error) {
  error->clear();
  std::string line;
  bool atEnd = false;
  const std::string where = "'" + name_ + "': ";
  if (!ReadLine(&line, &atEnd)) {
    if (atEnd) return false;  // the stream ends after a whole picture
    *error = where + "the stream ends inside the FRAME line of picture " + std::to_string(frame_) + " (it is cut short).";
    return false;
  }
  // Parameters after "FRAME " are accepted and ignored, while a word such as "FRAMES" is refused.
  if (line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' ')) {
    *error = where + "picture " + std::to_string(frame_) + " does not start with a FRAME line.";
    return false;
  }
  picture.SetSize(width_, height_, hasAlpha_);
  const std::size_t lumaBytes = std::size_t{width_} * height_;
  const std::size_t chromaBytes = std::size_t{sourceChromaWidth_} * sourceChromaHeight_;
  const std::size_t halfBytes = std::size_t{picture.chromaWidth} * picture.chromaHeight;
  // The planes are stored as luma, Cb, Cr, then alpha, and have to be read in that order. After a
  // short read `whole` stays false and the remaining reads are skipped.
  bool whole = ReadPlane(picture.y, lumaBytes);
  if (chroma_ == Chroma::Mono) {
    picture.cb.assign(halfBytes, 128);
    picture.cr.assign(halfBytes, 128);
  } else if (chroma_ == Chroma::C420) {
    whole = whole && ReadPlane(picture.cb, chromaBytes) && ReadPlane(picture.cr, chromaBytes);
  } else {
    for (std::vector<std::uint8_t>* plane : {&picture.cb, &picture.cr}) {
      whole = whole && ReadPlane(chromaIn_, chromaBytes);
      // Leaves before the halving, which would otherwise read a buffer that was not filled.
      if (!whole) break;
      plane->resize(halfBytes);
      if (chroma_ == Chroma::C422) {
        HalveRows(chromaIn_.data(), sourceChromaWidth_, sourceChromaHeight_, plane->data());
      } else {
        // Full-size chroma has the luma's dimensions, so width_ and height_ describe chromaIn_
        // here.
        HalveBoth(chromaIn_.data(), width_, height_, plane->data());
      }
    }
    if (chroma_ == Chroma::C444Alpha) whole = whole && ReadPlane(picture.alpha, lumaBytes);
  }
  if (!whole) {
    *error = where + "the stream ends inside picture " + std::to_string(frame_) + " (it is cut short).";
    return false;
  }
  // Counts whole pictures only, so the messages above name the picture that failed.
  ++frame_;
  return true;
}

}  // namespace zarn::tools
