// A larger movie for measuring the player: the sample's scene (a landscape with a moving
// ball and a drifting cloud) enlarged `scale` times with smooth interpolation, coded by
// the sample's plane coder (copies, moves, fills, smooth blocks, raw samples), with the
// sample's tone as one 16-bit mono track at 22050 Hz running 0.75 s ahead. With `fading`
// the light of the whole scene changes a little from frame to frame, so that no block is
// a copy: every block of every frame is coded anew, as in a movie whose camera moves.
// With `allKey` every frame is a key frame (drawn whole, without copies or moves).
#pragma once
#include <cstdint>
#include <string>

namespace zarn::bench {

// 15 frames per second, a key frame each second. False when it cannot be written.
bool WriteSceneMovie(const std::string& path, std::uint32_t scale, std::uint32_t seconds, bool fading, bool allKey);

}  // namespace zarn::bench
