// bench_video_decoders: the pictures of a YUV4MPEG2 stream (the demo's, by default)
// encoded at the same target rates by our encoder and by the anchor (libtheora, linked
// here only), then both decoders timed on their own streams in one run, one thread
// each; and our decoder on more threads where asked.
//
//   bench_video_decoders [--y4m FILE] [--rates 800,1500] [--frames N] [--threads 1,4]
//                        [--passes P] [--no-anchor]
//
// A rate of 0 is our encoder's default constant quality (the anchor then aims at the
// rate ours reached). Every pass decodes all frames in order; the figure is the fastest
// pass, in microseconds a frame. Pin it to cores, e.g.
//   taskset -c 8-11 bench_video_decoders --threads 1,4
#include <theora/theoradec.h>
#include <theora/theoraenc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "encoder/video/video_encoder.h"
#include "tools/media/y4m_reader.h"
#include "video/decode_frame.h"
#include "video/decode_workers.h"

#ifndef ZARN_DEMO_Y4M
#define ZARN_DEMO_Y4M "build/release/demo/demo.y4m"
#endif

namespace {

using namespace zarn;
using namespace zarn::encoder;
using Clock = std::chrono::steady_clock;

// Holds the settings of one run; a switch that is not given leaves its default here. Parse refuses
// empty lists and raises passes to at least 1, and main relies on both.
struct Options {
  std::string y4m = ZARN_DEMO_Y4M;
  std::vector<std::uint32_t> rates = {800, 1500};
  std::uint32_t frames = 0;  // 0: all
  std::vector<std::uint32_t> threads = {1};
  int passes = 3;
  bool anchor = true;
};

// Reads numbers parted by commas: "800,1500" gives 800, then strtoul stops at the comma, p steps
// over it and 1500 follows. An empty item reads as 0, so "800,,1500" gives 800, 0, 1500. Empty
// text gives an empty list, which Parse refuses.
std::vector<std::uint32_t> NumberList(const char* text) {
  std::vector<std::uint32_t> list;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    list.push_back(static_cast<std::uint32_t>(std::strtoul(p, &end, 10)));
    p = *end == ',' ? end + 1 : end;
    // True when strtoul stopped at something other than a comma. p could not get past that
    // character, so without the break the loop would add zeros forever. The numbers read so far
    // stay: "800x" gives 800.
    if (end == p && *p) break;
  }
  return list;
}

// Fills o from the switches and returns false for main to print the usage. A switch that needs a
// value but stands last fails its "more" test and ends in the same refusal as an unknown one. A
// later switch overrides an earlier one of the same name.
bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--y4m" && more) o->y4m = argv[++i];
    else if (a == "--rates" && more) o->rates = NumberList(argv[++i]);
    else if (a == "--frames" && more) o->frames = static_cast<std::uint32_t>(std::atoi(argv[++i]));
    else if (a == "--threads" && more) o->threads = NumberList(argv[++i]);
    else if (a == "--passes" && more) o->passes = std::max(1, std::atoi(argv[++i]));
    else if (a == "--no-anchor") o->anchor = false;
    else return false;
  }
  // main takes threads.front() as the base of its ratios, so at least one thread count has to be
  // there.
  return !o->rates.empty() && !o->threads.empty();
}

// One encoded stream of each decoder: the packets in order.
struct Stream {
  std::vector<std::vector<std::uint8_t>> packets;
  std::uint64_t bytes = 0;
};

// The playing time is taken as one packet per frame: 60 packets at 30 fps last 2 s, so 200000
// bytes make 800 kbit/s. An empty stream returns 0 instead of dividing by a time of zero.
double Kbps(const Stream& s, double fps) {
  return s.packets.empty() ? 0 : s.bytes * 8.0 / (static_cast<double>(s.packets.size()) / fps) / 1000;
}

