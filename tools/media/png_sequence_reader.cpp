#include "tools/media/png_sequence_reader.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/media/rgb_to_yuv.h"

namespace fs = std::filesystem;

namespace zarn::tools {

namespace {

constexpr std::uint32_t kLargestSide = 16384;

bool EndsWithPng(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".png";
}

// The name of picture `number` of a sequence NAME<digits>.png.
std::string NumberedName(const std::string& head, std::uint64_t number, std::size_t digits, bool padded,
                         const std::string& tail) {
  std::string text = std::to_string(number);
  if (padded && text.size() < digits) text.insert(0, digits - text.size(), '0');
  return head + text + tail;
}

// The sequence that starts at `first`: NAME<digits>.png, the number counting up with
// the same number of digits (or more, when they were not padded). A sequence with a
// gap (a later number there after a missing one) is refused: its end would be a guess.
bool Sequence(const std::string& first, std::vector<std::string>* files, std::string* error) {
  files->assign(1, first);
  const std::size_t dot = first.size() - 4;
  std::size_t start = dot;
  while (start > 0 && first[start - 1] >= '0' && first[start - 1] <= '9') --start;
  // Only digits of the file's own name count, not of a folder above it.
  if (start == dot || dot - start > 9) return true;
  const std::string head = first.substr(0, start), tail = first.substr(dot);
  const std::size_t digits = dot - start;
  const bool padded = first[start] == '0' && digits > 1;
  std::uint64_t number = std::stoull(first.substr(start, digits));
  std::error_code code;
  for (;;) {
    const std::string next = NumberedName(head, ++number, digits, padded, tail);
    if (!fs::is_regular_file(fs::path(next), code)) break;
    files->push_back(next);
  }
  // Any later number in the same folder shows a gap.
  const fs::path folder = fs::path(first).has_parent_path() ? fs::path(first).parent_path() : fs::path(".");
  const std::string stem = fs::path(head).filename().string();
  std::uint64_t later = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, code)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= stem.size() + tail.size() || name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
      continue;
    }
    const std::string middle = name.substr(stem.size(), name.size() - stem.size() - tail.size());
    if (middle.size() > 9 || middle.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::uint64_t n = std::stoull(middle);
    if (n > number && (later == 0 || n < later)) later = n;
  }
  if (later != 0) {
    *error = "the numbered pictures break off: '" + NumberedName(head, number, digits, padded, tail) +
             "' is missing, but '" + NumberedName(head, later, digits, padded, tail) +
             "' follows (name their folder to take every picture there in name order).";
    return false;
  }
  return true;
}

// Whether the file can hold the picture its header declares: deflate packs at most
// 1032 bytes into one, so a file far smaller than its rows is damaged or cut short,
// and is refused before any memory is taken for the picture.
bool DataCanHoldPicture(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return true;  // the reader says what is wrong
  std::uint8_t head[29] = {};
  const bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
  std::fclose(file);
  if (!read || std::memcmp(head + 12, "IHDR", 4) != 0) return true;
  auto word = [&](int at) {
    return std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 | std::uint32_t{head[at + 2]} << 8 |
           head[at + 3];
  };
  const std::uint64_t width = word(16), height = word(20), depth = head[24];
  const std::uint32_t channels[] = {1, 0, 3, 1, 2, 0, 4};
  const std::uint64_t perPixel = head[25] < 7 ? channels[head[25]] : 1;
  const std::uint64_t rows = height * (1 + (width * perPixel * depth + 7) / 8);
  std::error_code code;
  const std::uintmax_t size = fs::file_size(fs::path(path), code);
  return code || rows / 1032 <= size;
}

}  // namespace

bool PngSequenceReader::Open(const std::string& name, bool asAlpha, std::string* error) {
  asAlpha_ = asAlpha;
  std::error_code code;
  files_.clear();
  if (fs::is_directory(fs::path(name), code)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(name), code)) {
      const std::string path = entry.path().string();
      if (EndsWithPng(path) && entry.is_regular_file(code)) files_.push_back(path);
    }
    std::sort(files_.begin(), files_.end());
    if (files_.empty()) {
      *error = "the folder '" + name + "' holds no PNG pictures.";
      return false;
    }
  } else if (EndsWithPng(name)) {
    if (!Sequence(name, &files_, error)) return false;
  } else {
    files_.assign(1, name);
  }
  // The first picture sets the size and whether there is alpha.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, files_[0].c_str())) {
    *error = "'" + files_[0] + "' cannot be read as a PNG picture: " + image.message + ".";
    png_image_free(&image);
    return false;
  }
  width_ = image.width;
  height_ = image.height;
  hasAlpha_ = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png_image_free(&image);
  if (width_ == 0 || height_ == 0 || width_ > kLargestSide || height_ > kLargestSide) {
    *error = "'" + files_[0] + "' is " + std::to_string(width_) + "x" + std::to_string(height_) +
             "; pictures must be 1 to 16384 pixels a side.";
    return false;
  }
  expectedFrames_ = static_cast<std::uint32_t>(files_.size());
  kind_ = std::string("PNG sequence, ") + (hasAlpha_ ? "RGBA" : "RGB") + ", converted to 4:2:0";
  if (asAlpha_) kind_ = hasAlpha_ ? "PNG sequence, its alpha channel" : "PNG sequence, its gray level";
  return true;
}

bool PngSequenceReader::Decode(const std::string& path, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  bool ok = png_image_begin_read_from_file(&image, path.c_str()) != 0;
  if (ok && (image.width != width_ || image.height != height_)) {
    *error = "'" + path + "' is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
             " pixels, but the sequence's first picture is " + std::to_string(width_) + "x" + std::to_string(height_) +
             ".";
    png_image_free(&image);
    return false;
  }
  if (ok && !DataCanHoldPicture(path)) {
    *error = "'" + path + "' is too short for the " + std::to_string(width_) + "x" + std::to_string(height_) +
             " picture its header declares (it is damaged or cut short).";
    png_image_free(&image);
    return false;
  }
  if (ok) {
    image.format = asAlpha_ ? PNG_FORMAT_GA : hasAlpha_ ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    pixels_.resize(std::size_t{width_} * height_ * (asAlpha_ ? 2 : hasAlpha_ ? 4 : 3));
    ok = png_image_finish_read(&image, nullptr, pixels_.data(), 0, nullptr) != 0;
  }
  if (!ok) *error = "'" + path + "' cannot be read as a PNG picture: " + image.message + ".";
  png_image_free(&image);
  return ok;
}

bool PngSequenceReader::Next(InputPicture& picture, std::string* error) {
  error->clear();
  if (next_ >= files_.size()) return false;
  if (!Decode(files_[next_], error)) return false;
  ++next_;
  if (asAlpha_) {
    // Gray and alpha pairs: the alpha, or the gray level of a picture without one.
    picture.Resize(width_, height_, false);
    for (std::size_t i = 0; i < picture.y.size(); ++i) picture.y[i] = pixels_[2 * i + (hasAlpha_ ? 1 : 0)];
    return true;
  }
  const std::uint32_t bytes = hasAlpha_ ? 4 : 3;
  RgbToYuv420(pixels_.data(), std::size_t{width_} * bytes, bytes, width_, height_, hasAlpha_, picture);
  return true;
}

}  // namespace zarn::tools
