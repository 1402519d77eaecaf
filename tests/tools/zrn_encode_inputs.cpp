/*
 * Makes synthetic pictures and sound and stores them as YUV4MPEG2, WAV or PNG files for the
 * encoder tests, with readers for what comes back. MakePicture feeds WriteY4m and MakeTune feeds
 * WriteWav; both writers build the whole file in memory and hand it to WriteBytes, while the PNG
 * functions leave file access to libpng. Nothing is random and no state is kept between calls, so
 * equal arguments give equal data. The writers report a file that cannot be opened by returning
 * false, the readers by returning an empty vector.
 */
#include "tests/tools/zrn_encode_inputs.h"

#include <cmath>
#include <fstream>
#include <iterator>

#ifdef ZRN_WRITES_PNG
#include <png.h>
#endif

namespace zarn::test {

namespace {

// The ranges MakePicture passes, 16 to 235 for luma and 16 to 240 for chroma, fit in a byte, so
// the cast loses nothing.
std::uint8_t Clamp(int v, int low, int high) { return static_cast<std::uint8_t>(v < low ? low : (v > high ? high : v)); }

// Low byte first, as WAV wants it: 0x1234 is stored as 34 12. Bits above the lowest 16 are
// dropped.
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

}  // namespace

FullPicture MakePicture(std::uint32_t width, std::uint32_t height, std::uint32_t frame) {
  FullPicture p;
  p.width = width;
  p.height = height;
  const std::size_t size = std::size_t{width} * height;
  p.y.resize(size);
  p.cb.resize(size);
  p.cr.resize(size);
  p.alpha.resize(size);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = std::size_t{y} * width + x;
      // The bar covers the columns where this value modulo 16 is below 5: 0 to 4 in frame 0, 14 to
      // 18 in frame 1, so it shifts by two columns a frame and repeats every 16.
      const int shifted = static_cast<int>(x + 2 * frame);
      // A soft gradient with a bright bar that moves right.
      p.y[at] = Clamp(40 + 3 * static_cast<int>(y) + (shifted % 16 < 5 ? 120 : 0), 16, 235);
      // Halving makes both columns and both rows of a 2 x 2 square share a value: x = 6 and x = 7
      // give cx = 3 and, in frame 0, cb = 112. WriteY4m can therefore keep one sample of the
      // square without changing the colour.
      const std::uint32_t cx = x / 2, cy = y / 2;
      p.cb[at] = Clamp(100 + static_cast<int>(4 * cx + frame), 16, 240);
      p.cr[at] = Clamp(170 - static_cast<int>(5 * cy), 16, 240);
      // Runs from 0 in the left column to 255 in the right one. A picture one pixel wide divides
      // by 1 instead of 0 and gets alpha 0.
      p.alpha[at] = static_cast<std::uint8_t>((x * 255) / (width > 1 ? width - 1 : 1));
    }
  }
  return p;
}

// The first picture sets the size for the header and for indexing the planes, so the others must
// have the same one. An empty list makes at(0) throw.
bool WriteY4m(const std::string& path, const std::vector<FullPicture>& pictures, Layout layout,
              const std::string& rate) {
  // Indexed by the value of Layout, so the order has to follow the enum.
  const char* names[] = {"420jpeg", "422", "444", "444alpha", "mono"};
  const std::uint32_t w = pictures.at(0).width, h = pictures.at(0).height;
  const std::string header = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F" + rate +
                             " Ip A1:1 C" + names[static_cast<int>(layout)] + " XCOMMENT=test\n";
  std::vector<std::uint8_t> out(header.begin(), header.end());
  for (const FullPicture& p : pictures) {
    const std::string frame = "FRAME\n";
    out.insert(out.end(), frame.begin(), frame.end());
    out.insert(out.end(), p.y.begin(), p.y.end());
    for (const std::vector<std::uint8_t>* plane : {&p.cb, &p.cr}) {
      if (layout == Layout::Mono) break;
      const std::uint32_t stepX = layout == Layout::C420 || layout == Layout::C422 ? 2 : 1;
      const std::uint32_t stepY = layout == Layout::C420 ? 2 : 1;
      // Starting at 0 rounds odd sizes up: a 33x17 picture in 4:2:0 gives 17 columns and 9 rows of
      // chroma.
      for (std::uint32_t y = 0; y < h; y += stepY) {
        for (std::uint32_t x = 0; x < w; x += stepX) out.push_back((*plane)[std::size_t{y} * w + x]);
      }
    }
    if (layout == Layout::C444Alpha) out.insert(out.end(), p.alpha.begin(), p.alpha.end());
  }
  return WriteBytes(path, out);
}

