/*
 * Turns a recipe into a finished WebM or Matroska file and decodes such files back, so that tests
 * can compare what went in with what comes out. When writing, each audio track is encoded whole
 * into timed packets first, because the writer wants the tracks' codec headers and delays before
 * it takes a packet. Pictures are then made, encoded and written one at a time, with the waiting
 * sound packets slipped in ahead of each picture by time. The output is committed only after the
 * writer has finished. The decoding side pulls frames from a reader through the decoders, and
 * returns what it has so far when a step fails, so callers must look at the error text as well as
 * the result.
 */
#include "tests/tools/webm/webm_test_files.h"

#include <opus/opus_multistream.h>
#include <vorbis/vorbisenc.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "tests/tools/zrn_encode_inputs.h"
#include "tools/media/matroska_writer.h"
#include "tools/media/opus_track_encoder.h"
#include "tools/media/vpx_encoder.h"
#include "tools/media/webm_reader.h"
#include "tools/media/webm_sound_input.h"
#include "tools/media/webm_video_decoder.h"
#include "tools/common/output_file.h"

namespace zarn::test {

using tools::InputPicture;

namespace {

constexpr double kPi = 3.14159265358979323846;

// One coded sound packet with its start time, the common form in which the three sound encoders
// hand their output to WriteTestWebm. Only OpusPackets fills in discardNs; the others leave it at
// 0.
struct Packet {
  std::uint64_t ns;
  std::vector<std::uint8_t> data;
  std::uint64_t discardNs = 0;
};

// A tone, a little louder on each further channel, as floats.
std::vector<float> Tone(const TestAudio& a) {
  // The product is cut down to whole frames: 0.5 s at 48000 gives 24000 frames. Samples are
  // interleaved, so frame f of channel c lies at f * channels + c.
  const auto frames = static_cast<std::size_t>(a.seconds * a.rate);
  std::vector<float> samples(frames * a.channels);
  for (std::size_t f = 0; f < frames; ++f) {
    const double v = std::sin(2 * kPi * a.toneHz * static_cast<double>(f) / a.rate);
    // The peak is 0.2 on channel 0, 0.25 on channel 1 and 0.45 on channel 5, so a test can tell
    // the channels apart by level and eight channels still stay below full scale.
    for (std::uint32_t c = 0; c < a.channels; ++c) samples[f * a.channels + c] = static_cast<float>(v * (0.2 + 0.05 * c));
  }
  return samples;
}

// Mono and stereo Opus through the project's own track encoder, which also supplies the codec
// header, the delay and the amount to discard. The track's fields are read only after Finish has
// succeeded.
bool OpusPackets(const TestAudio& a, tools::MatroskaAudioTrack* track, std::vector<Packet>* packets,
                 std::string* error) {
  tools::OpusTrackEncoder opus;
  if (!opus.Open(a.rate, a.channels, 0, error)) return false;
  const std::vector<float> tone = Tone(a);
  std::vector<std::int16_t> pcm(tone.size());
  // Scales to 16 bits with rounding. With at most two channels the peak is 0.25, about 8192, so
  // the cast cannot overflow.
  for (std::size_t i = 0; i < tone.size(); ++i) pcm[i] = static_cast<std::int16_t>(std::lround(tone[i] * 32767));
  // Feed counts frames, not samples, hence the division by the channel count.
  if (!opus.Feed(pcm.data(), pcm.size() / a.channels) || !opus.Finish()) {
    *error = opus.error();
    return false;
  }
  // The packet bytes are moved out, so the encoder's own list holds no usable data after this
  // loop.
  for (tools::OpusPacket& p : opus.packets()) packets->push_back({p.ns, std::move(p.data), p.discardNs});
  track->codecId = "A_OPUS";
  // Opus decodes at 48 kHz whatever rate the input had, so the track states 48000 and not a.rate.
  track->rate = 48000;
  track->codecPrivate = opus.header();
  track->codecDelayNs = opus.codecDelayNs();
  // 80 ms, the pre-roll Matroska asks for with Opus so that the decoder has settled by the time a
  // seek reaches its target.
  track->seekPreRollNs = 80000000;
  return true;
}

// More than two channels: Opus's surround coding, with the channel table in the header.
bool SurroundOpusPackets(const TestAudio& a, tools::MatroskaAudioTrack* track, std::vector<Packet>* packets,
                         std::string* error) {
  int streams = 0, coupled = 0, status = 0;
  // Mapping family 1, the third argument below, covers at most 8 channels, so eight entries are
  // enough. The encoder fills in the table and the stream counts, which the header further down
  // must repeat exactly.
  unsigned char mapping[8] = {};
  OpusMSEncoder* encoder = opus_multistream_surround_encoder_create(
      48000, static_cast<int>(a.channels), 1, &streams, &coupled, mapping, OPUS_APPLICATION_AUDIO, &status);
  if (!encoder || status != OPUS_OK) {
    *error = "the surround encoder refuses the settings";
    return false;
  }
  opus_int32 lookahead = 0;
  opus_multistream_encoder_ctl(encoder, OPUS_GET_LOOKAHEAD(&lookahead));
  std::vector<float> tone = Tone(a);
  // Pads with silence to whole packets of 960 frames, since the encoder takes only full ones. A
  // tone that already fits gets one more silent packet: 48000 frames make 50 packets, plus 1, so
  // 51. The extra room lets the end of the tone come out past the encoder's lookahead.
  tone.resize((tone.size() / (960 * a.channels) + 1) * 960 * a.channels, 0.0f);
  std::vector<unsigned char> packet(4000);
  // Steps by 960 frames, which is 20 ms at 48 kHz, so packet n starts at n * 20000000 ns. The 4000
  // passed to the encoder is the size of the packet buffer, and the two must agree.
  for (std::size_t at = 0, n = 0; at < tone.size(); at += 960 * a.channels, ++n) {
    const int bytes = opus_multistream_encode_float(encoder, tone.data() + at, 960, packet.data(), 4000);
    if (bytes < 0) {
      opus_multistream_encoder_destroy(encoder);
      *error = "the surround encoder failed";
      return false;
    }
    packets->push_back({n * 20000000ull, std::vector<std::uint8_t>(packet.begin(), packet.begin() + bytes)});
  }
  opus_multistream_encoder_destroy(encoder);
  track->codecId = "A_OPUS";
  track->rate = 48000;
  // The OpusHead layout, with its numbers low byte first: version 1, channels, the lookahead as
  // pre-skip, the rate (0x80 0xBB is 48000), a gain of 0, mapping family 1, then the stream and
  // coupled counts. The channel table must follow directly, one byte per channel.
  const std::uint8_t head[] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, static_cast<std::uint8_t>(a.channels),
                               static_cast<std::uint8_t>(lookahead), static_cast<std::uint8_t>(lookahead >> 8),
                               0x80, 0xBB, 0, 0, 0, 0, 1, static_cast<std::uint8_t>(streams),
                               static_cast<std::uint8_t>(coupled)};
  track->codecPrivate.assign(head, head + sizeof head);
  track->codecPrivate.insert(track->codecPrivate.end(), mapping, mapping + a.channels);
  // The same lookahead as in the header, now in nanoseconds: 312 samples become 6500000 ns. The
  // two values have to agree, or players would trim the start differently.
  track->codecDelayNs = static_cast<std::uint64_t>(lookahead) * 1000000000ull / 48000;
  return true;
}

// Xiph lacing: a run of 255s, closed by a byte below 255. 600 becomes 255, 255, 90, and 255
// becomes 255, 0; the closing byte is needed even when it is 0, as it marks the end of the number.
void Lace(std::vector<std::uint8_t>& out, long size) {
  for (; size >= 255; size -= 255) out.push_back(255);
  out.push_back(static_cast<std::uint8_t>(size));
}

// Drives libvorbis directly: the three header packets go into the track's private data, then the
// tone is fed in blocks and the finished packets are collected after each one.
bool VorbisPackets(const TestAudio& a, tools::MatroskaAudioTrack* track, std::vector<Packet>* packets,
                   std::string* error) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, static_cast<long>(a.channels), static_cast<long>(a.rate), 0.4f) != 0) {
    vorbis_info_clear(&info);
    *error = "the Vorbis encoder refuses the settings";
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_packet head[3];
  vorbis_analysis_headerout(&dsp, &comment, &head[0], &head[1], &head[2]);
  track->codecId = "A_VORBIS";
  track->rate = a.rate;
  // Matroska's form for the Vorbis headers: the number of packets less one, the laced sizes of the
  // first two, then all three packets in order. The third has no size, as it takes up the rest.
  track->codecPrivate = {2};
  Lace(track->codecPrivate, head[0].bytes);
  Lace(track->codecPrivate, head[1].bytes);
  for (const ogg_packet& h : head) track->codecPrivate.insert(track->codecPrivate.end(), h.packet, h.packet + h.bytes);

  const std::vector<float> tone = Tone(a);
  const std::size_t frames = tone.size() / a.channels;
  // A granule position tells where a packet ends, while the file needs where it starts, so each
  // packet is stamped with the end of the one before it. At 48000, a packet following granule
  // position 1024 starts at 21333333 ns.
  std::int64_t previous = 0;
  auto drain = [&]() {
    ogg_packet op;
    // A block can be held back by the bitrate stage, so the inner loop takes whatever packets are
    // ready. The bytes are copied at once because libvorbis reuses its buffer.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &op)) {
        packets->push_back({static_cast<std::uint64_t>(previous) * 1000000000ull / a.rate,
                            std::vector<std::uint8_t>(op.packet, op.packet + op.bytes)});
        // Taking the larger value keeps the times from running backwards.
        previous = std::max<std::int64_t>(previous, op.granulepos);
      }
    }
  };
  for (std::size_t at = 0; at < frames; at += 1024) {
    const std::size_t n = std::min<std::size_t>(1024, frames - at);
    float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
    for (std::size_t f = 0; f < n; ++f) {
      // libvorbis wants one array per channel, so the interleaved tone is split up here.
      for (std::uint32_t c = 0; c < a.channels; ++c) buffer[c][f] = tone[(at + f) * a.channels + c];
    }
    vorbis_analysis_wrote(&dsp, static_cast<int>(n));
    drain();
  }
  // Writing 0 frames tells libvorbis that the sound has ended; the drain after it collects the
  // blocks still held back.
  vorbis_analysis_wrote(&dsp, 0);
  drain();
  // Cleared in the reverse order of setup, because the block refers to the dsp state and that to
  // the info.
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return true;
}

