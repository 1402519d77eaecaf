/*
 * Parses a finished movie's bytes front to back: fixed header, per-track arrays, frame index, then
 * the packets the index points to. Layout mismatches become non-fatal test failures, so reading
 * mostly carries on; too short a header or a packet running past the end returns what was gathered
 * so far.
 */
#include "tests/format/format_writer_movies.h"

#include <gtest/gtest.h>

#include "tests/support/movie_writer.h"

namespace zarn::test {

WrittenMovie ReadWrittenMovie(const std::vector<std::uint8_t>& bytes) {
  WrittenMovie m;
  if (bytes.size() < 44) {
    ADD_FAILURE() << "shorter than a header";
    return m;
  }
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "ZRN");
  m.revision = static_cast<char>(bytes[3]);
  m.remainingSize = GetWord(bytes, 4);
  m.frameCount = GetWord(bytes, 8);
  m.largestPacket = GetWord(bytes, 12);
  m.indexedFrames = GetWord(bytes, 16);
  m.width = GetWord(bytes, 20);
  m.height = GetWord(bytes, 24);
  m.rateNumerator = GetWord(bytes, 28);
  m.rateDenominator = GetWord(bytes, 32);
  m.flags = GetWord(bytes, 36);
  m.trackCount = GetWord(bytes, 40);
  std::size_t at = 44;
  // Each array holds one word per track and they lie back to back, so `at` ends where the index
  // begins.
  for (auto* array : {&m.bufferSizes, &m.formats, &m.ids}) {
    for (std::uint32_t t = 0; t < m.trackCount; ++t, at += 4) array->push_back(GetWord(bytes, at));
  }
  // One entry more than the frames, since a packet's size comes from the next entry; with one
  // track and 100 indexed frames, packet 0 starts at 56 + 404 = 460.
  for (std::uint32_t k = 0; k <= m.indexedFrames; ++k, at += 4) m.entries.push_back(GetWord(bytes, at));
  EXPECT_EQ(m.entries.front() & ~1u, at) << "the first packet follows the index";
  EXPECT_EQ(m.entries.back(), m.remainingSize + 8u);
  EXPECT_EQ(bytes.size(), m.remainingSize + 8u);
  for (std::uint32_t k = 0; k < m.frameCount; ++k) {
    WrittenPacket p;
    // Bit 0 marks a key frame, which works only because offsets are even.
    p.offset = m.entries[k] & ~1u;
    p.size = (m.entries[k + 1] & ~1u) - p.offset;
    p.key = (m.entries[k] & 1u) != 0;
    EXPECT_EQ(p.offset % 2, 0u);
    if (p.offset + std::size_t{p.size} > bytes.size()) {
      ADD_FAILURE() << "packet " << k << " runs past the end";
      return m;
    }
    std::size_t q = p.offset;
    const std::size_t end = p.offset + std::size_t{p.size};
    for (std::uint32_t t = 0; t < m.trackCount; ++t) {
      const std::uint32_t length = GetWord(bytes, q);
      q += 4;
      p.partLengths.push_back(length);
      // Empty entries keep the per-track lists aligned with track numbers.
      if (length == 0) {
        p.pcmBytes.push_back(0);
        p.blocks.emplace_back();
        continue;
      }
      EXPECT_GE(length, 8u) << "packet " << k << " track " << t;
      EXPECT_LE(q + length, end) << "packet " << k << " track " << t;
      p.pcmBytes.push_back(GetWord(bytes, q));
      // The length counts the PCM word too: 20 means 16 block bytes.
      p.blocks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(q + 4),
                            bytes.begin() + static_cast<std::ptrdiff_t>(q + length));
      q += length;
    }
    p.picture.assign(bytes.begin() + static_cast<std::ptrdiff_t>(q), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    m.packets.push_back(std::move(p));
  }
  // Spare index entries point at the movie's end.
  for (std::uint32_t k = m.frameCount; k < m.indexedFrames; ++k) EXPECT_EQ(m.entries[k], m.remainingSize + 8u);
  return m;
}

}  // namespace zarn::test
