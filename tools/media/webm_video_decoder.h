// Decodes the pictures of a WebM or Matroska video track: VP8 and VP9 through libvpx,
// AV1 through libdav1d. Pictures come out as 8-bit 4:2:0; deeper samples are shifted
// down (rounded) and 4:2:2, 4:4:0 and 4:4:4 chroma averaged down to 4:2:0, which
// `conversion()` then names for the user.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "tools/media/video_input.h"

namespace zarn::tools {

class WebmVideoDecoder {
 public:
  WebmVideoDecoder();
  ~WebmVideoDecoder();
  WebmVideoDecoder(const WebmVideoDecoder&) = delete;
  WebmVideoDecoder& operator=(const WebmVideoDecoder&) = delete;

  // codecId: "V_VP8", "V_VP9" or "V_AV1". False with *error for any other. threads: how
  // many the decoder may use; 0: one a processor, up to 8.
  bool Open(const std::string& codecId, std::string* error, unsigned threads = 0);
  static bool Knows(const std::string& codecId);

  // Hands over one frame's data (null data: the end, the decoder gives out what it
  // holds). False with *error when the decoder refuses it.
  bool Send(const std::uint8_t* data, std::size_t size, std::string* error);
  // The next decoded picture into *picture (luma as its y plane; alpha pictures use
  // only that); false when none is ready.
  bool Receive(InputPicture* picture, std::string* error);

  // What was converted on the way, empty when nothing was ("10-bit samples",
  // "4:4:4 chroma"); set once the first picture came out.
  const std::string& conversion() const { return conversion_; }

 private:
  struct Codec;
  std::unique_ptr<Codec> codec_;
  std::string conversion_;
};

}  // namespace zarn::tools