// VP9 of 4:4:4 chroma or 10-bit samples, for the readers' conversions.
class DeepEncoder {
 public:
  ~DeepEncoder() {
    if (open_) vpx_codec_destroy(&codec_);
  }
  bool Open(const TestWebm& t) {
    t_ = t;
    vpx_codec_enc_cfg_t cfg;
    if (vpx_codec_enc_config_default(vpx_codec_vp9_cx(), &cfg, 0) != VPX_CODEC_OK) return false;
    cfg.g_w = t.width;
    cfg.g_h = t.height;
    // One tick is the length of one frame, so the frame number serves directly as the time stamp
    // in Encode.
    cfg.g_timebase.num = static_cast<int>(t.rateDenominator);
    cfg.g_timebase.den = static_cast<int>(t.rateNumerator);
    // Without lag the encoder gives back each picture's packet in the same call, and Encode needs
    // no flush at the end.
    cfg.g_lag_in_frames = 0;
    // Ten bits win when both are asked for: the result is then profile 2 with 4:2:0 chroma, not
    // 4:4:4.
    cfg.g_profile = t.tenBit ? 2 : 1;
    cfg.g_bit_depth = t.tenBit ? VPX_BITS_10 : VPX_BITS_8;
    cfg.g_input_bit_depth = t.tenBit ? 10 : 8;
    cfg.rc_end_usage = VPX_Q;
    // open_ is set before the controls run, so the destructor frees the codec even if one of them
    // fails.
    open_ = vpx_codec_enc_init(&codec_, vpx_codec_vp9_cx(), &cfg, t.tenBit ? VPX_CODEC_USE_HIGHBITDEPTH : 0) ==
            VPX_CODEC_OK;
    return open_ && vpx_codec_control(&codec_, VP8E_SET_CQ_LEVEL, 8) == VPX_CODEC_OK &&
           vpx_codec_control(&codec_, VP8E_SET_CPUUSED, 8) == VPX_CODEC_OK;
  }
  bool Encode(std::uint32_t f, std::vector<tools::VpxPacket>* out) {
    const FullPicture full = MakePicture(t_.width, t_.height, f);
    const vpx_img_fmt_t format = t_.tenBit ? VPX_IMG_FMT_I42016 : VPX_IMG_FMT_I444;
    vpx_image_t* image = vpx_img_alloc(nullptr, format, t_.width, t_.height, 16);
    if (!image) return false;
    for (int plane = 0; plane < 3; ++plane) {
      const std::vector<std::uint8_t>& from = plane == 0 ? full.y : plane == 1 ? full.cb : full.cr;
      const std::uint32_t step = plane == 0 || !t_.tenBit ? 1 : 2;  // 4:2:0 takes every other sample
      // The test rounds up for odd sizes: a height of 47 with step 2 gives 24 chroma rows.
      for (std::uint32_t y = 0; y * step < t_.height; ++y) {
        for (std::uint32_t x = 0; x * step < t_.width; ++x) {
          const std::uint8_t v = from[std::size_t{y * step} * t_.width + x * step];
          // Rows are found through the image's stride, which may be wider than the picture because
          // of the alignment.
          std::uint8_t* row = image->planes[plane] + static_cast<std::ptrdiff_t>(y) * image->stride[plane];
          if (t_.tenBit) {
            // Widens 8 bits to 10 by a factor of four, so 255 becomes 1020. Each sample takes two
            // bytes in the row.
            const auto wide = static_cast<std::uint16_t>(v << 2);
            std::memcpy(row + 2 * x, &wide, 2);
          } else {
            row[x] = v;
          }
        }
      }
    }
    const bool coded = vpx_codec_encode(&codec_, image, f, 1, f == 0 ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_REALTIME) ==
                       VPX_CODEC_OK;
    vpx_img_free(image);
    vpx_codec_iter_t iter = nullptr;
    while (const vpx_codec_cx_pkt_t* p = vpx_codec_get_cx_data(&codec_, &iter)) {
      if (p->kind != VPX_CODEC_CX_FRAME_PKT) continue;
      tools::VpxPacket packet;
      packet.picture = p->data.frame.pts;
      packet.key = (p->data.frame.flags & VPX_FRAME_IS_KEY) != 0;
      // The buffer belongs to the codec and lasts only until its next call, so the bytes are
      // copied.
      const auto* bytes = static_cast<const std::uint8_t*>(p->data.frame.buf);
      packet.data.assign(bytes, bytes + p->data.frame.sz);
      out->push_back(std::move(packet));
    }
    return coded;
  }

