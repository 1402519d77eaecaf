/*
 * Computes the expected bytes of a conversion pixel by pixel and makes the random pictures for it.
 * The frame entry trims packed formats to whole pixel pairs, then ModelFrame cuts the rows into
 * pairs and each paired row into head, groups and tail, which Model::Run writes through Put. The
 * vector flag is passed down to the RGB arithmetic, since the two paths round differently. The
 * changed-block entry runs marked cells directly and hands the right and bottom remainders to
 * ModelFrame. The planar entry copies samples without Model.
 */
#include "tests/convert/reference.h"

#include <algorithm>
#include <random>

namespace zarn::test {

namespace {

int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
int PortableLuma(int y) { return std::clamp(y - 16, 0, 219) * 38154 / 32768; }
// Has no upper limit, unlike the portable form: y = 255 gives 278 here and 254 there, so a
// negative chroma term can leave the two paths apart.
int VectorLuma(int y) { return ((std::max(y - 16, 0) * 4) * 19077) >> 16; }

// Bit count and shift of each colour field, then the values for the vector gray path: multiplier
// scales luma above 16 to a level capped at maximum, and lowBits has one bit per field, so level *
// lowBits copies the level into red, green and blue.
struct Placement {
  int rn, rs, gn, gs, bn, bs, multiplier, maximum, lowBits;
};
Placement PlacementOf(std::uint32_t format) {
  switch (format) {
    case 7: return {4, 8, 4, 4, 4, 0, 4769, 15, 0x0111};
    case 8:
    case 9: return {5, 10, 5, 5, 5, 0, 9538, 31, 0x0421};
    // Gray has 31 as its top level, so in the 6-bit green field it sits one bit up (0x0040) and
    // the lowest green bit stays 0.
    case 10: return {5, 11, 6, 5, 5, 0, 9538, 31, 0x0841};
    case 11: return {5, 11, 5, 6, 6, 0, 9538, 31, 0x0842};
    default: return {4, 12, 6, 6, 6, 0, 4769, 15, 0x1104};
  }
}

bool IsSixteen(std::uint32_t f) { return f >= 7 && f <= 12; }
bool IsPacked(std::uint32_t f) { return f == 13 || f == 14; }
int BytesOf(std::uint32_t f) { return f <= 2 ? 3 : f <= 6 ? 4 : 2; }

// One model conversion: the destination and how source rows and columns land on it.
struct Model {
  std::uint8_t* destination;
  std::ptrdiff_t pitch;
  const TestPicture* pic;
  std::uint32_t format, flags, x, y, sourceX, sourceY;
  bool alpha;
  int mode;

  bool Wide() const { return mode == 3 || mode == 4 || mode == 5; }
  // Modes 1 and 4 write a row twice. Modes 2 and 5 also step two destination rows per source row
  // but write one, leaving the row between untouched.
  bool Tall() const { return mode == 1 || mode == 4; }
  bool Gray() const { return (flags & 0x20000) != 0; }
  bool Swapped() const { return (flags & 0x10000) != 0; }
  // Working row r (after halving for the alternate lines) to luma row, chroma row and
  // destination row.
  std::uint32_t LumaRow(std::uint32_t r) const { return mode == 6 ? 2 * r : r; }
  // In mode 6 working rows 2 and 3 read luma rows 4 and 6 but share chroma row 2, so the odd
  // chroma rows are not used.
  std::uint32_t ChromaRow(std::uint32_t r) const { return mode == 6 ? 2 * (r / 2) : r / 2; }
  std::int64_t DestRow(std::uint32_t r) const {
    const std::int64_t k = static_cast<std::int64_t>(r) - sourceY;
    return y + (mode == 6 || mode == 1 || mode == 2 || mode == 4 || mode == 5 ? 2 * k : k);
  }
  std::int64_t DestCol(std::uint32_t c) const {
    return x + (Wide() ? 2 : 1) * (static_cast<std::int64_t>(c) - sourceX);
  }

