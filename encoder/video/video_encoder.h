// The video half of the encoder: turns pictures into the picture data of frames, the
// exact inverse of the video decoder.
//
// Usage:
//   VideoEncoderSettings settings = VideoEncoderPreset(VideoPreset::Default, 640, 480);
//   settings.bitRateKbps = 1000;
//   VideoEncoder encoder(settings);          // all work memory is taken here
//   if (!encoder.Ready()) ...                // bad settings (see Error())
//   EncodedVideoFrame frame;
//   for each picture, in order:
//     encoder.SendPicture(picture);
//     while (encoder.ReceiveFrame(frame)) use(frame);
//   encoder.EndPictures();
//   while (encoder.ReceiveFrame(frame)) use(frame);
//   // frame.data / frame.size: the picture data of the frame's packet;
//   // frame.keyFrame: the frame decodes without the previous one;
//   // frame.reconstruction: the picture the decoder will show;
//   // frame.source: the picture it was coded from.
//
// The frames come out in order, `lookahead` pictures after their own went in (at the
// end, all that are left): the encoder looks at the pictures ahead to tell cuts from
// fades, to plan the rate and to weigh each block by what the frames after it take
// from it.
//
// Pictures are 8-bit 4:2:0: a luma plane of width x height, Cb and Cr planes of
// ((width + 1) / 2) x ((height + 1) / 2), and optionally an alpha plane of the luma's
// size. Revision 'i' writes the luma length word and plain colour bytes; 'h' writes
// neither (the early colour coding); 'f' and 'g' as 'h' with the first chroma plane
// holding Cb and the second Cr (their chroma roles). The movie's header takes
// HeaderFlags() and the revision letter.
//
// An encoder is used by one thread at a time; it runs its own worker threads.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "base/open_flags.h"
#include "encoder/video/rate_control.h"
#include "video/plane_set.h"

namespace zarn::encoder {

enum class VideoPreset { Fast, Default, Best };

// The adaptive quantization of a tuning for the eye rather than for PSNR.
inline constexpr float kVisualAdaptiveQuantization = 0.8f;

struct VideoEncoderSettings {
  std::uint32_t width = 0;   // 1 or more
  std::uint32_t height = 0;  // 1 or more
  char revision = 'i';       // 'f', 'g', 'h' or 'i'
  bool grayscale = false;    // luma only
  bool alpha = false;        // an alpha plane with every picture
  std::uint32_t rateNumerator = 30;  // frames per second = numerator / denominator
  std::uint32_t rateDenominator = 1;

  // Rate: a target bit rate in kbit/s, or (0) a constant quality from 0 to 100.
  std::uint32_t bitRateKbps = 0;
  std::uint32_t quality = 60;

  // The chroma planes' lambda as a multiple of the luma's: above 1 moves bits from
  // colour to brightness detail (1.5: about 0.25 dB more luma PSNR at the same rate for
  // about 0.8 dB less in chroma, which the eye minds less).
  float chromaLambdaScale = 1.5f;

  // Key frames: every keyInterval frames (0: the first only), and at scene cuts (a
  // frame the previous one hardly predicts, followed by one it predicts well; see
  // lookahead.h).
  std::uint32_t keyInterval = 300;
  bool sceneCuts = true;

  // Pictures looked at ahead of the one being coded (0..60).
  std::uint32_t lookahead = 20;
  // How much a block's worth to later frames lowers its lambda (0: not at all); see
  // lookahead.h.
  float propagation = 0.6f;
  // How much a block's detail raises its lambda (0: not at all): busy blocks, where
  // errors show less and cost more to mend, give bits to flat ones (see lookahead.h).
  // 0.4 raises PSNR and SSIM alike on the benchmark's sources; kVisualAdaptiveQuantization
  // raises SSIM most, at some cost in PSNR.
  float adaptiveQuantization = 0.4f;

  // Two passes: 1 codes as usual and notes every frame (EncodedVideoFrame's
  // firstPass); 2 plans the rate from the first pass's notes (firstPass below, one per
  // picture, in order) for the best use of the size.
  std::uint32_t pass = 0;
  std::vector<FirstPassFrame> firstPass;

  // Effort.
  bool exhaustiveMotion = false;     // all 961 offsets rather than the predictive search
  int motionWindow = 4;              // predictive search: all offsets this near its best candidate
  int quantizerSpread = 1;           // quantizers tried either side of the first guess
  int runFillScans = 4;              // fill scans tried for RunFill (1..16)
  unsigned runFillColours = 16;      // RunFill tried for blocks of at most this many values
  float intraAfterBits = 24.0f;      // inter frames weigh intra types for blocks dearer than this
  float interAfterBits = 12.0f;      // and transforms and residues over a motion for blocks dearer than this
  // Rows whose moving blocks take more than one offset are decided again with the most
  // common one: 2 always, 1 when it is most of them, 0 never.
  std::uint32_t uniformRows = 2;
  std::uint32_t passes = 1;          // decision passes per frame (1..4), trees chosen in between
  std::uint32_t keyPasses = 2;       // the same for key frames
  std::uint32_t threads = 0;         // worker threads in all (0: one per processor)

