/*
 * Encodes a source with libtheora and decodes each packet at once, so that quality is measured on
 * what a player would show. The stream headers go from encoder to decoder first; then each frame
 * is padded, encoded, decoded and metered in turn. Only the encoder's calls count towards the
 * time. The meter and the list of frame sizes fill the result at the end.
 */
#include "bench/encoder/video/theora_anchor.h"

#include <theora/theoradec.h>
#include <theora/theoraenc.h>

#include <cstdio>
#include <cstring>

namespace zarn::bench {

RunResult EncodeWithTheora(const Source& source, std::uint32_t kbps, double fps, const BenchClock& clock, bool verbose) {
  th_info info;
  th_info_init(&info);
  // Theora codes whole 16 x 16 macroblocks, so sizes round up: a height of 360 becomes 368, while
  // 640 x 480 stays as it is. The picture sits at offset 0,0, which lets the copying and metering
  // below start at each plane's first sample.
  info.frame_width = (source.width + 15) & ~15u;
  info.frame_height = (source.height + 15) & ~15u;
  info.pic_width = source.width;
  info.pic_height = source.height;
  info.pic_x = 0;
  info.pic_y = 0;
  info.fps_numerator = static_cast<ogg_uint32_t>(fps + 0.5);
  info.fps_denominator = 1;
  info.aspect_numerator = 1;
  info.aspect_denominator = 1;
  info.colorspace = TH_CS_UNSPECIFIED;
  info.pixel_fmt = TH_PF_420;
  info.target_bitrate = static_cast<int>(kbps * 1000);
  info.quality = 0;
  th_enc_ctx* encoder = th_encode_alloc(&info);
  th_comment comment;
  th_comment_init(&comment);
  th_info decodeInfo;
  th_info_init(&decodeInfo);
  // Must start null: th_decode_headerin allocates it while reading the headers, and
  // th_decode_alloc needs it complete.
  th_setup_info* setup = nullptr;
  ogg_packet packet;
  while (th_encode_flushheader(encoder, &comment, &packet) > 0) th_decode_headerin(&decodeInfo, &comment, &setup, &packet);
  th_dec_ctx* decoder = th_decode_alloc(&decodeInfo, setup);

  RunResult result;
  QualityMeter meter;
  std::vector<std::uint32_t> frameBytes;
  const std::uint32_t fw = info.frame_width, fh = info.frame_height;
  std::vector<std::uint8_t> y(std::size_t{fw} * fh), u(std::size_t{fw / 2} * (fh / 2)), v(u.size());
  double seconds = 0;
  for (std::size_t f = 0; f < source.frames.size(); ++f) {
    const Frame420& frame = source.frames[f];
    // Rows are copied singly because the padded pitch can exceed the source's; the padding keeps
    // its initial zeros.
    for (std::uint32_t r = 0; r < source.height; ++r) std::memcpy(&y[std::size_t{r} * fw], &frame.y[std::size_t{r} * source.width], source.width);
    for (std::uint32_t r = 0; r < source.height / 2; ++r) {
      std::memcpy(&u[std::size_t{r} * (fw / 2)], &frame.cb[std::size_t{r} * (source.width / 2)], source.width / 2);
      std::memcpy(&v[std::size_t{r} * (fw / 2)], &frame.cr[std::size_t{r} * (source.width / 2)], source.width / 2);
    }
    th_ycbcr_buffer in;
    in[0] = {static_cast<int>(fw), static_cast<int>(fh), static_cast<int>(fw), y.data()};
    in[1] = {static_cast<int>(fw / 2), static_cast<int>(fh / 2), static_cast<int>(fw / 2), u.data()};
    in[2] = {static_cast<int>(fw / 2), static_cast<int>(fh / 2), static_cast<int>(fw / 2), v.data()};
    double start = clock.Now();
    th_encode_ycbcr_in(encoder, in);
    std::uint32_t bytes = 0;
    const int last = f + 1 == source.frames.size() ? 1 : 0;
    while (th_encode_packetout(encoder, last, &packet) > 0) {
      // The clock stops here so that decoding is not counted, and restarts before the next packet
      // is asked for. The packet's data belongs to the encoder and lasts only until its next call,
      // so it is decoded inside the loop.
      seconds += clock.Now() - start;
      bytes += static_cast<std::uint32_t>(packet.bytes);
      ogg_int64_t granule;
      th_decode_packetin(decoder, &packet, &granule);
      start = clock.Now();
    }
    seconds += clock.Now() - start;
    frameBytes.push_back(bytes);
    th_ycbcr_buffer out;
    th_decode_ycbcr_out(decoder, out);
    const double psnr = meter.Add(frame, source.width, source.height, out[0].data,
                                  static_cast<std::uint32_t>(out[0].stride), out[1].data, out[2].data,
                                  static_cast<std::uint32_t>(out[1].stride));
    if (verbose) std::printf("  anchor frame %3zu %6u bytes Y %5.2f dB\n", f, bytes, psnr);
  }
  result.encodeSeconds = seconds;
  meter.Result(result);
  RateFigures(frameBytes, fps, result);
  th_decode_free(decoder);
  th_setup_free(setup);
  th_comment_clear(&comment);
  th_info_clear(&decodeInfo);
  th_encode_free(encoder);
  th_info_clear(&info);
  return result;
}

}  // namespace zarn::bench
