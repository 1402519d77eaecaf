/*
 * Turns VP8, VP9 and AV1 frames into 8-bit 4:2:0 pictures, with libvpx or libdav1d behind the same
 * two calls. Open chooses the library and has to succeed before Send or Receive, which use codec_
 * without a check. The caller sends one frame, then receives until false. Receive does not clear
 * *error, so the string must go in empty; text in it afterwards tells a failure from a decoder
 * that wants more data. Both libraries' pictures are described as source planes, so one conversion
 * copies them out of decoder memory.
 */
#include "tools/media/webm_video_decoder.h"

#include <dav1d/dav1d.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace zarn::tools {

namespace {

// The largest picture taken (the format's pictures are far smaller).
constexpr std::uint32_t kLargestSide = 16384;

// One source plane: 8-bit or 16-bit samples of `depth` bits.
struct SourcePlane {
  // Borrowed from the decoder's picture, so it can be read only while that picture is held.
  const std::uint8_t* data;
  std::ptrdiff_t stride;  // bytes
  bool wide;
  int depth;
  // x and y count samples, so a wide row is indexed by 2 * x bytes; memcpy reads the pair without
  // asking for alignment.
  std::uint32_t Sample(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    if (!wide) return row[x];
    std::uint16_t v;
    std::memcpy(&v, row + 2 * std::size_t{x}, 2);
    return v;
  }
};

// A sample of `depth` bits as 8 bits, rounded.
std::uint8_t To8(std::uint32_t sum, std::uint32_t count, int depth) {
  // Averaging and narrowing are one division, so the result is rounded once: four 10-bit samples
  // summing to 2050 give scale 4 << 2 = 16 and (2050 + 8) / 16 = 128. The cap is needed at the
  // top, where a single 1023 gives (1023 + 2) / 4 = 256. depth must be at least 8, or the shift
  // count is negative.
  const std::uint64_t scale = std::uint64_t{count} << (depth - 8);
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (sum + scale / 2) / scale));
}

// Fills picture (w x h, 4:2:0) from the planes; chroma of (ssx, ssy) subsampling is
// averaged over what each 4:2:0 sample covers. Null chroma: neutral (monochrome).
void Fill(InputPicture* picture, std::uint32_t w, std::uint32_t h, const SourcePlane& y, const SourcePlane* u,
          const SourcePlane* v, int ssx, int ssy) {
  picture->Resize(w, h, false);
  for (std::uint32_t r = 0; r < h; ++r) {
    std::uint8_t* out = picture->y.data() + std::size_t{r} * w;
    if (!y.wide && y.depth == 8) {
      // Copied row by row because the decoder's stride can be wider than w, while the output rows
      // are packed.
      std::memcpy(out, y.data + static_cast<std::ptrdiff_t>(r) * y.stride, w);
    } else {
      for (std::uint32_t c = 0; c < w; ++c) out[c] = To8(y.Sample(c, r), 1, y.depth);
    }
  }
  const std::uint32_t cw = picture->chromaWidth, ch = picture->chromaHeight;
  const std::uint32_t sw = ssx ? (w + 1) / 2 : w, sh = ssy ? (h + 1) / 2 : h;
  for (int plane = 0; plane < 2; ++plane) {
    const SourcePlane* p = plane == 0 ? u : v;
    std::uint8_t* out = (plane == 0 ? picture->cb : picture->cr).data();
    if (!p) {
      std::memset(out, 128, std::size_t{cw} * ch);
      continue;
    }
    for (std::uint32_t r = 0; r < ch; ++r) {
      // A direction that is already halved takes one source row, one at full size takes two. With
      // sh = 5, output row 2 would cover rows 4 and 5; the min holds r1 at 4, so the last row is
      // averaged alone. Columns work the same way.
      const std::uint32_t r0 = ssy ? r : 2 * r, r1 = ssy ? r : std::min(2 * r + 1, sh - 1);
      for (std::uint32_t c = 0; c < cw; ++c) {
        const std::uint32_t c0 = ssx ? c : 2 * c, c1 = ssx ? c : std::min(2 * c + 1, sw - 1);
        if (ssx && ssy && !p->wide && p->depth == 8) {
          out[std::size_t{r} * cw + c] = static_cast<std::uint8_t>(p->Sample(c, r));
          continue;
        }
        std::uint32_t sum = 0, count = 0;
        for (std::uint32_t yy = r0; yy <= r1; ++yy) {
          for (std::uint32_t xx = c0; xx <= c1; ++xx) {
            sum += p->Sample(xx, yy);
            ++count;
          }
        }
        out[std::size_t{r} * cw + c] = To8(sum, count, p->depth);
      }
    }
  }
}

