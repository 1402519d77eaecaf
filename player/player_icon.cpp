#include "player/player_icon.h"

namespace zarn::player {

namespace {

constexpr std::uint32_t kTransparent = 0x00000000;
constexpr std::uint32_t kYellow = 0xFFFFD21E;
constexpr std::uint32_t kBlue = 0xFF1D4ED8;
constexpr std::uint32_t kDarkBlue = 0xFF1E3A8A;

// Inside the square of side 30 at (1, 1) whose corners are rounded with radius r.
bool InsideRounded(std::int32_t x, std::int32_t y, std::int32_t inset) {
  const std::int32_t lo = 1 + inset, hi = 30 - inset, r = 6 - inset;
  if (x < lo || x > hi || y < lo || y > hi) return false;
  const std::int32_t cx = x < lo + r ? lo + r : (x > hi - r ? hi - r : x);
  const std::int32_t cy = y < lo + r ? lo + r : (y > hi - r ? hi - r : y);
  const std::int32_t dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= r * r;
}

bool OnTheZ(std::int32_t x, std::int32_t y) {
  if (x < 8 || x > 23) return false;
  if ((y >= 7 && y <= 10) || (y >= 21 && y <= 24)) return true;
  const std::int32_t d = x + y - 31;
  return y > 10 && y < 21 && d >= -2 && d <= 2;
}

void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// The directory of a file with one 32 x 32 image: its type (1 icon, 2 cursor), then the
// entry's colour count and its two words (planes and bits for an icon, the hot spot for a
// cursor), the image's size and offset.
void PutDirectory(std::vector<std::uint8_t>& b, std::uint32_t type, std::uint32_t colours, std::uint32_t word1,
                  std::uint32_t word2, std::uint32_t imageBytes) {
  Put16(b, 0);
  Put16(b, type);
  Put16(b, 1);
  b.push_back(kIconSize);
  b.push_back(kIconSize);
  b.push_back(static_cast<std::uint8_t>(colours));
  b.push_back(0);
  Put16(b, word1);
  Put16(b, word2);
  Put32(b, imageBytes);
  Put32(b, 6 + 16);
}

// The image's bitmap header: twice the height (the image, then its mask), bottom up.
void PutBitmapHeader(std::vector<std::uint8_t>& b, std::uint32_t bits, std::uint32_t imageBytes) {
  Put32(b, 40);
  Put32(b, kIconSize);
  Put32(b, 2 * kIconSize);
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, 0);
  Put32(b, imageBytes);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
}

constexpr std::uint32_t kMaskRowBytes = kIconSize / 8;

}  // namespace

std::uint32_t IconPixel(std::uint32_t x, std::uint32_t y) {
  const auto ix = static_cast<std::int32_t>(x), iy = static_cast<std::int32_t>(y);
  if (!InsideRounded(ix, iy, 0)) return kTransparent;
  if (OnTheZ(ix, iy)) return kYellow;
  return InsideRounded(ix, iy, 1) ? kBlue : kDarkBlue;
}

std::vector<std::uint32_t> ScaledIcon(std::uint32_t size) {
  std::vector<std::uint32_t> pixels(std::size_t{size} * size, kTransparent);
  if (size == 0) return pixels;
  // Each output pixel covers [x, x + 1) x [y, y + 1) of the output, that is
  // 32 / size icon pixels each way: average 8 x 8 samples of the icon in it, with the
  // colours weighted by their alpha.
  constexpr std::uint32_t kSamples = 8;
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      std::uint64_t a = 0, r = 0, g = 0, b = 0;
      for (std::uint32_t sy = 0; sy < kSamples; ++sy) {
        for (std::uint32_t sx = 0; sx < kSamples; ++sx) {
          const std::uint32_t ix = ((x * kSamples + sx) * kIconSize + kIconSize / 2) / (size * kSamples);
          const std::uint32_t iy = ((y * kSamples + sy) * kIconSize + kIconSize / 2) / (size * kSamples);
          const std::uint32_t p = IconPixel(ix, iy);
          const std::uint32_t alpha = p >> 24;
          a += alpha;
          r += alpha * ((p >> 16) & 0xFF);
          g += alpha * ((p >> 8) & 0xFF);
          b += alpha * (p & 0xFF);
        }
      }
      if (a == 0) continue;
      const auto channel = [a](std::uint64_t sum) { return static_cast<std::uint32_t>((sum + a / 2) / a); };
      const auto alpha = static_cast<std::uint32_t>((a + kSamples * kSamples / 2) / (kSamples * kSamples));
      pixels[std::size_t{y} * size + x] = alpha << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
  }
  return pixels;
}

std::vector<std::uint8_t> IconFileBytes() {
  constexpr std::uint32_t kPixels = kIconSize * kIconSize * 4, kMask = kIconSize * kMaskRowBytes;
  std::vector<std::uint8_t> b;
  PutDirectory(b, 1, 0, 1, 32, 40 + kPixels + kMask);
  PutBitmapHeader(b, 32, kPixels + kMask);
  for (std::uint32_t row = kIconSize; row-- > 0;) {
    for (std::uint32_t x = 0; x < kIconSize; ++x) Put32(b, IconPixel(x, row));  // blue, green, red, alpha
  }
  for (std::uint32_t row = kIconSize; row-- > 0;) {
    for (std::uint32_t byte = 0; byte < kMaskRowBytes; ++byte) {
      std::uint8_t mask = 0;
      for (std::uint32_t bit = 0; bit < 8; ++bit) {
        if ((IconPixel(byte * 8 + bit, row) >> 24) == 0) mask = static_cast<std::uint8_t>(mask | (0x80 >> bit));
      }
      b.push_back(mask);
    }
  }
  return b;
}

std::string IconXpm() {
  constexpr struct {
    std::uint32_t pixel;
    char key;
    const char* colour;
  } kColours[] = {{kTransparent, '.', "None"}, {kYellow, 'y', "#FFD21E"}, {kBlue, 'b', "#1D4ED8"},
                  {kDarkBlue, 'd', "#1E3A8A"}};
  std::string xpm = "/* XPM */\nstatic const char *zarnplay[] = {\n\"32 32 4 1\",\n";
  for (const auto& c : kColours) xpm += std::string("\"") + c.key + " c " + c.colour + "\",\n";
  for (std::uint32_t y = 0; y < kIconSize; ++y) {
    xpm += '"';
    for (std::uint32_t x = 0; x < kIconSize; ++x) {
      const std::uint32_t pixel = IconPixel(x, y);
      for (const auto& c : kColours) {
        if (c.pixel == pixel) xpm += c.key;
      }
    }
    xpm += y + 1 < kIconSize ? "\",\n" : "\"\n};\n";
  }
  return xpm;
}

std::vector<std::uint8_t> BlankCursorFileBytes() {
  constexpr std::uint32_t kPlane = kIconSize * kMaskRowBytes;
  std::vector<std::uint8_t> b;
  PutDirectory(b, 2, 2, 0, 0, 40 + 8 + 2 * kPlane);
  PutBitmapHeader(b, 1, 2 * kPlane);
  Put32(b, 0x00000000);  // colour 0 black
  Put32(b, 0x00FFFFFF);  // colour 1 white
  b.insert(b.end(), kPlane, 0x00);  // the image adds nothing
  b.insert(b.end(), kPlane, 0xFF);  // the mask keeps every screen pixel
  return b;
}

}  // namespace zarn::player