// Runs libtheora's encoder on one stream. The constructor collects the header packets, and Add
// then appends picture packets to the caller's Stream. The headers are kept apart, so they don't
// count in the bit rate, but TimeTheora must feed them to the decoder before the pictures.
class TheoraEncoder {
 public:
  TheoraEncoder(std::uint32_t width, std::uint32_t height, std::uint32_t fps, std::uint32_t kbps) {
    th_info_init(&info_);
    // Theora codes whole macroblocks of 16 x 16, so the frame is rounded up while the pic fields
    // keep the visible size: 640 x 360 is coded as 640 x 368.
    info_.frame_width = (width + 15) & ~15u;
    info_.frame_height = (height + 15) & ~15u;
    info_.pic_width = width;
    info_.pic_height = height;
    info_.fps_numerator = fps;
    info_.fps_denominator = 1;
    info_.aspect_numerator = 1;
    info_.aspect_denominator = 1;
    info_.colorspace = TH_CS_UNSPECIFIED;
    info_.pixel_fmt = TH_PF_420;
    // libtheora counts in bits per second, so 800 becomes 800000. A target other than zero selects
    // its bit rate mode.
    info_.target_bitrate = static_cast<int>(kbps * 1000);
    info_.quality = 0;
    encoder_ = th_encode_alloc(&info_);
    th_comment_init(&comment_);
    ogg_packet packet;
    // All headers have to be drawn before the first picture goes in; the call returns 0 when none
    // is left. Each packet's bytes belong to the encoder and last only until its next call, hence
    // the copies.
    while (th_encode_flushheader(encoder_, &comment_, &packet) > 0) {
      headers_.emplace_back(packet.packet, packet.packet + packet.bytes);
      headerFlags_.push_back(packet.b_o_s);
    }
    // The planes have the rounded size, with chroma halved both ways for 4:2:0: a 640 x 368 frame
    // has chroma planes of 320 x 184. They start as zeros, and Add writes only the picture's part,
    // so the padding stays zero.
    y_.resize(std::size_t{info_.frame_width} * info_.frame_height);
    u_.resize(std::size_t{info_.frame_width / 2} * (info_.frame_height / 2));
    v_.resize(u_.size());
  }
  ~TheoraEncoder() {
    th_encode_free(encoder_);
    th_comment_clear(&comment_);
    th_info_clear(&info_);
  }

  // Encodes one picture and appends the packets it yields to out. The picture must be no larger
  // than the size given to the constructor. last has to be true for the final picture alone, since
  // it tells libtheora that no more will come.
  void Add(const tools::InputPicture& p, bool last, Stream& out) {
    const std::uint32_t fw = info_.frame_width, cw = fw / 2;
    // Copied row by row because the source rows are p.width apart and the frame's rows fw apart,
    // which differ when the width is no multiple of 16.
    for (std::uint32_t r = 0; r < p.height; ++r) std::memcpy(&y_[std::size_t{r} * fw], &p.y[std::size_t{r} * p.width], p.width);
    for (std::uint32_t r = 0; r < p.chromaHeight; ++r) {
      std::memcpy(&u_[std::size_t{r} * cw], &p.cb[std::size_t{r} * p.chromaWidth], p.chromaWidth);
      std::memcpy(&v_[std::size_t{r} * cw], &p.cr[std::size_t{r} * p.chromaWidth], p.chromaWidth);
    }
    th_ycbcr_buffer in;
    in[0] = {static_cast<int>(fw), static_cast<int>(info_.frame_height), static_cast<int>(fw), y_.data()};
    in[1] = {static_cast<int>(cw), static_cast<int>(info_.frame_height / 2), static_cast<int>(cw), u_.data()};
    in[2] = {static_cast<int>(cw), static_cast<int>(info_.frame_height / 2), static_cast<int>(cw), v_.data()};
    th_encode_ycbcr_in(encoder_, in);
    ogg_packet packet;
    while (th_encode_packetout(encoder_, last ? 1 : 0, &packet) > 0) {
      out.packets.emplace_back(packet.packet, packet.packet + packet.bytes);
      out.bytes += static_cast<std::uint64_t>(packet.bytes);
    }
  }

