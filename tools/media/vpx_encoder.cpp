/*
 * Drives libvpx one picture at a time. Open turns the settings into a libvpx configuration, starts
 * the codec and then applies the controls that need a running context. Encode wraps the caller's
 * planes without copying them, submits them and collects the finished packets; null planes flush
 * instead. Open must have succeeded before Encode, which uses the codec state and the settings
 * stored there. Open reports through *error, Encode through error_.
 */
#include "tools/media/vpx_encoder.h"

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>

namespace zarn::tools {

// Defined here so that the header needs no libvpx types. The open flag tells the destructor
// whether the context was initialised and has to be destroyed.
struct VpxEncoder::Codec {
  vpx_codec_ctx_t context{};
  vpx_image_t image{};
  bool open = false;
  VpxEncoderSettings settings;
};

VpxEncoder::VpxEncoder() = default;

VpxEncoder::~VpxEncoder() {
  if (codec_ && codec_->open) vpx_codec_destroy(&codec_->context);
  delete codec_;
}

namespace {

// The quantizer for a quality: 100 the finest (0), 0 the coarsest (63), evenly between.
unsigned QuantizerFor(std::uint32_t quality) { return (100 - std::min<std::uint32_t>(quality, 100)) * 63 / 100; }

std::string Detail(vpx_codec_ctx_t* c) {
  const char* detail = vpx_codec_error_detail(c);
  return detail ? detail : vpx_codec_error(c);
}

// log2 of the tile columns: as many as the width allows (each at least 256 pixels wide)
// and the threads use.

int TileColumnsLog2(std::uint32_t width, std::uint32_t threads) {
  // For width 1920 and 8 threads: halves of 960 and quarters of 480 pixels pass, eighths of 240 do
  // not, so the result is 2, four columns. With 2 threads it stops at 1.
  int log2 = 0;
  while (log2 < 6 && (width >> (log2 + 1)) >= 256 && (1u << (log2 + 1)) <= threads) ++log2;
  return log2;
}


}  // namespace

bool VpxEncoder::Open(const VpxEncoderSettings& s, std::string* error) {
  codec_ = new Codec;
  codec_->settings = s;
  vpx_codec_iface_t* iface = s.codec == VpxCodec::Vp9 ? vpx_codec_vp9_cx() : vpx_codec_vp8_cx();
  vpx_codec_enc_cfg_t cfg;
  if (vpx_codec_enc_config_default(iface, &cfg, 0) != VPX_CODEC_OK) {
    *error = "the video encoder has no default settings.";
    return false;
  }
  cfg.g_w = s.width;
  cfg.g_h = s.height;
  // One tick a frame: the container carries the real times.
  cfg.g_timebase.num = static_cast<int>(s.rateDenominator);
  // The time base is the frame rate inverted: 30000/1001 gives ticks of 1001/30000 second, so a
  // picture's number serves as its timestamp.
  cfg.g_timebase.den = static_cast<int>(s.rateNumerator);
  cfg.g_threads = std::max<std::uint32_t>(1, s.threads);
  // No look-ahead: the encoder need not gather later pictures before it codes this one.
  cfg.g_lag_in_frames = 0;
  cfg.g_error_resilient = 0;
  cfg.kf_mode = VPX_KF_DISABLED;  // key frames where the caller asks for them
  // Lossless wins over a bit rate, and a bit rate over quality. Lossless pins the quantizer range
  // to 0; the quality case leaves it open, as its level is set by a control after the start.
  if (s.lossless) {
    cfg.rc_end_usage = VPX_Q;
    cfg.rc_min_quantizer = 0;
    cfg.rc_max_quantizer = 0;
  } else if (s.bitRateKbps) {
    cfg.rc_end_usage = VPX_VBR;
    cfg.rc_target_bitrate = s.bitRateKbps;
    cfg.rc_min_quantizer = 0;
    cfg.rc_max_quantizer = 63;
  } else {
    cfg.rc_end_usage = VPX_Q;
    cfg.rc_min_quantizer = 0;
    cfg.rc_max_quantizer = 63;
  }
  if (vpx_codec_enc_init(&codec_->context, iface, &cfg, 0) != VPX_CODEC_OK) {
    *error = std::string("the video encoder cannot start: ") + Detail(&codec_->context) + ".";
    return false;
  }
  // Set before the controls, so that the destructor still releases the context when one of them is
  // refused.
  codec_->open = true;
  vpx_codec_ctx_t* c = &codec_->context;
  bool set = true;
  if (s.codec == VpxCodec::Vp9) {
    set &= vpx_codec_control(c, VP8E_SET_CPUUSED, s.realtime ? 7 : 4) == VPX_CODEC_OK;
    set &= vpx_codec_control(c, VP9E_SET_ROW_MT, 1u) == VPX_CODEC_OK;
    set &= vpx_codec_control(c, VP9E_SET_TILE_COLUMNS, TileColumnsLog2(s.width, cfg.g_threads)) == VPX_CODEC_OK;
    set &= vpx_codec_control(c, VP9E_SET_LOSSLESS, s.lossless ? 1u : 0u) == VPX_CODEC_OK;
  } else {
    set &= vpx_codec_control(c, VP8E_SET_CPUUSED, s.realtime ? 8 : 4) == VPX_CODEC_OK;
  }
  // Quality 70 gives 30 * 63 / 100 = 18 in integer arithmetic. The level only matters in the
  // constant-quality mode chosen above.
  if (!s.lossless && !s.bitRateKbps) set &= vpx_codec_control(c, VP8E_SET_CQ_LEVEL, QuantizerFor(s.quality)) == VPX_CODEC_OK;
  if (!set) {
    *error = std::string("the video encoder refuses a setting: ") + Detail(c) + ".";
    return false;
  }
  return true;
}

bool VpxEncoder::Encode(const std::uint8_t* y, std::uint32_t yPitch, const std::uint8_t* u, const std::uint8_t* v,
                        std::uint32_t uvPitch, std::int64_t picture, bool forceKey, std::vector<VpxPacket>* out) {
  const VpxEncoderSettings& s = codec_->settings;
  vpx_image_t* image = nullptr;
  if (y) {
    image = &codec_->image;
    // The wrap derives plane addresses as if the picture were one contiguous block; the lines
    // below replace them with the caller's separate planes and pitches. libvpx takes non-const
    // pointers, hence the casts.
    vpx_img_wrap(image, VPX_IMG_FMT_I420, s.width, s.height, 1, const_cast<std::uint8_t*>(y));
    image->planes[VPX_PLANE_Y] = const_cast<std::uint8_t*>(y);
    image->planes[VPX_PLANE_U] = const_cast<std::uint8_t*>(u);
    image->planes[VPX_PLANE_V] = const_cast<std::uint8_t*>(v);
    image->stride[VPX_PLANE_Y] = static_cast<int>(yPitch);
    image->stride[VPX_PLANE_U] = static_cast<int>(uvPitch);
    image->stride[VPX_PLANE_V] = static_cast<int>(uvPitch);
  }
  const unsigned long deadline = s.realtime ? VPX_DL_REALTIME : VPX_DL_GOOD_QUALITY;
  // A null image is libvpx's signal to flush. Otherwise the picture number is the timestamp and
  // its duration is one tick.
  if (vpx_codec_encode(&codec_->context, image, picture, 1, forceKey ? VPX_EFLAG_FORCE_KF : 0, deadline) !=
      VPX_CODEC_OK) {
    error_ = std::string("the video encoder failed: ") + Detail(&codec_->context);
    return false;
  }
  // The iterator must start null for each round of packets. Their bytes belong to the codec and
  // last only until its next call, so each frame is copied out; other packet kinds are passed
  // over.
  vpx_codec_iter_t iter = nullptr;
  while (const vpx_codec_cx_pkt_t* p = vpx_codec_get_cx_data(&codec_->context, &iter)) {
    if (p->kind != VPX_CODEC_CX_FRAME_PKT) continue;
    VpxPacket packet;
    packet.picture = p->data.frame.pts;
    packet.key = (p->data.frame.flags & VPX_FRAME_IS_KEY) != 0;
    const auto* bytes = static_cast<const std::uint8_t*>(p->data.frame.buf);
    packet.data.assign(bytes, bytes + p->data.frame.sz);
    out->push_back(std::move(packet));
  }
  return true;
}

}  // namespace zarn::tools
