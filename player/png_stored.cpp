/*
 * Streams a picture into a PNG in one forward pass. The sizes are worked out first, because a
 * chunk's length stands before its bytes and the code does not go back to fill it in. Pixel rows
 * pass through StoredStream, which cuts them into blocks and sums them, into ChunkWriter, which
 * keeps the CRC and writes. A failed write is remembered in the chunk and comes out when it is
 * ended, so each chunk has to be ended and checked before the next begins.
 */
#include "player/png_stored.h"

#include "base/crc32.h"

namespace zarn::player {

namespace {

// The block head has 16 bits for the length.
constexpr std::uint32_t kMostStored = 65535;  // bytes in one stored block

// PNG's numbers and the Adler-32 go high byte first: 13 becomes 00 00 00 0D. The block lengths in
// StartBlock go low byte first.
void PutBig32(std::uint8_t* to, std::uint32_t value) {
  to[0] = static_cast<std::uint8_t>(value >> 24);
  to[1] = static_cast<std::uint8_t>(value >> 16);
  to[2] = static_cast<std::uint8_t>(value >> 8);
  to[3] = static_cast<std::uint8_t>(value);
}

// One chunk's bytes after its length, written as they come, its CRC kept on the way.
class ChunkWriter {
 public:
  // The length is written directly because the CRC does not cover it; the type goes through Put
  // because the CRC does. Exactly length bytes must follow before End.
  ChunkWriter(std::FILE* file, const char* type, std::uint32_t length) : file_(file) {
    std::uint8_t head[4];
    PutBig32(head, length);
    ok_ = std::fwrite(head, 1, 4, file_) == 4;
    Put(reinterpret_cast<const std::uint8_t*>(type), 4);
  }
  void Put(const std::uint8_t* bytes, std::size_t size) {
    // Carries on from the CRC so far. After a failed write the sum still runs, but nothing more is
    // written.
    crc_ = Crc32(bytes, size, crc_);
    ok_ = ok_ && std::fwrite(bytes, 1, size, file_) == size;
  }
  bool End() {
    std::uint8_t tail[4];
    PutBig32(tail, crc_);
    return ok_ && std::fwrite(tail, 1, 4, file_) == 4;
  }

 private:
  std::FILE* file_;
  std::uint32_t crc_ = 0;
  bool ok_ = true;
};

// The zlib stream of stored blocks inside the data chunk: raw bytes in, the block heads
// put between them, the Adler-32 of them all at the end.
class StoredStream {
 public:
  // rawSize must be the exact total later given to Put, as the last block is recognised by it. The
  // head read as one number, 0x7801 = 30721, is a multiple of 31, as zlib requires.
  StoredStream(ChunkWriter& chunk, std::uint64_t rawSize) : chunk_(chunk), left_(rawSize) {
    const std::uint8_t head[2] = {0x78, 0x01};  // deflate, 32 KB window, no preset dictionary
    chunk_.Put(head, 2);
  }
  void Put(const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
      // Started only when a byte is waiting, so no empty block follows the last one. With 10 bytes
      // left in a block, a Put of 768 is split into 10 and 758.
      if (inBlock_ == 0) StartBlock();
      const std::size_t n = size < inBlock_ ? size : inBlock_;
      chunk_.Put(bytes, n);
      for (std::size_t i = 0; i < n; ++i) {
        // Reduced at each byte, so both sums stay below 65521 and fit the 16 bits End gives them.
        a_ = (a_ + bytes[i]) % 65521;
        b_ = (b_ + a_) % 65521;
      }
      bytes += n;
      size -= n;
      inBlock_ -= static_cast<std::uint32_t>(n);
      left_ -= n;
    }
  }
  void End() {
    std::uint8_t adler[4];
    PutBig32(adler, b_ << 16 | a_);
    chunk_.Put(adler, 4);
  }
  // The stream's size for that many raw bytes.
  static std::uint64_t SizeFor(std::uint64_t raw) { return 2 + (raw + kMostStored - 1) / kMostStored * 5 + raw + 4; }

 private:
  void StartBlock() {
    inBlock_ = left_ < kMostStored ? static_cast<std::uint32_t>(left_) : kMostStored;
    // Exactly 65535 bytes left still fit one block, hence <= here. The head holds the last-block
    // flag, the length and its complement: 14 bytes left give 01 0E 00 F1 FF.
    const std::uint8_t last = left_ <= kMostStored ? 1 : 0;
    const std::uint8_t head[5] = {last, static_cast<std::uint8_t>(inBlock_), static_cast<std::uint8_t>(inBlock_ >> 8),
                                  static_cast<std::uint8_t>(~inBlock_), static_cast<std::uint8_t>(~inBlock_ >> 8)};
    chunk_.Put(head, 5);
  }

  ChunkWriter& chunk_;
  std::uint64_t left_;
  std::uint32_t inBlock_ = 0;
  std::uint32_t a_ = 1, b_ = 0;
};

}  // namespace

bool WriteStoredPng(std::FILE* file, const std::uint32_t* pixels, std::int32_t pitch, std::int32_t width,
                    std::int32_t height) {
  if (file == nullptr || pixels == nullptr || width <= 0 || height <= 0 || pitch < width) return false;
  const std::uint64_t rowBytes = 1 + 3 * std::uint64_t{static_cast<std::uint32_t>(width)};
  // Even the largest width and height fit 64 bits here, so the limit below is tested on the true
  // size. A 2 x 2 picture has rows of 7 bytes, 14 raw, and a stream of 2 + 5 + 14 + 4 = 25.
  const std::uint64_t raw = rowBytes * static_cast<std::uint32_t>(height);
  const std::uint64_t dataSize = StoredStream::SizeFor(raw);
  if (dataSize > 0x7FFFFFFF) return false;
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::fwrite(kSignature, 1, 8, file) != 8) return false;

  // The last three bytes (compression, filter method, interlace) stay 0.
  std::uint8_t header[13] = {};
  PutBig32(header, static_cast<std::uint32_t>(width));
  PutBig32(header + 4, static_cast<std::uint32_t>(height));
  header[8] = 8;  // bits a channel
  header[9] = 2;  // red, green, blue
  ChunkWriter ihdr(file, "IHDR", sizeof header);
  ihdr.Put(header, sizeof header);
  if (!ihdr.End()) return false;

  ChunkWriter idat(file, "IDAT", static_cast<std::uint32_t>(dataSize));
  StoredStream stream(idat, raw);
  const std::uint8_t noFilter = 0;  // each row's first byte
  std::uint8_t row[3 * 256];        // up to 256 pixels at a time
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint32_t* line = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    stream.Put(&noFilter, 1);
    for (std::int32_t x = 0; x < width;) {
      std::size_t n = 0;
      // Stops when no whole pixel fits any more: a row of 800 goes out as 256, 256, 256 and 32
      // pixels.
      for (; x < width && n + 3 <= sizeof row; ++x) {
        row[n++] = static_cast<std::uint8_t>(line[x] >> 16);
        row[n++] = static_cast<std::uint8_t>(line[x] >> 8);
        row[n++] = static_cast<std::uint8_t>(line[x]);
      }
      stream.Put(row, n);
    }
  }
  // The Adler-32 belongs to the chunk's data, so it must be written before the chunk's CRC.
  stream.End();
  if (!idat.End()) return false;

  // An empty chunk, its CRC covering just the type. The file is left open and unflushed for the
  // caller.
  ChunkWriter iend(file, "IEND", 0);
  return iend.End();
}

}  // namespace zarn::player