  const std::vector<std::vector<std::uint8_t>>& headers() const { return headers_; }

 private:
  th_info info_;
  th_comment comment_;
  th_enc_ctx* encoder_ = nullptr;
  std::vector<std::vector<std::uint8_t>> headers_;
  std::vector<long> headerFlags_;
  std::vector<std::uint8_t> y_, u_, v_;
};

// The anchor's decoder over its stream: the fastest pass, seconds.
double TimeTheora(const std::vector<std::vector<std::uint8_t>>& headers, const Stream& s, int passes) {
  // Starts above any real time, so the first pass always replaces it.
  double best = 1e30;
  for (int pass = 0; pass < passes; ++pass) {
    // Each pass builds a new decoder from the headers, so it starts without state from the pass
    // before. This setup and the freeing below lie outside the timed stretch.
    th_info info;
    th_info_init(&info);
    th_comment comment;
    th_comment_init(&comment);
    th_setup_info* setup = nullptr;
    for (std::size_t k = 0; k < headers.size(); ++k) {
      ogg_packet p{};
      p.packet = const_cast<unsigned char*>(headers[k].data());
      p.bytes = static_cast<long>(headers[k].size());
      // libtheora accepts the first header only when it is marked as the beginning of the stream.
      p.b_o_s = k == 0 ? 1 : 0;
      p.packetno = static_cast<ogg_int64_t>(k);
      th_decode_headerin(&info, &comment, &setup, &p);
    }
    th_dec_ctx* decoder = th_decode_alloc(&info, setup);
    const auto start = Clock::now();
    for (std::size_t k = 0; k < s.packets.size(); ++k) {
      ogg_packet p{};
      p.packet = const_cast<unsigned char*>(s.packets[k].data());
      p.bytes = static_cast<long>(s.packets[k].size());
      p.packetno = static_cast<ogg_int64_t>(headers.size() + k);
      ogg_int64_t granule = 0;
      th_decode_packetin(decoder, &p, &granule);
      th_ycbcr_buffer out;
      th_decode_ycbcr_out(decoder, out);
    }
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    th_decode_free(decoder);
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
  }
  return best;
}