 private:
  TestWebm t_;
  vpx_codec_ctx_t codec_{};
  bool open_ = false;
};

}  // namespace

// Brings the full-size chroma down to 4:2:0 by keeping the top left sample of each 2x2 square,
// without averaging. At width 64, chroma sample (1, 1) comes from index 2 * 64 + 2 = 130.
// DeepEncoder picks its 10-bit chroma the same way.
InputPicture TestPicture(std::uint32_t width, std::uint32_t height, std::uint32_t frame, bool alpha) {
  const FullPicture full = MakePicture(width, height, frame);
  InputPicture p;
  p.Resize(width, height, alpha);
  p.y = full.y;
  for (std::uint32_t y = 0; y < p.chromaHeight; ++y) {
    for (std::uint32_t x = 0; x < p.chromaWidth; ++x) {
      const std::size_t from = std::size_t{2 * y} * width + 2 * x;
      p.cb[std::size_t{y} * p.chromaWidth + x] = full.cb[from];
      p.cr[std::size_t{y} * p.chromaWidth + x] = full.cr[from];
    }
  }
  if (alpha) p.alpha = full.alpha;
  return p;
}

bool WriteTestWebm(const std::string& path, const TestWebm& recipe, std::string* error) {
  tools::OutputFile out;
  if (!out.Open(path, {}, error, tools::OutputOptions{true, "an input"})) return false;
  tools::MatroskaVideoTrack video;
  const bool hasVideo = !recipe.videoCodec.empty();
  tools::VpxEncoderSettings vs;
  vs.codec = recipe.videoCodec == "vp8" ? tools::VpxCodec::Vp8 : tools::VpxCodec::Vp9;
  vs.width = recipe.width;
  vs.height = recipe.height;
  vs.rateNumerator = recipe.rateNumerator;
  vs.rateDenominator = recipe.rateDenominator;
  vs.quality = 90;
  tools::VpxEncoder encoder, alphaEncoder;
  DeepEncoder deep;
  const bool deepCoded = recipe.chroma444 || recipe.tenBit;
  auto frameNs = [&](std::uint32_t n) -> std::uint64_t {
    // Stated times apply as far as the list goes; later frames fall back to the rate. At 10/1,
    // frame 3 lies at 300000000 ns.
    if (n < recipe.frameMs.size()) return static_cast<std::uint64_t>(recipe.frameMs[n]) * 1000000;
    return std::uint64_t{n} * recipe.rateDenominator * 1000000000ull / recipe.rateNumerator;
  };
  if (hasVideo) {
    video.codecId = vs.codec == tools::VpxCodec::Vp8 ? "V_VP8" : "V_VP9";
    video.width = recipe.width;
    video.height = recipe.height;
    video.alpha = recipe.alpha;
    video.frameNs = recipe.frameDuration ? std::uint64_t{recipe.rateDenominator} * 1000000000ull / recipe.rateNumerator : 0;
    if (deepCoded ? !deep.Open(recipe) : (!encoder.Open(vs, error) || (recipe.alpha && !alphaEncoder.Open(vs, error)))) {
      // DeepEncoder reports no text of its own, so it is supplied here; a message from the other
      // encoders is kept.
      if (error->empty()) *error = "the 4:4:4 or 10-bit encoder cannot start";
      return false;
    }
  }
  std::vector<tools::MatroskaAudioTrack> tracks;
  std::vector<std::vector<Packet>> sound;
  for (const TestAudio& a : recipe.audio) {
    tools::MatroskaAudioTrack track;
    track.name = "test";
    track.channels = a.channels;
    std::vector<Packet> packets;
    const bool made = a.codec == "vorbis" ? VorbisPackets(a, &track, &packets, error)
                      : a.channels > 2    ? SurroundOpusPackets(a, &track, &packets, error)
                                          : OpusPackets(a, &track, &packets, error);
    if (!made) {
      return false;
    }
    // Shifts the whole track, so its first packet plays at startMs.
    for (Packet& p : packets) p.ns += std::uint64_t{a.startMs} * 1000000;
    tracks.push_back(track);
    sound.push_back(std::move(packets));
  }
  tools::MatroskaWriter writer;
  // The end is the time of the frame after the last, so a frameMs list with one entry more than
  // there are frames sets the duration itself.
  const std::uint64_t duration = hasVideo ? frameNs(recipe.frames) : 1000000000ull;
  if (!writer.Start(out, recipe.webm, video, tracks, duration, error)) return false;
  // The next unwritten packet of each track, kept between calls of soundBefore so that each packet
  // is written once. The position in sound is also the track index given to the writer.
  std::vector<std::size_t> next(sound.size(), 0);
  auto soundBefore = [&](std::uint64_t ns) {
    for (std::size_t t = 0; t < sound.size(); ++t) {
      // Strictly earlier packets only: with 20 ms packets and a picture at 100 ms, those at 0 to
      // 80 ms go first and the one at 100 ms waits until after the picture.
      for (; next[t] < sound[t].size() && sound[t][next[t]].ns < ns; ++next[t]) {
        const Packet& p = sound[t][next[t]];
        if (!writer.AddAudio(static_cast<std::uint32_t>(t), p.ns, p.data.data(), p.data.size(), p.discardNs)) {
          return false;
        }
      }
    }
    return true;
  };
  for (std::uint32_t f = 0; hasVideo && f < recipe.frames; ++f) {
    const InputPicture p = TestPicture(recipe.width, recipe.height, f, recipe.alpha);
    std::vector<tools::VpxPacket> coded, codedAlpha;
    // Alpha is coded as the luma of a second video, whose chroma is held at the neutral 128.
    const std::vector<std::uint8_t> neutral(p.cb.size(), 128);
    // keyEvery 4 gives keys at 0, 4 and 8. The check for 0 also keeps the modulo from dividing by
    // zero. Both encoders get the same flag, so colour and alpha have their key frames together.
    const bool key = recipe.keyEvery ? f % recipe.keyEvery == 0 : f == 0;
    if (deepCoded) {
      if (!deep.Encode(f, &coded)) {
        *error = "the 4:4:4 or 10-bit encoder failed";
        return false;
      }
    } else if (!encoder.Encode(p.y.data(), p.width, p.cb.data(), p.cr.data(), p.chromaWidth, f, key, &coded) ||
        (recipe.alpha && !alphaEncoder.Encode(p.alpha.data(), p.width, neutral.data(), neutral.data(), p.chromaWidth, f,
                                            key, &codedAlpha))) {
      *error = encoder.error() + alphaEncoder.error();
      return false;
    }
    for (std::size_t k = 0; k < coded.size(); ++k) {
      // The time follows the picture number the packet carries, not the loop's f.
      const std::uint64_t ns = frameNs(static_cast<std::uint32_t>(coded[k].picture));
      // Colour and alpha packets are paired by position, so both encoders must return the same
      // number of packets per call.
      const tools::VpxPacket* a = recipe.alpha ? &codedAlpha.at(k) : nullptr;
      if (!soundBefore(ns) || !writer.AddVideo(ns, coded[k].key, coded[k].data.data(), coded[k].data.size(),
                                               a ? a->data.data() : nullptr, a ? a->data.size() : 0)) {
        *error = "writing the test file failed";
        return false;
      }
    }
  }
  // The largest possible time lets out all the sound that is left, including the whole of it when
  // there is no video.
  if (!soundBefore(~0ull) || !writer.Finish(duration, error)) return false;
  return out.Commit(error);
}

