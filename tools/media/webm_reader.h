// Reads WebM and Matroska files for zrn encode: the tracks the file declares, then the
// frames of one track in file order with their times. Each stream of a file (the
// pictures, each sound track) has a reader of its own, so that none waits in memory
// for another; the frames of other tracks are skipped over.
//
// The file is untrusted: every element must fit inside the file, the parts a reader
// keeps (a track's setup, a frame, an addition) have sizes it bounds, and damage gives
// an error that says where.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zarn::tools {

struct WebmTrack {
  enum class Kind { Video, Audio, Other };
  std::uint64_t number = 0;
  Kind kind = Kind::Other;
  std::string codecId;
  std::vector<std::uint8_t> codecPrivate;
  std::string name, language;
  std::uint64_t defaultDurationNs = 0;  // 0: not given
  std::uint64_t codecDelayNs = 0;
  // Video
  std::uint32_t width = 0, height = 0;
  std::uint32_t displayWidth = 0, displayHeight = 0;  // 0: not stated
  bool alpha = false;
  // Audio
  double sampleRate = 0;
  std::uint32_t channels = 0;
};

struct WebmFrame {
  std::int64_t ns = 0;  // the block's time
  bool key = false;
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> alpha;  // the alpha addition, when the block has one
  std::uint64_t discardNs = 0;      // sound at the end of the frame to drop
};

class WebmReader {
 public:
  WebmReader();
  ~WebmReader();
  WebmReader(const WebmReader&) = delete;
  WebmReader& operator=(const WebmReader&) = delete;

  // Reads the file's head up to its first cluster. False with *error when the file is
  // not WebM or Matroska, is damaged there or declares no tracks.
  bool Open(const std::string& path, std::string* error);
  // The same over an open stream, which the reader then owns; `name` is for the texts.
  bool Open(std::FILE* file, const std::string& name, std::string* error);
  const std::vector<WebmTrack>& tracks() const;
  // The duration the file states, 0 when it states none.
  std::uint64_t durationNs() const;

  // Reads on to the next frame of track `number` (0-based frames of a laced block get
  // the block's time). False at the end of the file (error empty) or on damage (error set).
  // Frames of blocks before `dataFromNs` come without their data (skipped over, not read).
  bool Next(std::uint64_t number, WebmFrame* frame, std::string* error,
            std::int64_t dataFromNs = INT64_MIN);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// True when the first bytes are those of an EBML document (WebM, Matroska).
bool LooksLikeWebm(const std::uint8_t* bytes, std::size_t size);

}  // namespace zarn::tools
