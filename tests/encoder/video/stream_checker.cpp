/*
 * Parses a coded picture the way a decoder would, without drawing anything, and returns the first
 * broken rule as text or an empty string. CheckVideoFrame splits the data into optional alpha,
 * luma and two chroma planes, and gives each a PlaneChecker that starts where the previous section
 * ended. The checker refills its value streams at the start of each block row, then lets every
 * block take the values and bits its type needs. A mistake in one block's consumption would shift
 * everything after it, so the final position is checked as well as each step.
 */
#include "tests/encoder/video/stream_checker.h"

#include <cstring>
#include <vector>

#include "video/bit_reader.h"
#include "video/coefficients.h"
#include "video/plane_set.h"
#include "video/value_streams.h"

namespace zarn::test {

namespace {

using Kind = ValueStreamKind;

// Checks one plane. Run may be called once per object, because it uses up the reader and the
// streams; End is meaningful only after Run succeeds.
class PlaneChecker {
 public:
  // size is the end of the readable data counted from data, not a length counted from start. w16
  // only sizes the value buffers and is the luma pitch even for chroma planes, whereas width is
  // the plane's own.
  PlaneChecker(const std::uint8_t* data, std::uint32_t size, std::uint32_t start, std::uint32_t width,
               std::uint32_t height, std::uint32_t w16, bool early)
      : reader_(data, size, start), width_(width), height_(height), early_(early) {
    const ValueStreamSizes sizes = ValueStreamCapacities(w16);
    for (int k = 0; k < ValueStreamCount; ++k) {
      storage_[k].assign(sizes.bytes[k] / 4 + 1, 0);
      buffers_.data[k] = reinterpret_cast<std::uint8_t*>(storage_[k].data());
      buffers_.capacity[k] = sizes.bytes[k];
    }
  }

  std::string Run() {
    SetUpPlaneStreams(streams_, buffers_, width_, early_);
    ReadPlaneTrees(streams_, reader_);
    std::vector<int> doubledBelow(width_ / 8, 0);  // columns where a Doubled upper entry waits for its lower one
    for (std::uint32_t y = 0; y < height_; y += 8) {
      for (int k = 0; k < ValueStreamCount; ++k) {
        ValueStream& s = streams_.stream[k];
        // A stream gets a new chunk only when its values are used up; leftovers carry over to the
        // next row, and no length is present in the data for them.
        if (s.stopped || s.read != s.end) continue;
        // The length is looked at before ReadChunk consumes it, so an oversized chunk is reported
        // as such and not as a malformed one.
        const std::uint32_t n = Peek(s.lengthBits);
        if (n > s.capacity) return Where(y, 0, "chunk over its buffer, stream " + std::to_string(k));
        if (!ReadChunk(streams_, static_cast<Kind>(k), reader_)) return Where(y, 0, "malformed chunk " + std::to_string(k));
      }
      // Doubled blocks cover 16x16 pixels and start on even block rows; the odd row below holds
      // their lower entries.
      const bool odd = (y / 8) % 2 == 1;
      // Collects this row's upper entries separately, to be handed on when an even row is
      // complete.
      std::vector<int> nextBelow(width_ / 8, 0);
      for (std::uint32_t x = 0; x < width_;) {
        std::uint8_t type;
        if (!Take(Kind::BlockTypes, 1, &type)) return Where(y, x, "no block type left");
        if (odd && doubledBelow[x / 8] && type != 1) return Where(y, x, "Doubled block without its lower entry");
        if (type == 1) {
          // In a plane 40 wide, x = 24 is the last column that fits. The height is tested only for
          // the upper entry, which already covers both rows.
          if (x + 16 > width_ || (!odd && y + 16 > height_)) return Where(y, x, "Doubled block past the plane");
          if (odd) {
            if (!doubledBelow[x / 8]) return Where(y, x, "lower Doubled entry without an upper one");
            doubledBelow[x / 8] = 0;
          } else {
            nextBelow[x / 8] = 1;
            // Only the upper entry carries a sub-type and drawing values; the lower one is just
            // its block type.
            std::uint8_t sub;
            if (!Take(Kind::SubBlockTypes, 1, &sub)) return Where(y, x, "no sub-type left");
            if (sub != 3 && sub != 5 && sub != 6 && sub != 8 && sub != 9) return Where(y, x, "Doubled sub-type that draws nothing");
            // A sub-type uses the same numbering as a plain type and takes the same amount of
            // data, though it covers four times the area.
            const std::string e = Drawing(sub, x, y);
            if (!e.empty()) return e;
          }
          // The block spans two columns, so the second has no entry of its own.
          x += 16;
          continue;
        }
        if (type > 9) return Where(y, x, "block type that draws nothing");
        const std::string e = Drawing(type, x, y);
        if (!e.empty()) return e;
        x += 8;
      }
      for (std::uint32_t c = 0; c < width_ / 8; ++c) {
        if (odd && doubledBelow[c]) return Where(y, 8 * c, "Doubled block without its lower entry");
      }
      if (!odd) doubledBelow = nextBelow;
    }
    return {};
  }

