/*
 * Reads 8-bit and 16-bit PCM from a WAV file as 16-bit samples. Open walks the chunks forward
 * until the data chunk, refuses formats outside the accepted range and leaves the file at the
 * first sample, where Read carries on. The two share left_, the sound bytes still to come: Open
 * sets it, Read counts it down, and at 0 Read returns nothing more. Read also returns 0 on
 * failure, so *error is what tells the two apart.
 */
#include "tools/media/wav_reader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/file.h"
#include "tools/common/file_names.h"

namespace zarn::tools {

namespace {

constexpr std::uint32_t kMinRate = 8000, kMaxRate = 48000;
constexpr std::uint16_t kFormatPcm = 1, kFormatFloat = 3, kFormatExtensible = 0xFFFE;

std::uint32_t U16(const std::uint8_t* p) { return p[0] | static_cast<std::uint32_t>(p[1]) << 8; }
// U16 already returns 32 unsigned bits, so the shift loses nothing: bytes 44 AC 00 00 give 0xAC44,
// or 44100, whatever the machine's byte order.
std::uint32_t U32(const std::uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

std::string FormatName(std::uint32_t tag) {
  switch (tag) {
    case 2: return "ADPCM";
    case kFormatFloat: return "floating-point samples";
    case 6: return "A-law";
    case 7: return "mu-law";
    case 0x11: return "IMA ADPCM";
    case 0x55: return "compressed sound (format 0x55)";
    default: {
      char text[48];
      std::snprintf(text, sizeof text, "sound of format 0x%04X", static_cast<unsigned>(tag));
      return text;
    }
  }
}

// Steps over `bytes` of the file: by seeking in a file, by reading from a pipe (which
// cannot seek). False when the file ends first.
bool Skip(std::FILE* file, std::uint64_t bytes) {
#ifdef _WIN32
  const bool sought = _fseeki64(file, static_cast<__int64>(bytes), SEEK_CUR) == 0;
#else
  const bool sought = fseeko(file, static_cast<off_t>(bytes), SEEK_CUR) == 0;
#endif
  // A failed seek leaves a pipe where it was, so the whole distance is still to be read away, in
  // small pieces whatever size the chunk claims.
  if (sought) return true;
  char piece[4096];
  while (bytes > 0) {
    const std::size_t want = bytes < sizeof piece ? static_cast<std::size_t>(bytes) : sizeof piece;
    if (std::fread(piece, 1, want, file) != want) return false;
    bytes -= want;
  }
  return true;
}

}  // namespace

WavReader::~WavReader() {
  if (file_) std::fclose(file_);
}

bool WavReader::Open(const std::string& path, std::string* error) {
  path_ = path;
  const std::string where = "'" + path + "': ";
  file_ = platform::OpenStdioFile(path.c_str(), "rb");
  if (!file_) {
    *error = "cannot read '" + path + "': " + std::strerror(errno) + ".";
    return false;
  }
  std::uint8_t head[12];
  if (std::fread(head, 1, 12, file_) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
    *error = where + "not a WAV file (no RIFF WAVE header).";
    return false;
  }
  bool haveFormat = false;
  std::uint32_t tag = 0;
  for (;;) {
    std::uint8_t chunk[8];
    if (std::fread(chunk, 1, 8, file_) != 8) {
      *error = where + (haveFormat ? "the file has no data chunk." : "the file has no format chunk.");
      return false;
    }
    const std::uint32_t size = U32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // 16 bytes are needed to reach the end of the bit depth at offset 14; the upper limit keeps
      // a damaged size from causing a huge allocation.
      if (size < 16 || size > 1024) {
        *error = where + "its format chunk is damaged.";
        return false;
      }
      // RIFF pads chunks to an even length without counting the pad byte: a size of 17 means 18
      // bytes to consume. Missing it would put the next chunk header one byte off.
      std::vector<std::uint8_t> format(size + (size & 1));
      if (std::fread(format.data(), 1, format.size(), file_) != format.size()) {
        *error = where + "the file ends inside its format chunk.";
        return false;
      }
      tag = U16(format.data());
      channels_ = U16(format.data() + 2);
      rate_ = U32(format.data() + 4);
      bits_ = U16(format.data() + 14);
      // The sub-format starts at offset 24 and a full extensible chunk has 40 bytes. A shorter one
      // keeps the extensible tag and is refused as not PCM at the data chunk.
      if (tag == kFormatExtensible && size >= 40) tag = U16(format.data() + 24);  // the sub-format's first word
      haveFormat = true;
      continue;
    }
    if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) {
        *error = where + "the data chunk comes before the format chunk.";
        return false;
      }
      if (tag != kFormatPcm) {
        *error = where + "the sound is not PCM (it holds " + FormatName(tag) + "); only 8-bit and 16-bit PCM is read.";
        return false;
      }
      if (bits_ != 8 && bits_ != 16) {
        *error = where + "the sound has " + std::to_string(bits_) + "-bit samples; only 8-bit and 16-bit PCM is read.";
        return false;
      }
      if (channels_ != 1 && channels_ != 2) {
        *error = where + "the sound has " + std::to_string(channels_) + " channels; a track is mono or stereo.";
        return false;
      }
      if (rate_ < kMinRate || rate_ > kMaxRate) {
        *error = where + "the sample rate " + std::to_string(rate_) +
                 " Hz is out of range; the decoder plays 8000 to 48000 Hz (resample it first).";
        return false;
      }
      // 16-bit stereo gives 2 * 16 / 8 = 4 bytes. The checks above make this at least 1, so the
      // divisions by it here and in Read are sound.
      frameBytes_ = channels_ * bits_ / 8;
      // A stream written without going back leaves the size 0 or all ones: the data
      // runs to the end of the file.
      lengthKnown_ = size != 0 && size != 0xFFFFFFFFu;
      if (lengthKnown_) {
        std::uint64_t fileSize = 0;
        // Only a regular file tells its size: a named pipe is not opened a second time.
        std::error_code code;
        const bool sized = std::filesystem::is_regular_file(PathOf(path), code) && FileSizeOf(path, &fileSize);
        const long at = std::ftell(file_);
        // The position is now the first data byte, so position plus claimed size must fit in the
        // file. When the size or position cannot be had, a short file shows up in Read instead.
        if (sized && at >= 0 && fileSize < static_cast<std::uint64_t>(at) + size) {
          *error = where + "the file is cut short: its data chunk claims " + std::to_string(size) + " bytes, " +
                   std::to_string(fileSize - static_cast<std::uintmax_t>(at)) + " are there.";
          return false;
        }
      }
      // A trailing partial frame is dropped: 1001 bytes at 4 a frame leave 1000, or 250 frames.
      // With an unknown length the largest value stands in, so that it does not limit a read.
      left_ = lengthKnown_ ? size - size % frameBytes_ : ~std::uint64_t{0};
      frames_ = lengthKnown_ ? size / frameBytes_ : 0;
      return true;
    }
    // Another chunk (list, fact, cue...): stepped over.
    if (!Skip(file_, std::uint64_t{size} + (size & 1))) {
      *error = where + "the file ends inside a chunk.";
      return false;
    }
  }
}