// 8-bit 4:2:0 and 8-bit mono give an empty text, which stands for nothing converted; 10-bit 4:4:4
// gives "10-bit samples, 4:4:4 chroma".
std::string Describe(int depth, int ssx, int ssy, bool mono) {
  std::string text;
  if (depth > 8) text = std::to_string(depth) + "-bit samples";
  const char* layout = mono ? nullptr : ssx && ssy ? nullptr : ssx ? "4:2:2 chroma" : ssy ? "4:4:0 chroma" : "4:4:4 chroma";
  if (layout) text += (text.empty() ? "" : ", ") + std::string(layout);
  return text;
}

}  // namespace

struct WebmVideoDecoder::Codec {
  bool av1 = false;
  // libvpx
  vpx_codec_ctx_t vpx{};
  // Set only after the libvpx context is initialised, so the destructor does not destroy one that
  // never was.
  bool vpxOpen = false;
  vpx_codec_iter_t iter = nullptr;
  // libdav1d
  Dav1dContext* dav1d = nullptr;
  // Data dav1d has not taken yet; a non-zero sz means it is still ours to send again or release.
  Dav1dData pending{};
  ~Codec() {
    if (vpxOpen) vpx_codec_destroy(&vpx);
    if (pending.sz) dav1d_data_unref(&pending);
    if (dav1d) dav1d_close(&dav1d);
  }
};

// Defined here, where Codec is complete, since the header's unique_ptr cannot delete an incomplete
// type.
WebmVideoDecoder::WebmVideoDecoder() = default;
WebmVideoDecoder::~WebmVideoDecoder() = default;

bool WebmVideoDecoder::Knows(const std::string& codecId) {
  return codecId == "V_VP8" || codecId == "V_VP9" || codecId == "V_AV1";
}

bool WebmVideoDecoder::Open(const std::string& codecId, std::string* error, unsigned threads) {
  if (!Knows(codecId)) {
    *error = "the pictures are coded as '" + codecId + "'; VP8, VP9 and AV1 can be read.";
    return false;
  }
  codec_ = std::make_unique<Codec>();
  // hardware_concurrency may return 0 for an unknown count, which becomes 1 thread; 16 processors
  // give 8.
  if (threads == 0) threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  if (codecId == "V_AV1") {
    codec_->av1 = true;
    Dav1dSettings s;
    dav1d_default_settings(&s);
    s.n_threads = static_cast<int>(threads);
    // Keeps dav1d from holding pictures back for frame threading. WebmVideo stamps a picture with
    // the time of the frame last sent, so a longer delay would give pictures the times of later
    // frames.
    s.max_frame_delay = 1;
    s.frame_size_limit = kLargestSide * kLargestSide;
    s.logger.callback = nullptr;
    if (dav1d_open(&codec_->dav1d, &s) != 0) {
      *error = "the AV1 decoder cannot start.";
      return false;
    }
    return true;
  }
  vpx_codec_dec_cfg_t cfg{};
  cfg.threads = threads;
  vpx_codec_iface_t* iface = codecId == "V_VP9" ? vpx_codec_vp9_dx() : vpx_codec_vp8_dx();
  if (vpx_codec_dec_init(&codec_->vpx, iface, &cfg, 0) != VPX_CODEC_OK) {
    *error = "the " + codecId.substr(2) + " decoder cannot start.";
    return false;
  }
  codec_->vpxOpen = true;
  return true;
}

