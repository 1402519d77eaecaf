/*
 * Decodes a JPEG file through libjpeg into packed RGB rows. LoadPhoto owns the file handle and the
 * decompressor, while Decode runs the library calls in between. A fatal library error reaches
 * OnJpegError, which jumps back into Decode and makes it return false, so success and failure both
 * pass through the same cleanup in LoadPhoto.
 */
#include "tools/demo/jpeg_photo.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace zarn::demo {

namespace {

struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

extern "C" void OnJpegError(j_common_ptr info) {
  // error_exit must not return to libjpeg. The cast back works because info->err points at
  // manager, the first member of ErrorJump.
  std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

// The decoding that may jump back on a damaged file; it holds no C++ objects that need
// destroying, so the jump leaves nothing behind.
bool Decode(jpeg_decompress_struct& info, std::FILE* file, Photo& photo, ErrorJump& errors) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  info.scale_num = 1;
  info.scale_denom = 2;
  jpeg_start_decompress(&info);
  photo.width = info.output_width;
  photo.height = info.output_height;
  photo.rgb.resize(std::size_t{photo.width} * photo.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = photo.rgb.data() + std::size_t{info.output_scanline} * photo.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

bool LoadPhoto(const std::string& path, Photo& photo, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = "cannot read '" + path + "'";
    return false;
  }
  // Zeroed, so that jpeg_destroy_decompress finds nothing to free if creating the decompressor is
  // what failed.
  jpeg_decompress_struct info{};
  ErrorJump errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = OnJpegError;
  const bool ok = Decode(info, file, photo, errors);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  if (!ok || photo.width < 2 || photo.height < 2) {
    *error = "'" + path + "' is not a readable JPEG picture";
    return false;
  }
  return true;
}

}  // namespace zarn::demo
