/*
 * Writes one 8-bit RGB or RGBA picture through libpng into a file the caller has opened. WritePng
 * checks the arguments and owns the libpng structures, while Encode does the steps that can fail.
 * An encoder error stores its message in WriteState and jumps back into Encode, which returns
 * false so that WritePng can clean up and report it.
 */
#include "tools/media/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace zarn {

namespace {

struct WriteState {
  std::string message;
};

// libpng requires that an error handler does not return, so this ends in a jump to the setjmp in
// Encode.
void OnError(png_structp png, png_const_charp text) {
  auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
  if (state) state->message = text ? text : "PNG encoder error";
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void OnWarning(png_structp, png_const_charp) {}

void Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// The part of the write that may jump back on an encoder error; it owns no C++ objects
// with destructors, so the jump leaves nothing behind.
bool Encode(png_structp png, png_infop info, std::FILE* file, int width, int height, bool alpha,
            const std::uint8_t* pixels, std::ptrdiff_t pitch) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The offset is computed as ptrdiff_t, so a negative pitch walks backwards and large pictures do
  // not overflow an int.
  for (int r = 0; r < height; ++r)
    png_write_row(png, const_cast<png_bytep>(pixels + static_cast<std::ptrdiff_t>(r) * pitch));
  png_write_end(png, info);
  return true;
}

}  // namespace

bool WritePng(std::FILE* file, int width, int height, bool alpha, const std::uint8_t* pixels, std::ptrdiff_t pitch,
              std::string* error) {
  // The width limit keeps an RGBA row within 0x7FFFFF bytes: 2097151 pixels take 8388604. RGB has
  // the same limit.
  if (!file || !pixels || width <= 0 || height <= 0 || width > 0x7FFFFF / 4 || height > 0x7FFFFF) {
    Fail(error, "bad picture for PNG output");
    return false;
  }
  WriteState state;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool ok = png && info && Encode(png, info, file, width, height, alpha, pixels, pitch);
  // Reached after success and failure alike; info is null when only its creation failed.
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!ok) {
    Fail(error, state.message.empty() ? "the PNG encoder failed" : state.message);
    return false;
  }
  return true;
}

}  // namespace zarn