  // The block types the decisions may choose (bit t for type t, 0..9) and the
  // drawing types of Doubled blocks (bits 3, 5, 6, 8, 9). Mostly for tests.
  std::uint32_t allowedBlockTypes = 0x3FF;
  std::uint32_t allowedDoubledSubTypes = (1u << 3) | (1u << 5) | (1u << 6) | (1u << 8) | (1u << 9);
};

// Settings of a preset for a picture size: Fast (predictive motion, fewer tries),
// Default, Best (exhaustive motion, every scan, wider quantizer search, two passes).
VideoEncoderSettings VideoEncoderPreset(VideoPreset preset, std::uint32_t width, std::uint32_t height);

// One picture to encode. Planes are rows top to bottom at their pitch.
struct VideoPicture {
  const std::uint8_t* y = nullptr;
  std::uint32_t yPitch = 0;
  const std::uint8_t* cb = nullptr;  // not read for gray-scale
  const std::uint8_t* cr = nullptr;
  std::uint32_t chromaPitch = 0;
  const std::uint8_t* alpha = nullptr;  // read when the settings have alpha
  std::uint32_t alphaPitch = 0;
};

struct VideoFrameStats {
  bool keyFrame = false;
  bool sceneCut = false;             // made a key frame because it was one
  std::uint32_t bytes = 0;
  std::uint32_t planeBytes[4] = {};  // alpha, luma, first chroma, second chroma
  // Block-type entries of each type over all planes (a Doubled area has two entries,
  // one per block row), and Doubled areas by drawing sub-type.
  std::uint32_t blockTypes[10] = {};
  std::uint32_t doubledSubTypes[16] = {};
  // Bits over all planes: the code trees, the chunks of each value stream (BlockTypes,
  // SubBlockTypes, Colours, Patterns, MotionX, MotionY, IntraDc, InterDc, Runs) and the
  // fields blocks read themselves (coefficients, residues, run bits, quantizers).
  std::uint64_t treeBits = 0;
  std::uint64_t streamBits[9] = {};
  std::uint64_t fieldBits = 0;
  float lambda = 0;
  double limitBits = 0;              // the most bits the peak allowed it (0: no limit)
  std::uint32_t tries = 1;           // times the frame was coded (more when over the limit)
  double predictedShare = 0;         // the lookahead's: how much the previous picture predicts it (0..1)
  FirstPassFrame firstPass;          // what a first pass notes of it
};

struct EncodedVideoFrame {
  const std::uint8_t* data = nullptr;  // the picture data, valid until the next call
  std::uint32_t size = 0;
  bool keyFrame = false;
  std::uint32_t number = 0;            // 0 for the first picture
  // The picture it was coded from (the encoder's copy, planes at their pitch, Cb and
  // Cr as given), valid until the next call.
  VideoPicture source;
  // The picture the decoder draws from data, laid out as the decoder's PlaneSet of
  // lumaPitch x lumaRows (first chroma plane Cr, or Cb for revisions f and g), and the
  // alpha plane (null without alpha). Valid until the next call.
  PlaneSet reconstruction{};
  const std::uint8_t* reconstructionAlpha = nullptr;
  std::uint32_t lumaPitch = 0;
  std::uint32_t lumaRows = 0;
  VideoFrameStats stats;
};

class VideoEncoder {
 public:
  explicit VideoEncoder(const VideoEncoderSettings& settings);
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  bool Ready() const;
  const char* Error() const;

  // Takes the next picture (a copy); forceKey makes it a key frame. False when the
  // encoder is not ready, the picture lacks a plane, EndPictures was called, or the
  // frames waiting were not received (ReceiveFrame until false before each picture).
  bool SendPicture(const VideoPicture& picture, bool forceKey = false);
  // No more pictures: the frames still waiting come out.
  void EndPictures();
  // Codes the next frame when enough pictures ahead of it have come (or after
  // EndPictures); false when there is none to give yet, or when coding failed (then
  // Error() says why).
  bool ReceiveFrame(EncodedVideoFrame& out);

  // The flags the movie header needs (Grayscale, HasAlpha) and its revision letter.
  OpenFlags HeaderFlags() const;
  char Revision() const;
  // The working flags a decoder of this output runs with (EarlyRevision,
  // ChromaSwapped, Grayscale, HasAlpha).
  OpenFlags DecoderFlags() const;
  const VideoEncoderSettings& Settings() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zarn::encoder
