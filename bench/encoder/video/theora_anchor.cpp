/*
 * Encodes a source with libtheora, decodes the packets right away and works out quality, rate and
 * speed. EncodeWithTheora keeps encoder and decoder in step frame by frame, so each decoded
 * picture can be compared with the frame just handed in. PsnrMeter collects squared errors per
 * plane, and RateFigures turns the frame sizes into a mean and a peak rate. Our own encoder's runs
 * use these two helpers as well, so both curves rest on the same arithmetic.
 */
#include "bench/encoder/video/theora_anchor.h"

#include <theora/theoradec.h>
#include <theora/theoraenc.h>

#include <chrono>
#include <cmath>
#include <cstring>

namespace zarn::bench {

// Only adds to the sums, so it can be called once per frame for a whole run. The source planes are
// read as packed, while the decoded ones have their own pitch, which may include padding.
void PsnrMeter::Add(const Frame420& source, std::uint32_t width, std::uint32_t height, const std::uint8_t* y,
                    std::uint32_t yPitch, const std::uint8_t* u, const std::uint8_t* v, std::uint32_t chromaPitch) {
  auto plane = [&](int k, const std::uint8_t* src, std::uint32_t w, std::uint32_t h, const std::uint8_t* dec,
                   std::uint32_t pitch) {
    double sum = 0;
    for (std::uint32_t r = 0; r < h; ++r) {
      for (std::uint32_t c = 0; c < w; ++c) {
        const double d = static_cast<double>(src[std::size_t{r} * w + c]) - dec[std::size_t{r} * pitch + c];
        sum += d * d;
      }
    }
    squared_[k] += sum;
    samples_[k] += static_cast<double>(w) * h;
  };
  plane(0, source.y.data(), width, height, y, yPitch);
  plane(1, source.cb.data(), width / 2, height / 2, u, chromaPitch);
  plane(2, source.cr.data(), width / 2, height / 2, v, chromaPitch);
}

// Averages the squared error over all samples before taking the logarithm, which is not the mean
// of the frames' dB values. A mean error of 65.025 gives 30 dB. With no error, or with nothing
// added yet, the ratio would have no finite value, so 99 is returned.
void PsnrMeter::Result(double out[3]) const {
  for (int k = 0; k < 3; ++k) {
    const double mse = samples_[k] > 0 ? squared_[k] / samples_[k] : 0;
    out[k] = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
  }
}

void RateFigures(const std::vector<std::uint32_t>& frameBytes, double fps, RunResult& result) {
  std::uint64_t total = 0;
  for (std::uint32_t b : frameBytes) total += b;
  result.bytes = total;
  // 90 frames at 30 fps last 3 seconds, so 750000 bytes give 2000 kbit/s.
  result.kbps = frameBytes.empty() ? 0 : total * 8.0 / (frameBytes.size() / fps) / 1000;
  const std::size_t window = static_cast<std::size_t>(fps + 0.5);
  std::uint64_t peak = 0, sum = 0;
  for (std::size_t k = 0; k < frameBytes.size(); ++k) {
    sum += frameBytes[k];
    // Slides the window by one frame: at 30 fps, frame 0 leaves as frame 30 enters. Only full
    // windows count, so a source shorter than a second has a peak of 0.
    if (k >= window) sum -= frameBytes[k - window];
    if (k + 1 >= window && sum > peak) peak = sum;
  }
  result.peakKbps = peak * 8.0 / 1000;
}

RunResult EncodeWithTheora(const Source& source, std::uint32_t kbps, double fps) {
  th_info info;
  th_info_init(&info);
  // Theora codes whole 16 x 16 macroblocks, so the coded size is rounded up: 640 stays and 650
  // becomes 656. The picture size below keeps the true dimensions.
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
  // In bits per second; a non-zero target makes libtheora steer by bit rate.
  info.target_bitrate = static_cast<int>(kbps * 1000);
  info.quality = 0;
  th_enc_ctx* encoder = th_encode_alloc(&info);
  th_comment comment;
  th_comment_init(&comment);
  th_info decodeInfo;
  th_info_init(&decodeInfo);
  th_setup_info* setup = nullptr;
  ogg_packet packet;
  while (th_encode_flushheader(encoder, &comment, &packet) > 0) th_decode_headerin(&decodeInfo, &comment, &setup, &packet);
  // The decoder can only be created once the loop above has passed it all header packets, which
  // fill decodeInfo and setup.
  th_dec_ctx* decoder = th_decode_alloc(&decodeInfo, setup);

  RunResult result;
  PsnrMeter meter;
  std::vector<std::uint32_t> frameBytes;
  const std::uint32_t fw = info.frame_width, fh = info.frame_height;
  std::vector<std::uint8_t> y(std::size_t{fw} * fh), u(std::size_t{fw / 2} * (fh / 2)), v(u.size());
  double seconds = 0;
  for (std::size_t f = 0; f < source.frames.size(); ++f) {
    const Frame420& frame = source.frames[f];
    // Copied row by row because the coded width may exceed the source's. Any padding keeps the
    // zeros the buffers started with.
    for (std::uint32_t r = 0; r < source.height; ++r) std::memcpy(&y[std::size_t{r} * fw], &frame.y[std::size_t{r} * source.width], source.width);
    for (std::uint32_t r = 0; r < source.height / 2; ++r) {
      std::memcpy(&u[std::size_t{r} * (fw / 2)], &frame.cb[std::size_t{r} * (source.width / 2)], source.width / 2);
      std::memcpy(&v[std::size_t{r} * (fw / 2)], &frame.cr[std::size_t{r} * (source.width / 2)], source.width / 2);
    }
    th_ycbcr_buffer in;
    in[0] = {static_cast<int>(fw), static_cast<int>(fh), static_cast<int>(fw), y.data()};
    in[1] = {static_cast<int>(fw / 2), static_cast<int>(fh / 2), static_cast<int>(fw / 2), u.data()};
    in[2] = {static_cast<int>(fw / 2), static_cast<int>(fh / 2), static_cast<int>(fw / 2), v.data()};
    auto start = std::chrono::steady_clock::now();
    th_encode_ycbcr_in(encoder, in);
    std::uint32_t bytes = 0;
    // Tells the encoder that no frame follows, so it can mark the final packet as the end of the
    // stream.
    const int last = f + 1 == source.frames.size() ? 1 : 0;
    while (th_encode_packetout(encoder, last, &packet) > 0) {
      // The clock stops before the packet is decoded and starts again afterwards, so decoding does
      // not count as encoding time.
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      bytes += static_cast<std::uint32_t>(packet.bytes);
      ogg_int64_t granule;
      th_decode_packetin(decoder, &packet, &granule);
      start = std::chrono::steady_clock::now();
    }
    // Adds the last call, the one that found no further packet.
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frameBytes.push_back(bytes);
    th_ycbcr_buffer out;
    // Yields pointers into the decoder's own buffers, which later decoding may overwrite, so the
    // frame is measured before the next one goes in.
    th_decode_ycbcr_out(decoder, out);
    meter.Add(frame, source.width, source.height, out[0].data, static_cast<std::uint32_t>(out[0].stride), out[1].data,
              out[2].data, static_cast<std::uint32_t>(out[1].stride));
  }
  result.encodeSeconds = seconds;
  meter.Result(result.psnr);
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