  void Put(std::int64_t row, std::int64_t col, const std::uint8_t* bytes, int n) const {
    for (int dr = 0; dr < (Tall() ? 2 : 1); ++dr) {
      std::uint8_t* at = destination + (row + dr) * pitch + col * BytesOf(format);
      for (int i = 0; i < n; ++i) at[i] = bytes[i];
    }
  }

  void PixelBytes(std::uint32_t r, std::uint32_t c, bool vector, std::uint8_t* out) const {
    const int yv = pic->Y(LumaRow(r), c);
    const int a = alpha ? pic->A(LumaRow(r), c) : 0;
    int R, G, B;
    if (Gray()) {
      // The vector path scales luma straight to the field depth instead of cutting down an 8-bit
      // gray, and the results can differ: for format 8, y = 229 gives 213 * 9538 >> 16 = 30 here,
      // while the portable gray is 248 >> 3 = 31.
      if (IsSixteen(format) && vector) {
        const Placement p = PlacementOf(format);
        const int g = std::min(p.maximum, (std::max(yv - 16, 0) * p.multiplier) >> 16);
        int w = g * p.lowBits;
        if (alpha && format == 7) w |= (a & 0xF0) << 8;
        if (alpha && format == 8) w |= (a & 0x80) << 8;
        out[0] = static_cast<std::uint8_t>(w);
        out[1] = static_cast<std::uint8_t>(w >> 8);
        return;
      }
      R = G = B = GrayOf(yv, vector);
    } else {
      const int cb = pic->Cb(ChromaRow(r), c / 2), cr = pic->Cr(ChromaRow(r), c / 2);
      const Rgb v = ColourOf(yv, cb, cr, vector);
      R = v.r;
      G = v.g;
      B = v.b;
      if (Swapped()) std::swap(R, B);
    }
    switch (format) {
      case 1: out[0] = B, out[1] = G, out[2] = R; return;
      case 2: out[0] = R, out[1] = G, out[2] = B; return;
      case 3:
      case 5: out[0] = B, out[1] = G, out[2] = R, out[3] = alpha ? a : 0; return;
      case 4:
      case 6: out[0] = R, out[1] = G, out[2] = B, out[3] = alpha ? a : 0; return;
      default: {
        const Placement p = PlacementOf(format);
        int w = (R >> (8 - p.rn)) << p.rs | (G >> (8 - p.gn)) << p.gs | (B >> (8 - p.bn)) << p.bs;
        if (alpha && format == 7) w |= (a & 0xF0) << 8;
        if (alpha && format == 8) w |= (a & 0x80) << 8;
        out[0] = static_cast<std::uint8_t>(w);
        out[1] = static_cast<std::uint8_t>(w >> 8);
      }
    }
  }