std::vector<std::int16_t> MakeTune(std::uint32_t rate, std::uint32_t channels, std::uint32_t frames) {
  std::vector<std::int16_t> out(std::size_t{frames} * channels);
  const double notes[] = {220.0, 277.18, 329.63, 440.0};
  const double pi = 3.14159265358979;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The envelope starts again four times a second, falling from 1.0 to about 0.62 within each
    // beat.
    const double beat = std::fmod(t, 0.25);
    const double envelope = 0.6 + 0.4 * std::exp(-beat * 12);
    for (std::uint32_t c = 0; c < channels; ++c) {
      double v = 0;
      // The weights 1, 1/2, 1/3 and 1/4 add up to about 2.08, so samples stay within about 10417
      // and fit 16 bits. Channels after the first sound 1.5 times higher, which makes them differ
      // from it.
      for (int n = 0; n < 4; ++n) v += std::sin(2 * pi * notes[n] * (c ? 1.5 : 1.0) * t + n) / (n + 1);
      out[std::size_t{i} * channels + c] = static_cast<std::int16_t>(std::lround(5000 * envelope * v));
    }
  }
  return out;
}

bool WriteWav(const std::string& path, std::uint32_t rate, std::uint32_t channels, std::uint32_t bits,
              const std::vector<std::int16_t>& samples, std::vector<std::int16_t>* stored) {
  const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * bits / 8);
  std::vector<std::uint8_t> out;
  for (char c : std::string("RIFF")) out.push_back(static_cast<std::uint8_t>(c));
  // Counts everything after this field: 36 more header bytes, the data and the pad byte. Five
  // 8-bit samples give 36 + 5 + 1 = 42, while the data chunk's own size stays 5.
  PutU32(out, 36 + bytes + (bytes & 1));
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
  PutU32(out, 16);
  PutU16(out, 1);
  PutU16(out, channels);
  PutU32(out, rate);
  PutU32(out, rate * channels * bits / 8);
  PutU16(out, channels * bits / 8);
  PutU16(out, bits);
  for (char c : std::string("data")) out.push_back(static_cast<std::uint8_t>(c));
  PutU32(out, bytes);
  if (stored) stored->clear();
  for (std::int16_t s : samples) {
    if (bits == 16) {
      PutU16(out, static_cast<std::uint16_t>(s));
      if (stored) stored->push_back(s);
    } else {
      // 8-bit WAV samples are unsigned around 128. The shift rounds down: 1000 becomes 3 + 128 =
      // 131 and is reported in `stored` as 768.
      const std::uint8_t b = static_cast<std::uint8_t>((s >> 8) + 128);
      out.push_back(b);
      if (stored) stored->push_back(static_cast<std::int16_t>((b - 128) * 256));
    }
  }
  if (bytes & 1) out.push_back(0);
  return WriteBytes(path, out);
}

std::vector<std::int16_t> ReadWav16(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  std::vector<std::int16_t> samples;
  // Reads from the end of the 44-byte header to the end of the file without looking at the data
  // size field; an odd last byte is ignored.
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  return samples;
}

// Replaces a file that is already there, which lets tests read a file, damage the bytes and write
// them back under the same name.
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A missing file and an empty one both give an empty vector, so comparing two results proves
// something only if one is known to hold data.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef ZRN_WRITES_PNG
bool WritePngFile(const std::string& path, std::uint32_t width, std::uint32_t height, bool alpha,
                  const std::vector<std::uint8_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng that the rows are packed, so `pixels` must hold width x height
  // x 3 bytes, or x 4 with alpha.
  return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

std::vector<std::uint8_t> ReadPngFile(const std::string& path, bool alpha, std::uint32_t* width,
                                      std::uint32_t* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  // The size macro multiplies by the channels of image.format, so the format has to be set first,
  // after the header has been read.
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  *width = image.width;
  *height = image.height;
  return pixels;
}
#endif

}  // namespace zarn::test