// Our decoder over our stream as a playing movie runs it: two picture buffers in turn,
// the changed map cleared before each frame. Checks the last picture against the
// encoder's reconstruction. The fastest pass, seconds.
double TimeOurs(const Stream& s, std::uint32_t width, std::uint32_t height, OpenFlags flags, std::uint32_t threads,
                int passes, const std::vector<std::uint8_t>& lastPicture, bool* same) {
  const PlaneGeometry g = PlaneGeometryFor(width, height);
  const std::size_t bytes = PlaneSetBytes(g.lumaPitch, g.lumaRows);
  std::vector<std::uint8_t> memory(2 * bytes + 4096 + 1024, 0x80);
  // The second block starts at the size rounded up to 4096 plus 1088 bytes: for 10000 bytes that
  // is 12288 + 1088 = 13376. Its addresses so differ from the first block's in their low bits.
  std::uint8_t* blocks[2] = {memory.data(), memory.data() + ((bytes + 4095) & ~std::size_t{4095}) + 1024 + 64};
  std::vector<std::uint8_t> map((g.lumaPitch / 16) * (g.lumaRows / 16), 0);
  const ValueStreamSizes sizes = ValueStreamCapacities(g.lumaPitch);
  std::vector<std::uint32_t> storage[ValueStreamCount];
  ValueStreamBuffers buffers{};
  for (int k = 0; k < ValueStreamCount; ++k) {
    // Words of 32 bits give each stream a start aligned to 4, and the added word covers a size
    // that is no multiple of 4: 10 bytes get 3 words.
    storage[k].assign(sizes.bytes[k] / 4 + 1, 0);
    buffers.data[k] = reinterpret_cast<std::uint8_t*>(storage[k].data());
    buffers.capacity[k] = sizes.bytes[k];
  }
  // Made once before the clock starts and kept for all passes, so that starting the threads is not
  // timed.
  DecodeWorkers* workers = threads > 1 ? CreateDecodeWorkers(threads, g.lumaPitch, g.lumaRows, false) : nullptr;
  double best = 1e30;
  std::size_t last = 0;
  for (int pass = 0; pass < passes; ++pass) {
    const auto start = Clock::now();
    for (std::size_t k = 0; k < s.packets.size(); ++k) {
      // Each frame's target is the next one's reference: packet 0 goes into block 1 from block 0,
      // packet 1 into block 0 from block 1. The blocks are not reset between passes, so the first
      // packet must not depend on what its reference holds.
      const PlaneSet current = PlaneSetAt(blocks[(k + 1) & 1], g.lumaPitch, g.lumaRows);
      const PlaneSet reference = PlaneSetAt(blocks[k & 1], g.lumaPitch, g.lumaRows);
      // The clearing is inside the timed stretch, so it counts as part of a frame's cost.
      std::memset(map.data(), 0, map.size());
      DecodeVideoFrame(
          VideoPictures{current, reference, nullptr, nullptr, map.data(), width, height, g.lumaPitch, g.lumaRows},
          CodedVideoFrame{s.packets[k].data(), static_cast<std::uint32_t>(s.packets[k].size()), false, flags, 0}, buffers,
          nullptr, workers);
      last = (k + 1) & 1;
    }
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  // The decoded area: the luma rows of the picture (rounded up to blocks), both chroma planes.
  const std::size_t lumaBytes = std::size_t{g.lumaPitch} * g.lumaRows;
  // Rows are rounded up to 8, so a height of 356 compares 360 rows; luma rows below that are left
  // out of the check.
  const std::size_t decodedLuma = std::size_t{g.lumaPitch} * std::min(g.lumaRows, (height + 7) & ~7u);
  *same = std::memcmp(blocks[last], lastPicture.data(), decodedLuma) == 0 &&
          std::memcmp(blocks[last] + lumaBytes, lastPicture.data() + lumaBytes, lastPicture.size() - lumaBytes) == 0;
  DestroyDecodeWorkers(workers);
  return best;
}

}  // namespace

