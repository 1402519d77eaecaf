// An audio track of a WebM or Matroska file as the sound of a movie track: decoded,
// mixed down to stereo (or kept mono), resampled where the movie format cannot hold
// its rate (to 48000 Hz above, 8000 Hz below), and aligned with the part of the file
// the pictures are taken from: sound before `startNs` is dropped, a track that starts
// later than the pictures begins with silence.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/media/sound_input.h"

namespace zarn::tools {

// Track `audioIndex` (0-based among the file's audio tracks). Null with *error when the
// file has no such track or its codec cannot be read.
std::unique_ptr<SoundInput> OpenWebmSound(const std::string& path, std::uint32_t audioIndex, std::uint64_t startNs,
                                          std::string* error);

// The names of the file's audio tracks in order (none when it cannot be read).
std::vector<std::string> WebmAudioTrackNames(const std::string& path);

}  // namespace zarn::tools