std::size_t WavReader::Read(std::int16_t* out, std::size_t frames, std::string* error) {
  if (left_ == 0 || frames == 0) return 0;
  std::uint64_t want = std::uint64_t{frames} * frameBytes_;
  if (want > left_) want = left_;
  raw_.resize(static_cast<std::size_t>(want));
  const std::size_t got = std::fread(raw_.data(), 1, raw_.size(), file_);
  // A short read has three meanings: a device error, a file shorter than its header promised, or,
  // with no stated length, simply the end of the sound. Only the last still delivers samples.
  if (got < raw_.size()) {
    if (std::ferror(file_)) {
      *error = "reading '" + path_ + "' failed.";
      return 0;
    }
    if (lengthKnown_) {
      *error = "'" + path_ + "': the file ends before its data chunk does.";
      return 0;
    }
    left_ = got;  // the end of a stream of unknown length
  }
  const std::size_t whole = got / frameBytes_;
  left_ -= std::uint64_t{whole} * frameBytes_;
  // Clears the bytes of an incomplete last frame, so that the next Read returns 0 at once: 10
  // bytes at 4 a frame give 2 frames and would leave 2 bytes over.
  if (got < raw_.size()) left_ = 0;
  const std::size_t values = whole * channels_;
  // The cast turns 0xFFFF into -1. An 8-bit sample is centred and scaled by 256: 0 becomes -32768,
  // 128 becomes 0 and 255 becomes 32512, so the result fits 16 bits without clamping.
  if (bits_ == 16) {
    for (std::size_t i = 0; i < values; ++i) out[i] = static_cast<std::int16_t>(U16(&raw_[2 * i]));
  } else {
    // 8-bit samples are unsigned around 128.
    for (std::size_t i = 0; i < values; ++i) out[i] = static_cast<std::int16_t>((raw_[i] - 128) * 256);
  }
  return whole;
}

}  // namespace zarn::tools
