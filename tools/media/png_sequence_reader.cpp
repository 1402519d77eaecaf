#include "tools/media/png_sequence_reader.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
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

// The sequence that starts at `first`: NAME<digits>.png, the number counting up with
// the same number of digits (or more, when they were not padded).
std::vector<std::string> Sequence(const std::string& first) {
  std::vector<std::string> files{first};
  const std::size_t dot = first.size() - 4;
  std::size_t start = dot;
  while (start > 0 && first[start - 1] >= '0' && first[start - 1] <= '9') --start;
  // Only digits of the file's own name count, not of a folder above it.
  if (start == dot || dot - start > 9) return files;
  const std::string head = first.substr(0, start), tail = first.substr(dot);
  const std::size_t digits = dot - start;
  const bool padded = first[start] == '0' && digits > 1;
  std::uint64_t number = std::stoull(first.substr(start, digits));
  std::error_code code;
  for (;;) {
    std::string text = std::to_string(++number);
    if (padded && text.size() < digits) text.insert(0, digits - text.size(), '0');
    const std::string next = head + text + tail;
    if (!fs::is_regular_file(fs::path(next), code)) break;
    files.push_back(next);
  }
  return files;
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
  } else {
    files_ = EndsWithPng(name) ? Sequence(name) : std::vector<std::string>{name};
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
  pixels_.resize(std::size_t{width_} * height_ * (asAlpha_ ? 2 : hasAlpha_ ? 4 : 3));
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
  if (ok) {
    image.format = asAlpha_ ? PNG_FORMAT_GA : hasAlpha_ ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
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
