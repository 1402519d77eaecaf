/*
 * Turns the packets of one audio track into interleaved float samples. Open reads the track's
 * codec setup, builds the libopus or libvorbis decoder and works out how many sample frames to
 * drop at the start. Decode then takes the frames in file order, since both codecs carry state
 * from one packet to the next, and appends what each yields, trimmed at both ends. Open must have
 * succeeded first: Decode uses codec_ without a check.
 */
#include "tools/media/webm_audio_decoder.h"

#include <opus/opus_multistream.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>

namespace zarn::tools {

namespace {
constexpr std::uint32_t kOpusRate = 48000;
constexpr int kLongestOpusFrame = 5760;  // 120 ms at 48 kHz
constexpr std::uint32_t kMostChannels = 8;
}  // namespace

// Must stay at one address once set up, as dsp keeps a pointer to info and block one to dsp;
// codec_ holds it on the heap.
struct WebmAudioDecoder::Codec {
  bool opus = false;
  OpusMSDecoder* opusDecoder = nullptr;
  std::vector<float> scratch;
  // Vorbis
  vorbis_info info{};
  vorbis_comment comment{};
  vorbis_dsp_state dsp{};
  vorbis_block block{};
  bool vorbisReady = false;
  std::int64_t packetNumber = 0;

  // Done before any header is read, so that the destructor can clear both however far Open got.
  Codec() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~Codec() {
    if (opusDecoder) opus_multistream_decoder_destroy(opusDecoder);
    // Block, dsp and info go in this order because clearing dsp still reads the setup held by
    // info.
    if (vorbisReady) {
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
};

WebmAudioDecoder::WebmAudioDecoder() = default;
WebmAudioDecoder::~WebmAudioDecoder() = default;

bool WebmAudioDecoder::Knows(const std::string& codecId) { return codecId == "A_OPUS" || codecId == "A_VORBIS"; }

const char* WebmAudioDecoder::name() const { return codec_ && codec_->opus ? "Opus" : "Vorbis"; }

bool WebmAudioDecoder::Open(const WebmTrack& track, std::string* error) {
  codec_ = std::make_unique<Codec>();
  Codec& c = *codec_;
  const std::vector<std::uint8_t>& head = track.codecPrivate;
  if (track.codecId == "A_OPUS") {
    c.opus = true;
    // The identification header: "OpusHead", version, channels, pre-skip, rate, gain,
    // then the channel table for mapping families other than 0.
    if (head.size() < 19 || std::memcmp(head.data(), "OpusHead", 8) != 0) {
      *error = "its Opus setup is missing or damaged.";
      return false;
    }
    channels_ = head[9];
    // Little-endian: bytes 0x38 0x01 give 56 + 256 = 312 frames.
    const std::uint32_t preSkip = head[10] | head[11] << 8;
    const int family = head[18];
    // Family 0 has no table: one stream, coupled for stereo, with the channels in order 0, 1.
    int streams = 1, coupled = channels_ > 1 ? 1 : 0;
    unsigned char mapping[255] = {0, 1};
    if (channels_ == 0 || channels_ > kMostChannels || (family == 0 && channels_ > 2)) {
      *error = "its Opus setup names " + std::to_string(channels_) + " channels.";
      return false;
    }
    // Two counts and a byte per channel follow the 19 fixed bytes, so six channels need 27.
    // libopus checks the counts and the table against each other.
    if (family != 0) {
      if (head.size() < 21u + channels_) {
        *error = "its Opus channel table is cut short.";
        return false;
      }
      streams = head[19];
      coupled = head[20];
      std::memcpy(mapping, head.data() + 21, channels_);
    }
    int status = OPUS_OK;
    c.opusDecoder = opus_multistream_decoder_create(kOpusRate, static_cast<int>(channels_), streams, coupled, mapping,
                                                     &status);
    if (status != OPUS_OK || !c.opusDecoder) {
      *error = std::string("its Opus setup is refused: ") + opus_strerror(status) + ".";
      return false;
    }
    rate_ = kOpusRate;
    // The top byte is made unsigned before its shift, as 128 or more shifted by 24 would not fit
    // an int.
    sourceRate_ = head[12] | head[13] << 8 | head[14] << 16 | static_cast<std::uint32_t>(head[15]) << 24;
    // CodecDelay says the same as the pre-skip when both are there.
    skip_ = track.codecDelayNs ? (track.codecDelayNs * kOpusRate + 500000000) / 1000000000 : preSkip;
    // Decode tells libopus that 5760 frames fit here; for stereo that is 11520 floats.
    c.scratch.resize(std::size_t{kLongestOpusFrame} * channels_);
    return true;
  }
  if (track.codecId != "A_VORBIS") {
    *error = "the sound is coded as '" + track.codecId + "'; Opus and Vorbis can be read.";
    return false;
  }
  // Three headers, laced: a count less one, the first two sizes in 255-steps, the rest.
  if (head.size() < 3 || head[0] != 2) {
    *error = "its Vorbis setup is missing or damaged.";
    return false;
  }
  std::size_t at = 1;
  std::size_t sizes[3] = {0, 0, 0};
  for (int i = 0; i < 2; ++i) {
    // A byte below 255 ends a size: 255, 255, 90 is 600, and exactly 255 is written 255, 0.
    while (at < head.size() && head[at] == 255) {
      sizes[i] += 255;
      ++at;
    }
    if (at >= head.size()) {
      *error = "its Vorbis setup is damaged.";
      return false;
    }
    sizes[i] += head[at++];
  }
  // `at` is at most head.size() here, so the subtraction cannot wrap, nor can the one for the
  // third size.
  if (sizes[0] + sizes[1] > head.size() - at) {
    *error = "its Vorbis setup is damaged.";
    return false;
  }
  sizes[2] = head.size() - at - sizes[0] - sizes[1];
  for (int i = 0; i < 3; ++i) {
    ogg_packet packet{};
    packet.packet = const_cast<unsigned char*>(head.data() + at);
    packet.bytes = static_cast<long>(sizes[i]);
    // libvorbis refuses the identification header unless it is marked as the beginning of the
    // stream.
    packet.b_o_s = i == 0;
    packet.packetno = i;
    at += sizes[i];
    if (vorbis_synthesis_headerin(&c.info, &c.comment, &packet) != 0) {
      *error = "its Vorbis setup is damaged (header " + std::to_string(i + 1) + ").";
      return false;
    }
  }
  if (c.info.channels < 1 || c.info.channels > static_cast<int>(kMostChannels) || c.info.rate < 1000 ||
      c.info.rate > 384000) {
    *error = "its Vorbis setup names " + std::to_string(c.info.channels) + " channels at " +
             std::to_string(c.info.rate) + " Hz.";
    return false;
  }
  if (vorbis_synthesis_init(&c.dsp, &c.info) != 0 || vorbis_block_init(&c.dsp, &c.block) != 0) {
    *error = "the Vorbis decoder cannot start.";
    return false;
  }
  c.vorbisReady = true;
  // Packets 0 to 2 were the headers.
  c.packetNumber = 3;
  channels_ = static_cast<std::uint32_t>(c.info.channels);
  rate_ = static_cast<std::uint32_t>(c.info.rate);
  sourceRate_ = rate_;
  skip_ = track.codecDelayNs * rate_ / 1000000000;
  return true;
}

bool WebmAudioDecoder::Decode(const WebmFrame& frame, std::vector<float>* out, std::string* error) {
  Codec& c = *codec_;
  // *out may already hold sound; the trimming below must touch only what lies after this mark.
  const std::size_t before = out->size();
  if (c.opus) {
    const int got = opus_multistream_decode_float(c.opusDecoder, frame.data.data(),
                                                  static_cast<opus_int32>(frame.data.size()), c.scratch.data(),
                                                  kLongestOpusFrame, 0);
    if (got < 0) {
      *error = std::string("a sound frame cannot be decoded: ") + opus_strerror(got) + ".";
      return false;
    }
    out->insert(out->end(), c.scratch.begin(), c.scratch.begin() + static_cast<std::ptrdiff_t>(got) * channels_);
  } else {
    ogg_packet packet{};
    packet.packet = const_cast<unsigned char*>(frame.data.data());
    packet.bytes = static_cast<long>(frame.data.size());
    packet.packetno = c.packetNumber++;
    const int made = vorbis_synthesis(&c.block, &packet);
    // A packet that is not audio adds nothing and is no error. The first audio packet yields no
    // samples either, since a block is completed by overlapping it with the next.
    if (made == 0) {
      vorbis_synthesis_blockin(&c.dsp, &c.block);
    } else if (made != OV_ENOTAUDIO) {
      *error = "a sound frame cannot be decoded (Vorbis error " + std::to_string(-made) + ").";
      return false;
    }
    float** pcm = nullptr;
    int samples = 0;
    while ((samples = vorbis_synthesis_pcmout(&c.dsp, &pcm)) > 0) {
      for (int i = 0; i < samples; ++i) {
        for (std::uint32_t ch = 0; ch < channels_; ++ch) out->push_back(pcm[ch][i]);
      }
      // Tells libvorbis the samples were taken; without it pcmout would offer the same ones again
      // and the loop would not end.
      vorbis_synthesis_read(&c.dsp, samples);
    }
  }
  // The end the container trims, then the codec's delay at the start.
  std::size_t frames = (out->size() - before) / channels_;
  const std::uint64_t discard = frame.discardNs * rate_ / 1000000000;
  const std::size_t cut = static_cast<std::size_t>(std::min<std::uint64_t>(discard, frames));
  out->resize(out->size() - cut * channels_);
  frames -= cut;
  // The delay may span several frames: with 1200 to skip and frames of 960, the first goes whole
  // and the second loses 240.
  const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, frames));
  out->erase(out->begin() + static_cast<std::ptrdiff_t>(before),
             out->begin() + static_cast<std::ptrdiff_t>(before + skip * channels_));
  skip_ -= skip;
  return true;
}

}  // namespace zarn::tools