bool WebmVideoDecoder::Send(const std::uint8_t* data, std::size_t size, std::string* error) {
  Codec& c = *codec_;
  if (!c.av1) {
    // The iterator walks the output of one decode call, so it starts over with the next.
    c.iter = nullptr;
    // Null data of size 0 is libvpx's own flush signal, so the end needs no separate case here.
    if (vpx_codec_decode(&c.vpx, data, static_cast<unsigned>(size), nullptr, 0) != VPX_CODEC_OK) {
      const char* detail = vpx_codec_error_detail(&c.vpx);
      *error = std::string("a picture cannot be decoded: ") + (detail ? detail : vpx_codec_error(&c.vpx));
      return false;
    }
    return true;
  }
  if (!data) return true;  // the end: dav1d gives out the rest as it is asked
  if (c.pending.sz) dav1d_data_unref(&c.pending);
  // dav1d may go on using the data after this call returns, while the caller may reuse its buffer,
  // so the frame is copied into memory dav1d counts references to.
  std::uint8_t* copy = dav1d_data_create(&c.pending, size);
  if (!copy) {
    *error = "out of memory for a picture.";
    return false;
  }
  std::memcpy(copy, data, size);
  const int sent = dav1d_send_data(c.dav1d, &c.pending);
  // EAGAIN is no failure: dav1d is full until pictures are taken out, the data stays in pending,
  // and Receive sends it again.
  if (sent < 0 && sent != DAV1D_ERR(EAGAIN)) {
    *error = "a picture cannot be decoded (AV1 error " + std::to_string(-sent) + ")";
    return false;
  }
  return true;
}

bool WebmVideoDecoder::Receive(InputPicture* picture, std::string* error) {
  Codec& c = *codec_;
  if (!c.av1) {
    vpx_image_t* img = vpx_codec_get_frame(&c.vpx, &c.iter);
    if (!img) return false;
    if (img->d_w == 0 || img->d_h == 0 || img->d_w > kLargestSide || img->d_h > kLargestSide) {
      *error = "a picture is " + std::to_string(img->d_w) + "x" + std::to_string(img->d_h) + " pixels";
      return false;
    }
    const bool wide = (img->fmt & VPX_IMG_FMT_HIGHBITDEPTH) != 0;
    const int depth = wide ? static_cast<int>(img->bit_depth) : 8;
    const int ssx = static_cast<int>(img->x_chroma_shift), ssy = static_cast<int>(img->y_chroma_shift);
    const SourcePlane y{img->planes[0], img->stride[0], wide, depth};
    const SourcePlane u{img->planes[1], img->stride[1], wide, depth};
    const SourcePlane v{img->planes[2], img->stride[2], wide, depth};
    Fill(picture, img->d_w, img->d_h, y, &u, &v, ssx, ssy);
    if (conversion_.empty()) conversion_ = Describe(depth, ssx, ssy, false);
    return true;
  }
  Dav1dPicture p{};
  int got = dav1d_get_picture(c.dav1d, &p);
  // Data left over from Send goes in as soon as dav1d has run out of pictures, then the picture is
  // asked for again. With nothing pending, EAGAIN only means that another frame is needed, and
  // *error stays untouched.
  while (got == DAV1D_ERR(EAGAIN) && c.pending.sz) {
    const int sent = dav1d_send_data(c.dav1d, &c.pending);
    if (sent < 0 && sent != DAV1D_ERR(EAGAIN)) {
      *error = "a picture cannot be decoded (AV1 error " + std::to_string(-sent) + ")";
      return false;
    }
    got = dav1d_get_picture(c.dav1d, &p);
  }
  if (got == DAV1D_ERR(EAGAIN)) return false;
  if (got < 0) {
    *error = "a picture cannot be decoded (AV1 error " + std::to_string(-got) + ")";
    return false;
  }
  const int depth = p.p.bpc;
  const bool wide = depth > 8;
  const bool mono = p.p.layout == DAV1D_PIXEL_LAYOUT_I400;
  const int ssx = p.p.layout == DAV1D_PIXEL_LAYOUT_I420 || p.p.layout == DAV1D_PIXEL_LAYOUT_I422;
  const int ssy = p.p.layout == DAV1D_PIXEL_LAYOUT_I420;
  const SourcePlane y{static_cast<const std::uint8_t*>(p.data[0]), p.stride[0], wide, depth};
  const SourcePlane u{static_cast<const std::uint8_t*>(p.data[1]), p.stride[1], wide, depth};
  const SourcePlane v{static_cast<const std::uint8_t*>(p.data[2]), p.stride[1], wide, depth};
  Fill(picture, static_cast<std::uint32_t>(p.p.w), static_cast<std::uint32_t>(p.p.h), y, mono ? nullptr : &u,
       mono ? nullptr : &v, ssx, ssy);
  if (conversion_.empty()) conversion_ = Describe(depth, ssx, ssy, mono);
  // The planes belong to dav1d, so the reference is dropped only after Fill has copied them.
  dav1d_picture_unref(&p);
  return true;
}

}  // namespace zarn::tools
