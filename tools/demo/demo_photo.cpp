#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "tools/demo/demo_picture.h"

namespace zarn::demo {

namespace {

struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

extern "C" void OnJpegError(j_common_ptr info) {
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

void DrawView(const Photo& p, double cx, double cy, double span, Frame& frame) {
  const double scale = span * p.width / frame.width;  // photo pixels per frame pixel
  const double left = cx * p.width - scale * frame.width / 2, top = cy * p.height - scale * frame.height / 2;
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    double sy = top + (y + 0.5) * scale - 0.5;
    sy = sy < 0 ? 0 : (sy > p.height - 1.001 ? p.height - 1.001 : sy);
    const auto y0 = static_cast<std::uint32_t>(sy);
    const auto fy = static_cast<float>(sy - y0);
    const std::uint8_t* r0 = &p.rgb[std::size_t{y0} * p.width * 3];
    const std::uint8_t* r1 = r0 + std::size_t{p.width} * 3;
    float* out = &frame.rgb[std::size_t{y} * frame.width * 3];
    for (std::uint32_t x = 0; x < frame.width; ++x) {
      double sx = left + (x + 0.5) * scale - 0.5;
      sx = sx < 0 ? 0 : (sx > p.width - 1.001 ? p.width - 1.001 : sx);
      const auto x0 = static_cast<std::uint32_t>(sx);
      const auto fx = static_cast<float>(sx - x0);
      for (int c = 0; c < 3; ++c) {
        const std::size_t a = std::size_t{x0} * 3 + static_cast<std::size_t>(c);
        const float top2 = r0[a] + (r0[a + 3] - r0[a]) * fx;
        const float bottom = r1[a] + (r1[a + 3] - r1[a]) * fx;
        out[3 * x + static_cast<std::uint32_t>(c)] = top2 + (bottom - top2) * fy;
      }
    }
  }
}

void Blend(Frame& frame, const Frame& other, float t) {
  for (std::size_t i = 0; i < frame.rgb.size(); ++i) frame.rgb[i] += (other.rgb[i] - frame.rgb[i]) * t;
}

void Dim(Frame& frame, float level) {
  for (float& v : frame.rgb) v *= level;
}

}  // namespace zarn::demo