  std::uint32_t End() const { return reader_.Position(); }

 private:
  std::string Where(std::uint32_t y, std::uint32_t x, const std::string& what) const {
    return what + " at block (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  }

  // Reads from a copy, leaving the real reader where it was.
  std::uint32_t Peek(unsigned bits) {
    VideoBitReader copy = reader_;
    return copy.Read(bits);
  }

  // Takes count values or none at all. Without out they are only counted off, which suffices where
  // their content cannot break a rule.
  bool Take(Kind kind, std::uint32_t count, std::uint8_t* out = nullptr) {
    ValueStream& s = streams_[kind];
    if (s.end - s.read < count) return false;
    if (out != nullptr) std::memcpy(out, s.bytes + s.read, count);
    s.read += count;
    return true;
  }

  bool Motion(std::uint32_t x, std::uint32_t y) {
    std::uint8_t dx, dy;
    if (!Take(Kind::MotionX, 1, &dx) || !Take(Kind::MotionY, 1, &dy)) return false;
    // Displacements are signed bytes: 0xFE means -2, so a block at x = 8 reads from x = 6. The
    // whole 8x8 source has to lie inside the plane.
    const int sx = static_cast<int>(x) + static_cast<std::int8_t>(dx), sy = static_cast<int>(y) + static_cast<std::int8_t>(dy);
    return sx >= 0 && sy >= 0 && sx + 8 <= static_cast<int>(width_) && sy + 8 <= static_cast<int>(height_);
  }

  std::string Drawing(std::uint8_t type, std::uint32_t x, std::uint32_t y) {
    // Receives coefficients that are never examined; they are decoded only to move the reader past
    // them.
    std::int16_t coef[64];
    switch (type) {
      case 0: return {};
      case 2:
        if (!Motion(x, y)) return Where(y, x, "motion source outside the plane or no motion left");
        return {};
      case 3: {
        reader_.Read(4);
        std::uint32_t i = 0;
        // Each run byte covers one pixel more than its value. A run of 2 spans 3 pixels and takes
        // one colour when filled, three otherwise.
        while (i < 63) {
          const bool fill = reader_.ReadBit() != 0;
          std::uint8_t run;
          if (!Take(Kind::Runs, 1, &run)) return Where(y, x, "no run left");
          if (!Take(Kind::Colours, fill ? 1 : run + 1u)) return Where(y, x, "no run colour left");
          i += run + 1u;
          if (i > 64) return Where(y, x, "RunFill past 64 pixels");
        }
        // A single remaining pixel has no run of its own, only a colour. Runs of 30 and 31 reach
        // 31 and then 63, so one more colour follows; two runs of 31 reach 64 and need none.
        if (i == 63 && !Take(Kind::Colours, 1)) return Where(y, x, "no last colour left");
        return {};
      }
      case 4: {
        if (!Motion(x, y)) return Where(y, x, "motion source outside the plane or no motion left");
        // The limit comes before the residue and decides how many events are read, so the order of
        // these two reads matters.
        const std::uint32_t limit = reader_.Read(7);
        std::int8_t residue[64];
        ReadResidue(reader_, limit, residue);
        return {};
      }
      case 5:
        // The DC value comes from its value stream while the other coefficients are in the bit
        // data, followed by four more bits that must also be passed over.
        if (!Take(Kind::IntraDc, 1)) return Where(y, x, "no intra DC left");
        ReadTransformCoefficients(reader_, coef);
        reader_.Read(4);
        return {};
      case 6: return Take(Kind::Colours, 1) ? std::string{} : Where(y, x, "no fill colour left");
      case 7:
        if (!Motion(x, y)) return Where(y, x, "motion source outside the plane or no motion left");
        if (!Take(Kind::InterDc, 1)) return Where(y, x, "no inter DC left");
        ReadTransformCoefficients(reader_, coef);
        reader_.Read(4);
        return {};
      case 8:
        if (!Take(Kind::Colours, 2) || !Take(Kind::Patterns, 8)) return Where(y, x, "no pattern values left");
        return {};
      case 9: return Take(Kind::Colours, 64) ? std::string{} : Where(y, x, "no raw pixels left");
      default: return Where(y, x, "unexpected type");
    }
  }

  VideoBitReader reader_;
  std::uint32_t width_, height_;
  bool early_;
  std::vector<std::uint32_t> storage_[ValueStreamCount];
  ValueStreamBuffers buffers_{};
  PlaneStreams streams_{};
};

// Assembles the word from bytes, lowest first, so neither alignment nor host byte order matters:
// 10 01 00 00 in hex is 272.
std::uint32_t WordAt(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

std::string CheckVideoFrame(const std::uint8_t* data, std::uint32_t size, std::uint32_t width, std::uint32_t height,
                            OpenFlags workingFlags, OpenFlags headerFlags) {
  const PlaneGeometry g = PlaneGeometryFor(width, height);
  // Whether alpha is present follows the header flags, while revision and grayscale follow the
  // working flags.
  const bool early = (workingFlags & EarlyRevision) != 0;
  const std::uint32_t lumaWidth = (width + 7) & ~7u, lumaHeight = (height + 7) & ~7u;
  std::uint32_t p = 0;
  if (headerFlags & HasAlpha) {
    if (size < 4) return "no alpha count";
    const std::uint32_t count = WordAt(data);
    // The count includes its own four bytes. With a count of 20, alpha data occupies bytes 4 to 19
    // and the next section begins at 20.
    if (count < 4 || count > size) return "alpha count outside the data";
    PlaneChecker alpha(data, p + count, 4, lumaWidth, lumaHeight, g.lumaPitch, early);
    std::string e = alpha.Run();
    if (!e.empty()) return "alpha: " + e;
    if (alpha.End() != count) return "alpha plane does not end at its count";
    p = count;
  }
  std::uint32_t lumaEnd = size;
  // Early revisions have no length word, so luma is bounded only by the end of the data and its
  // end is known only after parsing.
  if (!early) {
    if (size - p < 4) return "no luma length word";
    const std::uint32_t count = WordAt(data + p);
    if (count < 4 || count > size - p) return "luma length outside the data";
    // Computed before p moves past the word, because the length includes it: p = 20 and a length
    // of 100 end luma at 120, with its data starting at 24.
    lumaEnd = p + count;
    p += 4;
  }
  PlaneChecker luma(data, lumaEnd, p, lumaWidth, lumaHeight, g.lumaPitch, early);
  std::string e = luma.Run();
  if (!e.empty()) return "luma: " + e;
  if (luma.End() > lumaEnd) return "luma plane runs past its section";
  if (!early && luma.End() != lumaEnd) return "luma plane does not end at its length";
  // The chroma planes have no length of their own, so each start depends on the previous plane
  // having been read exactly.
  p = luma.End();
  if (!(workingFlags & Grayscale)) {
    for (int k = 0; k < 2; ++k) {
      PlaneChecker chroma(data, size, p, g.chromaPitch, g.chromaRows, g.lumaPitch, early);
      e = chroma.Run();
      if (!e.empty()) return (k == 0 ? "first chroma: " : "second chroma: ") + e;
      if (chroma.End() > size) return "chroma plane runs past the data";
      p = chroma.End();
    }
  }
  // Leftover bytes are an error too, since no plane accounts for them.
  if (p != size) return "picture data does not end with the last plane";
  return {};
}

}  // namespace zarn::test
