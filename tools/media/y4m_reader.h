// Reads YUV4MPEG2 streams: 8-bit 4:2:0 (any chroma siting), 4:2:2, 4:4:4, 4:4:4 with
// alpha and mono; every picture is turned into 4:2:0 (chroma averaged, mono given
// neutral chroma). Interlaced streams are read as whole pictures, the fields woven as
// they are stored (said in a note). A stream needs no seeking: pipes work.
//
// Memory follows the data: a picture's planes grow as its bytes arrive, so a header
// that declares a large picture takes nothing until the picture is really there.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "tools/media/video_input.h"

namespace zarn::tools {

class Y4mReader : public VideoInput {
 public:
  ~Y4mReader() override;
  // Takes the open file (closed by the reader unless it is standard input), whose first
  // `consumed` bytes the caller has read already (a prefix of "YUV4MPEG2"), and reads
  // the stream header. `name` is used in the error texts.
  bool Open(std::FILE* file, const std::string& name, bool isStdin, std::string* error, std::size_t consumed = 0);
  bool Next(InputPicture& picture, std::string* error) override;
  std::string Notes() const override { return notes_; }

 private:
  enum class Chroma { C420, C422, C444, C444Alpha, Mono };
  bool ReadLine(std::string* line, bool* atEnd);
  bool ReadPlane(std::vector<std::uint8_t>& plane, std::size_t bytes);

  std::FILE* file_ = nullptr;
  bool ownsFile_ = false;
  std::string name_;
  Chroma chroma_ = Chroma::C420;
  std::uint32_t sourceChromaWidth_ = 0, sourceChromaHeight_ = 0;
  std::uint32_t frame_ = 0;  // pictures read so far
  std::vector<std::uint8_t> chromaIn_;
  std::string notes_;
};

}  // namespace zarn::tools
