// The pictures zrn encode reads: one interface over a YUV4MPEG2 stream and a numbered
// PNG sequence, each giving 8-bit 4:2:0 pictures (and alpha where the input has it).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "encoder/video/video_encoder.h"

namespace zarn::tools {

// One picture, planes packed row after row: luma width x height, Cb and Cr
// chromaWidth x chromaHeight (half the size, rounded up), alpha width x height.
struct InputPicture {
  std::uint32_t width = 0, height = 0, chromaWidth = 0, chromaHeight = 0;
  std::vector<std::uint8_t> y, cb, cr, alpha;
  bool hasAlpha = false;

  // Sets the size alone; a reader that fills the planes as its data comes sizes them.
  void SetSize(std::uint32_t w, std::uint32_t h, bool withAlpha) {
    width = w;
    height = h;
    chromaWidth = (w + 1) / 2;
    chromaHeight = (h + 1) / 2;
    hasAlpha = withAlpha;
    if (!withAlpha) alpha.clear();
  }
  // Sizes the planes for width x height (keeps their memory when the size is the same).
  void Resize(std::uint32_t w, std::uint32_t h, bool withAlpha) {
    SetSize(w, h, withAlpha);
    y.resize(std::size_t{w} * h);
    cb.resize(std::size_t{chromaWidth} * chromaHeight);
    cr.resize(cb.size());
    alpha.resize(withAlpha ? y.size() : 0);
  }
};

// The picture's planes as the encoder takes them (its alpha only when withAlpha).
inline encoder::VideoPicture EncoderPicture(const InputPicture& picture, bool withAlpha) {
  encoder::VideoPicture source;
  source.y = picture.y.data();
  source.yPitch = picture.width;
  source.cb = picture.cb.data();
  source.cr = picture.cr.data();
  source.chromaPitch = picture.chromaWidth;
  source.alpha = withAlpha ? picture.alpha.data() : nullptr;
  source.alphaPitch = picture.width;
  return source;
}

class VideoInput {
 public:
  virtual ~VideoInput() = default;
  // Reads the next picture. False at the end (error empty) or on bad input (error set).
  virtual bool Next(InputPicture& picture, std::string* error) = 0;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // The frame rate the input states; 0/0 when it has none.
  std::uint32_t rateNumerator() const { return rateNumerator_; }
  std::uint32_t rateDenominator() const { return rateDenominator_; }
  // The rate field as written when it is no frame rate (one part 0: "F1:0"), else empty.
  const std::string& invalidRate() const { return invalidRate_; }
  // Whether an input that could state a rate (a YUV4MPEG2 stream) states none.
  bool rateMissing() const { return rateMissing_; }
  // The pictures to come when known up front (0: not known, as for a pipe).
  std::uint32_t expectedFrames() const { return expectedFrames_; }
  // Whether every picture carries an alpha plane.
  bool hasAlpha() const { return hasAlpha_; }
  // The files read (so that no output replaces one of them).
  const std::vector<std::string>& files() const { return files_; }
  // A short description for the summary ("YUV4MPEG2 4:2:2", "PNG sequence, RGBA").
  const std::string& kind() const { return kind_; }
  // What the reading had to change, lines of "note: ..." or "warning: ..." for the end
  // (empty: nothing).
  virtual std::string Notes() const { return {}; }

 protected:
  std::uint32_t width_ = 0, height_ = 0;
  std::uint32_t rateNumerator_ = 0, rateDenominator_ = 0;
  std::string invalidRate_;
  bool rateMissing_ = false;
  std::uint32_t expectedFrames_ = 0;
  bool hasAlpha_ = false;
  std::vector<std::string> files_;
  std::string kind_;
};

// Opens `name`: "-" (a YUV4MPEG2 stream on standard input), a YUV4MPEG2 file or pipe, a
// PNG picture that starts a numbered sequence, or a folder of PNG pictures. Null with
// *error when it is none of them or cannot be read. An alpha source (asAlpha) gives
// its alpha values as the pictures' luma: a stream's luma unchanged, PNG pictures'
// alpha channel (their gray level when they have none).
std::unique_ptr<VideoInput> OpenVideoInput(const std::string& name, std::string* error, bool asAlpha = false);

}  // namespace zarn::tools