  // One routine call: count pixels of working row r from source column c0.
  void Run(std::uint32_t r, std::uint32_t c0, std::uint32_t count, bool vector) const {
    if (IsPacked(format)) {
      // Works on pixel pairs that share one chroma sample; an odd last pixel is not written.
      for (std::uint32_t k = 0; k + 1 < count; k += 2) {
        const std::uint32_t c = c0 + k;
        const std::uint32_t s = c / 2;
        int u = Gray() ? 0x80 : pic->Cb(ChromaRow(r), s);
        int v = Gray() ? 0x80 : pic->Cr(ChromaRow(r), s);
        if (Swapped() && !Gray()) std::swap(u, v);
        const int y0 = pic->Y(LumaRow(r), c), y1 = pic->Y(LumaRow(r), c + 1);
        auto word = [&](int a, int b, std::uint8_t* o) {
          if (format == 13) o[0] = a, o[1] = u, o[2] = b, o[3] = v;
          else o[0] = u, o[1] = a, o[2] = v, o[3] = b;
        };
        std::uint8_t bytes[4];
        if (Wide()) {
          word(y0, y0, bytes);
          Put(DestRow(r), DestCol(c), bytes, 4);
          word(y1, y1, bytes);
          Put(DestRow(r), DestCol(c + 1), bytes, 4);
        } else {
          word(y0, y1, bytes);
          Put(DestRow(r), DestCol(c), bytes, 4);
        }
      }
      return;
    }
    for (std::uint32_t c = c0; c < c0 + count; ++c) {
      std::uint8_t bytes[4];
      PixelBytes(r, c, vector, bytes);
      for (int i = 0; i < (Wide() ? 2 : 1); ++i) Put(DestRow(r), DestCol(c) + i, bytes, BytesOf(format));
    }
  }
};

// Decides which pixels get vector arithmetic: what is left after the last full group goes through
// the portable formulas.
std::uint32_t GroupSize(const Model& m, bool vector) {
  if (!vector) return 4;
  if (IsPacked(m.format)) return m.Gray() ? 4 : 8;
  return m.Gray() ? 8 : 4;
}

void ModelFrame(std::uint8_t* destination, std::uint32_t x, std::uint32_t y, std::ptrdiff_t pitch,
                const TestPicture& pic, std::uint32_t sourceX, std::uint32_t sourceY, std::uint32_t width,
                std::uint32_t height, std::uint32_t flags, bool hasAlpha, ReferenceOptions o) {
  const std::uint32_t format = flags & 15;
  int mode = static_cast<int>((flags >> 28) & 7);
  if (mode == 7) mode = 0;
  if (mode == 6) {
    // Mode 6 counts in working rows, half the picture rows: height 7 leaves 3, which land 0, 2 and
    // 4 rows below y.
    height /= 2;
    sourceY /= 2;
  }
  if (height == 0) return;
  Model m{destination, pitch, &pic, format, flags, x, y, sourceX, sourceY, hasAlpha, mode};
  // The head that makes the destination column a multiple of 4, counted from the
  // 4-byte boundary at or below the destination.
  std::uint32_t xs = x;
  const auto at = reinterpret_cast<std::uintptr_t>(destination);
  const int b = BytesOf(format);
  if (b == 2 && at % 4 == 2) xs += 1;
  // A three-byte pixel starts on a 4-byte boundary when its column and the address leave the same
  // remainder by 4: at % 4 = 1 with x = 0 gives xs = 3 and a head of 1, and byte 1 + 3 is aligned.
  if (b == 3 && at % 4 != 0) xs += 4 - at % 4;
  const std::uint32_t headA = std::min((4 - xs % 4) % 4, width);
  const std::uint32_t headB = std::min(sourceX % 2, width);
  const std::uint32_t head = o.sourceAlignedHead ? headB : headA;
  const std::uint32_t group = GroupSize(m, o.vectorPath);
  const std::uint32_t last = sourceY + height - 1;
  std::uint32_t r = sourceY;
  // Pairs start on an even row because their two rows share chroma. With sourceY 1 and height 4,
  // row 1 runs alone, rows 2 and 3 form a pair and row 4 runs alone; single rows take the portable
  // path throughout.
  if (r & 1) m.Run(r++, sourceX, width, false);
  for (; r < last; r += 2) {
    // Width 21 with a head of 3 and groups of 4 gives 16 grouped pixels and a tail of 2.
    const std::uint32_t groupPixels = (width - head) / group * group;
    for (std::uint32_t rr = r; rr < r + 2; ++rr) {
      m.Run(rr, sourceX, head, false);
      m.Run(rr, sourceX + head, groupPixels, o.vectorPath);
      m.Run(rr, sourceX + head + groupPixels, width - head - groupPixels, false);
    }
  }
  if (r == last) m.Run(r, sourceX, width, false);
}

}  // namespace

TestPicture MakePicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  TestPicture p;
  p.width = width;
  p.height = height;
  p.lumaPitch = (width + 15) & ~15u;
  p.lumaRows = (height + 15) & ~15u;
  if (p.lumaPitch == 0) p.lumaPitch = 16;
  if (p.lumaRows == 0) p.lumaRows = 16;
  std::mt19937 rng(seed);
  p.planes.resize(p.lumaPitch * p.lumaRows * 3 / 2);
  for (auto& v : p.planes) v = static_cast<std::uint8_t>(rng());
  p.alpha.resize(p.lumaPitch * p.lumaRows);
  for (auto& v : p.alpha) v = static_cast<std::uint8_t>(rng());
  p.map.assign((p.lumaPitch / 16) * (p.lumaRows / 16) + 1, 1);
  p.map.back() = 0;
  return p;
}