std::vector<InputPicture> DecodeWebmPictures(const std::string& path, std::string* error) {
  std::vector<InputPicture> pictures;
  tools::WebmReader reader;
  if (!reader.Open(path, error)) return pictures;
  const tools::WebmTrack* track = nullptr;
  for (const tools::WebmTrack& t : reader.tracks()) {
    // The first video track wins; later ones are ignored.
    if (t.kind == tools::WebmTrack::Kind::Video && !track) track = &t;
  }
  if (!track) {
    *error = "no video track";
    return pictures;
  }
  // Alpha is a video stream of its own with its own reference frames, so it needs a separate
  // decoder, opened for the same codec.
  tools::WebmVideoDecoder decoder, alphaDecoder;
  if (!decoder.Open(track->codecId, error) || !alphaDecoder.Open(track->codecId, error)) return pictures;
  tools::WebmFrame frame;
  InputPicture picture, alpha;
  while (reader.Next(track->number, &frame, error)) {
    if (!decoder.Send(frame.data.data(), frame.data.size(), error)) return pictures;
    while (decoder.Receive(&picture, error)) {
      if (!frame.alpha.empty()) {
        if (!alphaDecoder.Send(frame.alpha.data(), frame.alpha.size(), error)) return pictures;
        while (alphaDecoder.Receive(&alpha, error)) {
          picture.hasAlpha = true;
          // The alpha values are the luma of the decoded alpha picture; its chroma is dropped.
          picture.alpha = alpha.y;
        }
      }
      pictures.push_back(picture);
    }
  }
  return pictures;
}

// rate and channels are written only once the track has opened; on failure they keep the caller's
// values.
std::vector<std::int16_t> DecodeWebmSound(const std::string& path, std::uint32_t index, std::uint32_t* rate,
                                          std::uint32_t* channels, std::string* error) {
  std::vector<std::int16_t> samples;
  std::unique_ptr<tools::SoundInput> sound = tools::OpenWebmSound(path, index, 0, error);
  if (!sound) return samples;
  *rate = sound->rate();
  *channels = sound->channels();
  // Read counts in frames, so the buffer holds 4096 times the channel count, and the amount
  // appended is scaled the same way.
  std::vector<std::int16_t> chunk(4096 * sound->channels());
  for (;;) {
    const std::size_t got = sound->Read(chunk.data(), 4096, error);
    if (got == 0) break;
    samples.insert(samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got * sound->channels()));
  }
  return samples;
}

// Planes of different size, or empty ones, score 0 and so fail any minimum a test sets. If each
// sample is off by 1 the mean square error is 1, which gives about 48.1 dB.
double PlanePsnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double error = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    error += d * d;
  }
  // Equal planes would divide by zero below, so they get a fixed high score.
  if (error == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / error);
}

}  // namespace zarn::test
