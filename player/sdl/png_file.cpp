/*
 * Writes a picture row by row through libpng into a file named like the target with ".part" added,
 * then renames it over the target. WritePngFile owns the file and the row buffer, and WriteRows
 * does the libpng calls between opening and closing. A failure at any of these steps ends in
 * false.
 */
#include "player/sdl/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file.h"

namespace zarn::player::sdl {

namespace {

// The writing itself, apart from the file's setup, so that libpng's long jump leaves
// nothing of ours half-made on the way out.
bool WriteRows(std::FILE* file, const std::uint32_t* pixels, std::int32_t pitch, std::int32_t width,
               std::int32_t height, std::vector<png_byte>& row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng reports an error by jumping back here, so later failures
  // share this clean-up with a missing info.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::int32_t y = 0; y < height; ++y) {
    // The pitch counts pixels, not bytes.
    const std::uint32_t* line = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    for (std::int32_t x = 0; x < width; ++x) {
      // PNG wants red, green, blue: 0x00112233 becomes the bytes 11, 22, 33 in hex.
      row[3 * x] = static_cast<png_byte>(line[x] >> 16);
      row[3 * x + 1] = static_cast<png_byte>(line[x] >> 8);
      row[3 * x + 2] = static_cast<png_byte>(line[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePngFile(const char* path, const std::uint32_t* pixels, std::int32_t pitch, std::int32_t width,
                  std::int32_t height) {
  if (width <= 0 || height <= 0) return false;
  const std::string fresh = std::string(path) + ".part";
  std::FILE* file = platform::OpenStdioFile(fresh.c_str(), "wb");
  if (file == nullptr) return false;
  // Three bytes a pixel, made out here so that a jump inside WriteRows skips no destructor.
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  const bool written = WriteRows(file, pixels, pitch, width, height, row);
  // Closing flushes what is still buffered, so a full disk may show only here.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(fresh.c_str(), path) != 0) {
    std::remove(fresh.c_str());
    return false;
  }
  return true;
}

}  // namespace zarn::player::sdl
