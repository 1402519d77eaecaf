// A VP9 (or VP8) encoder over libvpx for zrn export: 8-bit 4:2:0 pictures in, coded
// frames out in order, each with the number of the picture it shows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zarn::tools {

enum class VpxCodec { Vp8, Vp9 };

struct VpxEncoderSettings {
  VpxCodec codec = VpxCodec::Vp9;
  std::uint32_t width = 0, height = 0;
  std::uint32_t rateNumerator = 30, rateDenominator = 1;
  bool lossless = false;        // VP9 only: the decoded pictures are the input's
  std::uint32_t quality = 70;   // 0..100, constant quality (when bitRateKbps is 0)
  std::uint32_t bitRateKbps = 0;
  std::uint32_t threads = 1;
  std::uint32_t keyInterval = 0;  // frames; 0: the encoder's choice
  bool realtime = true;           // the fastest speed that keeps the quality
};

struct VpxPacket {
  std::int64_t picture = 0;  // 0-based number of the picture it codes
  bool key = false;
  std::vector<std::uint8_t> data;
};

class VpxEncoder {
 public:
  VpxEncoder();
  ~VpxEncoder();
  VpxEncoder(const VpxEncoder&) = delete;
  VpxEncoder& operator=(const VpxEncoder&) = delete;

  bool Open(const VpxEncoderSettings& settings, std::string* error);
  // Codes picture number `picture` (planes of width x height and half that, rounded up)
  // or, with null planes, flushes what the encoder holds back. Finished packets are
  // appended to *out. forceKey starts a key frame here.
  bool Encode(const std::uint8_t* y, std::uint32_t yPitch, const std::uint8_t* u, const std::uint8_t* v,
              std::uint32_t uvPitch, std::int64_t picture, bool forceKey, std::vector<VpxPacket>* out);
  const std::string& error() const { return error_; }

 private:
  struct Codec;
  Codec* codec_ = nullptr;
  std::string error_;
};

}  // namespace zarn::tools