Rgb ColourOf(int y, int cb, int cr, bool vector) {
  const int l = vector ? VectorLuma(y) : PortableLuma(y);
  // Each chroma product is divided on its own and truncates toward zero. Green with cb = cr = 129
  // subtracts 0 + 0, where one division of the summed products would subtract 1, so the terms must
  // stay apart.
  return {Clamp(l + 52299 * (cr - 128) / 32768),
          Clamp(l + 12837 * (128 - cb) / 32768 + 26639 * (128 - cr) / 32768),
          Clamp(l + 66101 * (cb - 128) / 32768)};
}

int GrayOf(int y, bool vector) {
  if (vector) return std::min(255, VectorLuma(y));
  if (y <= 16) return 0;
  // White is 255 on the portable path, while the vector formula gives 254 at y = 235.
  if (y >= 235) return 255;
  return 255 * (y - 16) / 219;
}

void ReferenceConvertFrame(std::uint8_t* destination, std::uint32_t x, std::uint32_t y, std::ptrdiff_t pitch,
                           const TestPicture& pic, std::uint32_t sourceX, std::uint32_t sourceY, std::uint32_t width,
                           std::uint32_t height, std::uint32_t flags, bool hasAlpha, ReferenceOptions options) {
  const std::uint32_t format = flags & 15;
  const bool alpha = hasAlpha && (format == 5 || format == 6 || format == 7 || format == 8);
  if (IsPacked(format)) {
    // Names the same address by another column: stepping back one pixel puts the base on a 4-byte
    // boundary, so the parity of x then tells whether a pixel pair starts there.
    if (reinterpret_cast<std::uintptr_t>(destination) % 4 == 2) {
      destination -= 2;
      x += 1;
    }
    if (width == 0) return;
    if (x & 1) {
      x += 1;
      width -= 1;
      // Skips a source pixel too when its column is also odd. An even source column stays, which
      // shifts the picture by one pixel but keeps its chroma pairs whole. For example, x = 1,
      // sourceX = 3, width = 10 becomes 2, 4 and 8.
      if (sourceX & 1) sourceX += 1;
    } else if (sourceX & 1) {
      sourceX += 1;
      width -= 1;
    }
    width &= ~1u;
    if (width == 0) return;
  }
  ModelFrame(destination, x, y, pitch, pic, sourceX, sourceY, width, height, flags, alpha, options);
}