// For each rate, reads the pictures from the start, encodes them, times our decoder for every
// thread count and then the anchor. Returns 2 for bad arguments and 1 when the input or our
// encoder fails.
int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: bench_video_decoders [--y4m FILE] [--rates 800,1500] [--frames N] [--threads 1,4]\n"
                 "                            [--passes P] [--no-anchor]\n");
    return 2;
  }
  std::printf("%-8s %-10s %8s %12s %14s %10s\n", "rate", "decoder", "threads", "kbit/s", "us a frame", "ratio");
  for (std::uint32_t rate : o.rates) {
    std::FILE* file = std::fopen(o.y4m.c_str(), "rb");
    tools::Y4mReader reader;
    std::string error;
    if (!file || !reader.Open(file, o.y4m, false, &error)) {
      std::fprintf(stderr, "%s: %s (scripts/make_demo.sh makes the demo's pictures)\n", o.y4m.c_str(),
                   error.empty() ? "cannot open" : error.c_str());
      return 1;
    }
    const std::uint32_t width = reader.width(), height = reader.height();
    // Whole frames per second: 30000/1001 becomes 29. Both encoders and both bit rate figures use
    // this same number, so the comparison stays even.
    const std::uint32_t fps = reader.rateDenominator() ? reader.rateNumerator() / reader.rateDenominator() : 30;
    VideoEncoderSettings settings = VideoEncoderPreset(VideoPreset::Default, width, height);
    settings.bitRateKbps = rate;
    settings.rateNumerator = fps ? fps : 30;
    VideoEncoder encoder(settings);
    if (!encoder.Ready()) {
      std::fprintf(stderr, "encoder: %s\n", encoder.Error());
      return 1;
    }
    Stream ours, anchor;
    tools::InputPicture picture;
    std::vector<std::uint8_t> lastPicture;
    std::uint32_t count = 0;
    // At a constant quality the anchor aims at the rate ours reached, so it encodes
    // afterwards from pictures kept meanwhile.
    std::vector<tools::InputPicture> kept;
    std::unique_ptr<TheoraEncoder> theora;
    if (o.anchor && rate) theora = std::make_unique<TheoraEncoder>(width, height, fps ? fps : 30, rate);
    // libtheora must be told which picture is the last while it is being added, so the count has
    // to be known before reading.
    const std::uint32_t expected = o.frames ? std::min(o.frames, reader.expectedFrames()) : reader.expectedFrames();
    // Frames come out of the encoder a few pictures after their own went in.
    EncodedVideoFrame frame;
    // Takes every frame that is ready, which may be none, and returns false once the encoder
    // reports an error. lastPicture is overwritten each time, so at the end it holds the
    // reconstruction of the final frame, the one TimeOurs compares. The copy runs from the luma
    // pointer through all planes.
    auto take = [&] {
      while (encoder.ReceiveFrame(frame)) {
        ours.packets.emplace_back(frame.data, frame.data + frame.size);
        ours.bytes += frame.size;
        const std::size_t planeBytes = PlaneSetBytes(frame.lumaPitch, frame.lumaRows);
        lastPicture.assign(frame.reconstruction.luma, frame.reconstruction.luma + planeBytes);
      }
      return encoder.Error()[0] == '\0';
    };
    while ((o.frames == 0 || count < o.frames) && reader.Next(picture, &error)) {
      VideoPicture in{picture.y.data(), picture.width, picture.cb.data(), picture.cr.data(), picture.chromaWidth};
      if (!encoder.SendPicture(in) || !take()) {
        std::fprintf(stderr, "encoder: %s\n", encoder.Error());
        return 1;
      }
      ++count;
      if (theora) theora->Add(picture, count == expected, anchor);
      else if (o.anchor) kept.push_back(picture);
    }
    // Makes the encoder give out the frames it still holds; without this and the second take, the
    // stream would lack its last pictures.
    encoder.EndPictures();
    if (!take()) {
      std::fprintf(stderr, "encoder: %s\n", encoder.Error());
      return 1;
    }
    const double kbpsOurs = Kbps(ours, fps);
    const std::string label = rate ? std::to_string(rate) : "quality";
    double oneThread = 0;
    for (std::uint32_t t : o.threads) {
      bool same = false;
      const double s = TimeOurs(ours, width, height, encoder.DecoderFlags(), t, o.passes, lastPicture, &same);
      const double us = s * 1e6 / count;
      // The first thread count listed is the base: with 1,4 and times of 1000 and 400 us the
      // ratios are 1.00 and 2.50. The anchor's ratio below divides by the same base, so list 1
      // first; above 1 there means that ours is faster.
      if (t == o.threads.front()) oneThread = us;
      std::printf("%-8s %-10s %8u %12.1f %14.1f %10.2f%s\n", label.c_str(), "zarn", t, kbpsOurs, us, oneThread / us,
                  same ? "" : "  (pictures differ from the encoder's!)");
    }
    if (o.anchor) {
      if (!theora) {
        // Adding 0.5 rounds to the nearest whole rate: 812.6 becomes 813.
        theora = std::make_unique<TheoraEncoder>(width, height, fps ? fps : 30, static_cast<std::uint32_t>(kbpsOurs + 0.5));
        for (std::size_t k = 0; k < kept.size(); ++k) theora->Add(kept[k], k + 1 == kept.size(), anchor);
      }
      const double us = TimeTheora(theora->headers(), anchor, o.passes) * 1e6 / count;
      std::printf("%-8s %-10s %8u %12.1f %14.1f %10.2f  (anchor / zarn on one thread)\n", label.c_str(), "libtheora", 1u,
                  Kbps(anchor, fps), us, us / oneThread);
    }
  }
  return 0;
}
