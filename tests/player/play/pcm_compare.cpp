#include "tests/player/play/pcm_compare.h"

#include <cstring>

namespace zarn::test {

namespace {

bool Silent(const std::uint8_t* frame, std::uint32_t bytes, std::uint8_t silence) {
  for (std::uint32_t i = 0; i < bytes; ++i)
    if (frame[i] != silence) return false;
  return true;
}

// Sample frames that match from captured[c] and expected[e] on.
bool SameFrames(const std::vector<std::uint8_t>& captured, std::size_t c, const std::vector<std::uint8_t>& expected,
                std::size_t e, std::size_t bytes) {
  return c + bytes <= captured.size() && e + bytes <= expected.size() &&
         std::memcmp(captured.data() + c, expected.data() + e, bytes) == 0;
}

// The capture holds nothing but silence from c on (or ends there).
bool SilentFrom(const std::vector<std::uint8_t>& captured, std::size_t c, std::uint32_t frameBytes,
                std::uint8_t silence) {
  for (; c + frameBytes <= captured.size(); c += frameBytes)
    if (!Silent(captured.data() + c, frameBytes, silence)) return false;
  return true;
}

}  // namespace

PcmMatch MatchCapturedPcm(const std::vector<std::uint8_t>& captured, const std::vector<std::uint8_t>& expected,
                          std::uint32_t frameBytes, std::uint8_t silence, std::uint32_t maxLostStart,
                          std::uint32_t maxLostEnd) {
  PcmMatch m;
  const std::size_t f = frameBytes;
  // The first sounding frame of each.
  std::size_t c = 0, e = 0;
  while (c + f <= captured.size() && Silent(captured.data() + c, frameBytes, silence)) c += f;
  while (e + f <= expected.size() && Silent(expected.data() + e, frameBytes, silence)) e += f;
  if (c + f > captured.size()) {
    m.failure = "the capture is silent";
    return m;
  }
  // The device's silence before the track's first sound, beyond the track's own.
  m.leadingSilence = static_cast<std::uint32_t>(c > e ? (c - e) / f : 0);
  // Where in the expected PCM the capture starts: a short run must match there.
  const std::size_t window = 64 * f;
  std::size_t start = e;
  while (start <= e + std::size_t{maxLostStart} * f && !SameFrames(captured, c, expected, start, window)) start += f;
  if (start > e + std::size_t{maxLostStart} * f) {
    m.failure = "the capture's first sound is not near the start of the track";
    return m;
  }
  m.lostStart = static_cast<std::uint32_t>((start - e) / f);
  // The rest, frame by frame; a frame of silence where sound was due is inserted silence.
  e = start;
  while (e < expected.size()) {
    const std::size_t n = expected.size() - e < f ? expected.size() - e : f;
    if (SameFrames(captured, c, expected, e, n)) {
      c += f;
      e += f;
    } else if (SilentFrom(captured, c, frameBytes, silence) && (expected.size() - e) / f <= maxLostEnd) {
      m.lostEnd = static_cast<std::uint32_t>((expected.size() - e + f - 1) / f);
      break;
    } else if (c + f <= captured.size() && Silent(captured.data() + c, frameBytes, silence)) {
      c += f;
      ++m.insertedSilence;
    } else {
      m.failure = "the capture differs at sample frame " + std::to_string(e / f) + " of " +
                  std::to_string(expected.size() / f) +
                  (c + f > captured.size() ? " (the capture ended)" : "");
      return m;
    }
  }
  m.end = c;
  for (; c + f <= captured.size(); c += f) {
    if (!Silent(captured.data() + c, frameBytes, silence)) ++m.trailingSound;
  }
  m.matched = true;
  return m;
}

std::vector<std::uint8_t> EightBitPcm(const std::vector<std::uint8_t>& pcm16) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < pcm16.size(); i += 2) out.push_back(static_cast<std::uint8_t>(pcm16[i + 1] + 128));
  return out;
}

}  // namespace zarn::test