void ReferenceConvertChangedBlocks(std::uint8_t* destination, std::uint32_t x, std::uint32_t y, std::ptrdiff_t pitch,
                                   const TestPicture& pic, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t flags, bool hasAlpha, ReferenceOptions options) {
  const std::uint32_t format = flags & 15;
  const bool alpha = hasAlpha && (format == 5 || format == 6 || format == 7 || format == 8);
  int mode = static_cast<int>((flags >> 28) & 7);
  if (mode == 7) mode = 0;
  const std::uint32_t rows = mode == 6 ? height / 2 : height;
  Model m{destination, pitch, &pic, format, flags, x, y, 0, 0, alpha, mode};
  const std::uint32_t stride = pic.MapStride();
  for (std::uint32_t band = 0; (band + 1) * 16 <= rows; ++band) {
    for (std::uint32_t cell = 0; (cell + 1) * 16 <= width; ++cell) {
      const std::uint32_t mapRow = mode == 6 ? 2 * band : band;
      bool marked = pic.map[mapRow * stride + cell] != 0;
      // A band of 16 working rows covers 32 picture rows here, so a mark in either of the two map
      // rows converts the cell.
      if (mode == 6) marked = marked || pic.map[(mapRow + 1) * stride + cell] != 0;
      if (!marked) continue;
      for (std::uint32_t r = band * 16; r < band * 16 + 16; ++r) m.Run(r, cell * 16, 16, options.vectorPath);
    }
  }
  const std::uint32_t s = (mode == 3 || mode == 4 || mode == 5) ? 2 : 1;
  // The partial cells at the right and bottom are converted whatever the map says. Where both
  // strips meet, the bottom one is written last and its bytes stay.
  if (width % 16)
    ModelFrame(destination, x + (width & ~15u) * s, y, pitch, pic, width & ~15u, 0, width % 16, height, flags, alpha,
               options);
  if (rows % 16) {
    // Back to picture rows, since ModelFrame halves them again in mode 6: height 41 gives rows =
    // 20 and done = 16 * 41 / 20 = 32, leaving 9 picture rows, or 4 working rows.
    const std::uint32_t done = static_cast<std::uint32_t>(std::uint64_t{rows & ~15u} * height / rows);
    const std::uint32_t k = (mode == 1 || mode == 2 || mode == 4 || mode == 5) ? 2 : 1;
    ModelFrame(destination, x, y + done * k, pitch, pic, 0, done, width, height - done, flags, alpha, options);
  }
}

void ReferenceConvertYv12(std::uint8_t* destination, std::uint32_t x, std::uint32_t y, std::ptrdiff_t pitch,
                          std::uint32_t destinationRows, const TestPicture& pic, std::uint32_t sourceX,
                          std::uint32_t sourceY, std::uint32_t width, std::uint32_t height, std::uint32_t flags) {
  // Moves a span to even destination and source positions and an even length, as one chroma sample
  // covers two luma samples both ways. An empty span returns first so that --len can't wrap.
  auto even = [](std::uint32_t& at, std::uint32_t& src, std::uint32_t& len) {
    if (len == 0) return;
    if (at & 1) {
      ++at;
      --len;
      if (src & 1) ++src;
    } else if (src & 1) {
      ++src;
      --len;
    }
    len &= ~1u;
  };
  even(x, sourceX, width);
  even(y, sourceY, height);
  for (std::uint32_t r = 0; r < height; ++r)
    for (std::uint32_t c = 0; c < width; ++c)
      destination[(y + r) * pitch + x + c] = pic.Y(sourceY + r, sourceX + c);
  // Planes of a bottom-up buffer are each bottom-up, following one another upward.
  const std::ptrdiff_t half = pitch / 2;
  std::uint8_t* v;
  std::uint8_t* u;
  const std::ptrdiff_t rows = destinationRows;
  if (pitch > 0) {
    v = destination + pitch * rows;
    u = v + half * rows / 2;
  } else {
    std::uint8_t* lowest = destination + pitch * (rows - 1);
    // Row 0 of a bottom-up plane is its highest in memory. For pitch -32 and 4 rows, luma takes
    // 128 bytes from lowest, v starts at lowest + 144 and u at lowest + 176, each with one 16-byte
    // row below it.
    v = lowest - pitch * rows + (-half) * (rows / 2 - 1);
    u = lowest - pitch * rows + (-half) * rows / 2 + (-half) * (rows / 2 - 1);
  }
  const bool swapped = (flags & 0x10000) != 0, gray = (flags & 0x20000) != 0;
  for (std::uint32_t r = 0; r < height / 2; ++r)
    for (std::uint32_t c = 0; c < width / 2; ++c) {
      const std::uint32_t sr = sourceY / 2 + r, sc = sourceX / 2 + c;
      const std::ptrdiff_t at = (y / 2 + r) * half + x / 2 + c;
      v[at] = gray ? 0x80 : swapped ? pic.Cb(sr, sc) : pic.Cr(sr, sc);
      u[at] = gray ? 0x80 : swapped ? pic.Cr(sr, sc) : pic.Cb(sr, sc);
    }
}

}  // namespace zarn::test
